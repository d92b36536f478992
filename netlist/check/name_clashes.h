// The names that PADS joins or cannot find across records. PADS keeps names in upper case
// and holds one part per designator and one net per pin, so
//
//   R1 ... r1            are one part, and the second joins the first;
//   (VCC ...) (vcc ...)  are one net;
//   U7-3                 names no part when no component is U7;
//   U1-1 in GND and VCC  is one pin that PADS cannot connect to both.
//
// Names are kept as their upper-case bytes and compared byte for byte; a hash only says
// where in a table to look. At most a fixed number of names, and of their bytes, are kept,
// so that memory stays bounded whatever the input's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/base/misread_tally.h"
#include "netlist/base/warning_kind.h"

namespace tresk {

// Names of one kind, each kept once as its upper-case bytes, with a 32-bit value and, for a
// net, the exact spelling it first came with. An entry is known by where it lies in the
// table's arena. The slots of the table hold an entry and 32 bits of its name's hash, which
// choose where to look and spare most byte comparisons; the bytes decide.
class NameTable {
public:
    static constexpr std::uint32_t kAbsent = 0xffffffff;

    // The entry of the upper-case name `folded`, whose hash is `hash`, or kAbsent.
    std::uint32_t find(std::string_view folded, std::uint64_t hash) const;
    // Keeps `folded`, which must be absent, with `value` and `spelling` beside it; returns
    // its entry.
    std::uint32_t insert(std::string_view folded, std::uint64_t hash, std::uint32_t value,
                         std::string_view spelling = {});
    // Starts fetching the slot where `hash` is looked for into the cache, for a look later.
    void prefetch(std::uint64_t hash) const {
        if (capacity_ != 0) __builtin_prefetch(&slots_[slotOf(hash)]);
    }
    std::uint32_t value(std::uint32_t entry) const;
    void setValue(std::uint32_t entry, std::uint32_t value);
    // The spelling kept with the entry.
    std::string_view spelling(std::uint32_t entry) const;

    // The bytes an entry of `folded` with `spelling` takes in the arena.
    static std::size_t entryBytes(std::size_t folded, std::size_t spelling);
    // Makes room for about `names` names without growing.
    void reserve(std::size_t names);
    // The bytes its slots take.
    std::size_t slotBytes() const { return capacity_ * sizeof(std::uint64_t); }
    // Lets go of every name and of the memory they took.
    void clear();

private:
    // Where the entries lie: the value (4 bytes), the length of the name (1 byte, or 0xFF and
    // 4 bytes), the name's upper-case bytes, and the spelling's length and bytes in the same
    // form. An entry is known by its place, and does not cross from one chunk to the next.
    static constexpr std::size_t kChunkBits = 16;
    static constexpr std::size_t kChunkBytes = std::size_t{1} << kChunkBits;

    const char* at(std::uint32_t entry) const {
        return chunks_[entry >> kChunkBits].get() + (entry & (kChunkBytes - 1));
    }
    char* at(std::uint32_t entry) { return chunks_[entry >> kChunkBits].get() + (entry & (kChunkBytes - 1)); }
    std::string_view name(std::uint32_t entry) const;

    // A slot: the top 32 bits of the hash, and the entry plus one (0 marks an empty slot).
    // The slot of a hash is its top bits, so that growing needs no hash again.
    std::size_t slotOf(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> (64 - capacityBits_)); }
    void grow(std::size_t capacityBits);

    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t used_ = kChunkBytes;  // of the last chunk; a full one at first, so that one is made
    std::unique_ptr<std::uint64_t[]> slots_;
    std::size_t capacity_ = 0;  // 2 to the power capacityBits_, or 0
    std::size_t capacityBits_ = 0;
    std::size_t size_ = 0;
};

class NameClashes {
public:
    static constexpr std::size_t kDefaultNameLimit = 1048576;
    // What the names kept may take in the tables' arenas, so that names of any length keep
    // memory bounded: twice what the names of a real board take at the limit.
    static constexpr std::size_t kNameBytesLimit = std::size_t{24} << 20;

    explicit NameClashes(std::size_t nameLimit = kDefaultNameLimit) : nameLimit_(nameLimit) {}

    // Makes the tables ready for an input of about `bytes` bytes, so that they need not grow.
    void expectInput(std::uint64_t bytes);
    // The bytes the tables' slots take now.
    std::size_t reservedBytes() const { return designators_.slotBytes() + nets_.slotBytes() + pins_.slotBytes(); }

    // Each takes a written record that takes part, as read, and its input line: a part line's
    // designator, a signal title's net name, and a node with its designator up to `dash`,
    // which belongs to the last net checked.
    void checkPart(std::string_view designator, std::int64_t line);
    void checkNet(std::string_view name, std::int64_t line);
    void checkNode(std::string_view node, std::size_t dash, std::int64_t line) { checkNode(node, dash, line, node); }
    // The same, for a node whose warnings show the line `shown` that holds it.
    void checkNode(std::string_view node, std::size_t dash, std::int64_t line, std::string_view shown);

    // The same three, compared up to kAhead records later, so that the slots they need are
    // fetched meanwhile, many at once; their texts must stay where they are until then, and
    // at the latest flush() compares them. A check of the three above flushes first.
    void pendPart(std::string_view designator, std::int64_t line);
    void pendNet(std::string_view name, std::int64_t line);
    void pendNode(std::string_view node, std::size_t dash, std::int64_t line);
    void flush();

    // Part lines whose designator an earlier one had; net names that an earlier one had in
    // another case; nodes whose pin an earlier net of another name holds.
    const MisreadTally& repeatedDesignators() const { return repeated_; }
    const MisreadTally& netNamesInOtherCase() const { return otherCase_; }
    const MisreadTally& pinsInOtherNet() const { return inOtherNet_; }
    // The nodes whose designator no part line declared, of all the records checked.
    void tallyUndeclared(MisreadTally& undeclared) const;

    // Lists every record of the kinds above in `list` as it is found, as the kinds `repeated`
    // and so on; the nodes whose part no component declares are held until listUndeclared,
    // at the end, lists those whose part never came, in input order.
    struct ListKinds {
        int repeated, otherCase, undeclared, inOtherNet;
    };
    void listRecords(RecordList* list, const ListKinds& kinds);
    void listUndeclared();
    // The nodes of undeclared parts past what a list holds, which it could not list.
    std::size_t notHeld() const { return notHeld_; }

    // True while names are compared: none has been refused for want of room.
    bool comparing() const { return overflowLine_ == 0; }
    // The line of the record whose names found no room, or 0.
    std::int64_t overflowLine() const { return overflowLine_; }
    // True when that room was of the bytes (kNameBytesLimit), not of the count of names.
    bool overflowOfBytes() const { return overflowOfBytes_; }
    std::size_t nameLimit() const { return nameLimit_; }

private:
    // A record checked but not yet compared, with the hashes of its names.
    struct Pending {
        char kind;  // 'D' a part line, 'N' a net, 'X' a node
        std::string_view text;
        std::size_t dash;
        std::int64_t line;
        std::uint64_t hash;             // of the designator, net name or pin
        std::uint64_t designatorHash;   // a node's
    };
    static constexpr std::size_t kAhead = 16;

    Pending& pend();
    void compare(const Pending& record);
    void comparePart(std::string_view designator, std::uint64_t hash, std::int64_t line);
    void compareNet(std::string_view name, std::uint64_t hash, std::int64_t line);
    void compareNode(std::string_view node, std::size_t dash, std::uint64_t pinHash, std::uint64_t designatorHash,
                     std::int64_t line, std::string_view shown);
    // `name` in upper case, in folded_.
    std::string_view fold(std::string_view name);
    // The entry of `folded` in `table`, kept now with `value` and `spelling` when it was not
    // there (`kept` then true); kAbsent when it was not there and found no room, which stops
    // the comparisons.
    std::uint32_t keep(NameTable& table, std::string_view folded, std::uint64_t hash, std::uint32_t value,
                       std::string_view spelling, std::int64_t line, bool& kept);
    void stopComparing(std::int64_t line);

    Pending pending_[kAhead];
    std::size_t firstPending_ = 0;
    std::size_t pendingCount_ = 0;

    std::size_t nameLimit_;
    std::int64_t overflowLine_ = 0;
    bool overflowOfBytes_ = false;
    MisreadTally repeated_, otherCase_, inOtherNet_;
    // Designators, net names and pins kept, and the designators of nodes waiting for their
    // part, which take room as well; and the bytes they take.
    std::size_t names_ = 0;
    std::size_t bytes_ = 0;
    // A table for each kind, so that the designators every node looks up stay together, and
    // in the cache, apart from the many more pins.
    NameTable designators_;  // of part lines, and of nodes that came before their part
    NameTable nets_;         // with the exact spelling of each
    NameTable pins_;         // with the net that holds each
    std::string folded_;  // the name being looked up, in upper case
    std::uint32_t net_ = NameTable::kAbsent;  // the net of the nodes being checked
    // Designators of nodes that no part declared when the node came, by the first such node:
    // its line, and where its text lies in undeclaredTexts_ (up to the next one's), the top bit
    // telling that the text was cut. A part that comes later declares it: its count of nodes
    // is then 0.
    struct Undeclared {
        std::int64_t firstLine;
        std::uint32_t nodes;
        std::uint32_t text;
    };
    static constexpr std::uint32_t kTextCut = 0x80000000u;
    std::vector<Undeclared> undeclared_;
    std::string undeclaredTexts_;  // what a warning shows of each

    // For a list: every node of a designator not declared when it came, by that designator's
    // place in undeclared_, with its line and the place of its text in heldTexts_. At most as
    // many nodes as names, and kNameBytesLimit bytes of their texts, are held, so that memory
    // stays bounded; past that, the nodes not held are counted.
    struct HeldNode {
        std::uint32_t designator;
        std::uint32_t text;
        std::int64_t line;
    };
    void holdNode(std::uint32_t designator, std::string_view shown, std::int64_t line);
    RecordList* list_ = nullptr;
    int undeclaredKind_ = 0;
    std::vector<HeldNode> held_;
    std::string heldTexts_;
    std::size_t notHeld_ = 0;
};

}  // namespace tresk
