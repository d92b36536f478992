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
#include <utility>
#include <vector>

#include <tsl/robin_set.h>

#include "misread_tally.h"

namespace tresk {

// Names of one kind, each kept once as its upper-case bytes, with a 32-bit value and, for a
// net, the exact spelling it first came with. An entry is known by where it lies in the
// table's arena.
class NameTable {
public:
    static constexpr std::uint32_t kAbsent = 0xffffffff;

    NameTable();

    // The entry of the upper-case name `folded`, whose hash is `hash`, or kAbsent.
    std::uint32_t find(std::string_view folded, std::uint64_t hash) const;
    // The entry of `folded`, and true when it was not there and is kept now, with `value`
    // and `spelling` beside it.
    std::pair<std::uint32_t, bool> findOrInsert(std::string_view folded, std::uint64_t hash, std::uint32_t value,
                                                std::string_view spelling = {});
    std::uint32_t value(std::uint32_t entry) const;
    void setValue(std::uint32_t entry, std::uint32_t value);
    // The spelling kept with the entry.
    std::string_view spelling(std::uint32_t entry) const;

    // The bytes an entry of `folded` with `spelling` takes in the arena.
    static std::size_t entryBytes(std::size_t folded, std::size_t spelling);
    // Makes room for about `names` names without growing.
    void reserve(std::size_t names);
    // Lets go of every name and of the memory they took.
    void clear();

private:
    // Where the entries lie: the value (4 bytes), the length of the name (1 byte, or 0xFF and
    // 4 bytes), the name's upper-case bytes, and the spelling's length and bytes in the same
    // form. An entry is known by its place, and does not cross from one chunk to the next.
    struct Arena {
        static constexpr std::size_t kChunkBits = 16;
        static constexpr std::size_t kChunkBytes = std::size_t{1} << kChunkBits;

        const char* at(std::uint32_t entry) const {
            return chunks[entry >> kChunkBits].get() + (entry & (kChunkBytes - 1));
        }
        char* at(std::uint32_t entry) { return chunks[entry >> kChunkBits].get() + (entry & (kChunkBytes - 1)); }
        std::string_view name(std::uint32_t entry) const;
        std::uint64_t hashOf(std::uint32_t entry) const;

        std::vector<std::unique_ptr<char[]>> chunks;
        std::size_t used = kChunkBytes;  // of the last chunk; a full one at first, so that one is made
        // The entry being put into the table, whose hash is known already.
        std::uint32_t inserting = kAbsent;
        std::uint64_t insertingHash = 0;
    };

    // The table holds entries; it hashes them by their name, in the arena, and compares them
    // with a name by its bytes.
    struct EntryHash {
        const Arena* arena;
        std::size_t operator()(std::uint32_t entry) const { return arena->hashOf(entry); }
    };
    struct EntryEqual {
        using is_transparent = void;
        const Arena* arena;
        bool operator()(std::uint32_t a, std::uint32_t b) const { return arena->name(a) == arena->name(b); }
        bool operator()(std::uint32_t entry, std::string_view folded) const { return arena->name(entry) == folded; }
        bool operator()(std::string_view folded, std::uint32_t entry) const { return arena->name(entry) == folded; }
    };
    using Entries = tsl::robin_set<std::uint32_t, EntryHash, EntryEqual, std::allocator<std::uint32_t>, true>;

    std::unique_ptr<Arena> arena_;  // in a place of its own, which the table's hash and equality keep
    Entries entries_;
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

    // Each takes a written record that takes part, as read, and its input line: a part line's
    // designator, a signal title's net name, and a node with its designator up to `dash`,
    // which belongs to the last net checked.
    void checkPart(std::string_view designator, std::int64_t line);
    void checkNet(std::string_view name, std::int64_t line);
    void checkNode(std::string_view node, std::size_t dash, std::int64_t line) { checkNode(node, dash, line, node); }
    // The same, for a node whose warnings show the line `shown` that holds it.
    void checkNode(std::string_view node, std::size_t dash, std::int64_t line, std::string_view shown);

    // Part lines whose designator an earlier one had; net names that an earlier one had in
    // another case; nodes whose pin an earlier net of another name holds.
    const MisreadTally& repeatedDesignators() const { return repeated_; }
    const MisreadTally& netNamesInOtherCase() const { return otherCase_; }
    const MisreadTally& pinsInOtherNet() const { return inOtherNet_; }
    // The nodes whose designator no part line declared, of all the records checked.
    void tallyUndeclared(MisreadTally& undeclared) const;

    // True while names are compared: none has been refused for want of room.
    bool comparing() const { return overflowLine_ == 0; }
    // The line of the record whose names found no room, or 0.
    std::int64_t overflowLine() const { return overflowLine_; }
    std::size_t nameLimit() const { return nameLimit_; }

private:
    // `name` in upper case, in folded_.
    std::string_view fold(std::string_view name);
    // The entry of `folded` in `table`, kept now with `value` and `spelling` when it was not
    // there (`kept` then true); kAbsent when it was not there and found no room, which stops
    // the comparisons.
    std::uint32_t keep(NameTable& table, std::string_view folded, std::uint64_t hash, std::uint32_t value,
                       std::string_view spelling, std::int64_t line, bool& kept, bool likelyThere = false);
    void stopComparing(std::int64_t line);

    std::size_t nameLimit_;
    std::int64_t overflowLine_ = 0;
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
};

}  // namespace tresk
