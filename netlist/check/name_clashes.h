// The names that PADS joins or cannot find across records. PADS keeps names in upper case
// and holds one part per designator and one net per pin, so
//
//   R1 ... r1            are one part, and the second joins the first;
//   (VCC ...) (vcc ...)  are one net;
//   U7-3                 names no part when no component is U7;
//   U1-1 in GND and VCC  is one pin that PADS cannot connect to both.
//
// Names are kept as their upper-case bytes and compared byte for byte (name_table.h); a hash
// only says where in a table to look. A node's pin is looked for among its part's pins once
// the designator is found: a numbered pin (1, 14, but not 01) by its number, any other as the
// whole node in a table of its own. At most a fixed number of names, and of their bytes, are
// kept, so that memory stays bounded whatever the input's size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/base/misread_tally.h"
#include "netlist/base/warning_kind.h"
#include "netlist/check/name_table.h"

namespace tresk {

// The nets of the numbered pins of each part, a block of them a part: the first pin number
// it holds and its size, then a net (plus one; 0: none) for each pin number it holds. A part
// first named by a node gets a block of that node's pin number alone, as most such parts
// never come again; any other block holds the pins from 0, and grows to twice its size
// or more when a pin beyond it comes, to a new place; it never crosses from one chunk to the
// next. At most kLimit entries are made, so that a part's pins numbered in thousands cannot
// take memory without bound; a pin that finds no room is kept as a name instead.
class PinBlocks {
public:
    // Pins numbered from this on are kept as names.
    static constexpr std::uint32_t kHighestPin = 1023;

    // The net entry of pin `pin` in the block at `block` (0: none), or nullptr when the block
    // does not hold it.
    std::uint32_t* find(std::uint32_t block, std::uint32_t pin) {
        if (block == 0) return nullptr;
        std::uint32_t* at = chunkAt(block >> kChunkBits) + (block & (kChunkEntries - 1));
        const std::uint32_t offset = pin - (at[0] >> kSizeBits);
        return offset < (at[0] & kSizeMask) ? at + 1 + offset : nullptr;
    }
    // The size of the block that holds pin `pin` once the block at `block` (0: none; `first`:
    // a part first named by a node) is grown to reach it, or 0 when that passes kLimit. Once 0
    // for a pin, it stays 0 for every block that does not hold it already, as a block that
    // holds it can only come from a grow as large.
    std::size_t sizeToReach(std::uint32_t block, std::uint32_t pin, bool first) const {
        const std::size_t size = grownSize(block, pin, first);
        return used_ + 1 + size <= kLimit ? size : 0;
    }
    // The block at `block` grown to `size` (sizeToReach's) to hold `pin`, at a new place that
    // `block` is set to; its entries beyond the old ones are empty. Returns pin's entry.
    std::uint32_t* grow(std::uint32_t& block, std::uint32_t pin, bool first, std::size_t size) {
        if (last_ + 1 + size > lastEntries_) addChunk();
        std::uint32_t* to = lastChunk_ + last_;
        const std::uint32_t base = block == 0 && first ? pin & ~(kFirstSize - 1) : 0;
        to[0] = base << kSizeBits | static_cast<std::uint32_t>(size);
        // The entries are fresh memory, never used before, and so zero.
        if (block != 0) copyBlock(block, to + 1);
        block = lastPlace_ | static_cast<std::uint32_t>(last_);
        last_ += 1 + size;
        used_ += 1 + size;
        return to + 1 + (pin - base);
    }
    void clear();

private:
    // A place is a chunk's number and an entry in it. The chunks double in size from 64 KiB
    // to 2 MiB, so that a small board takes little memory and a large one few chunks; those of
    // 2 MiB lie in huge pages where the kernel offers them (name_table.h), so that the blocks
    // take few TLB entries. The smaller ones are left unwritten until used.
    static constexpr std::size_t kChunkBits = 19;
    static constexpr std::size_t kChunkEntries = std::size_t{1} << kChunkBits;
    static constexpr std::size_t kFirstChunkBits = 14;
    static constexpr std::size_t kLimit = std::size_t{2} << 20;  // 8 MiB of entries

    std::uint32_t* chunkAt(std::size_t chunk) const { return static_cast<std::uint32_t*>(chunks_[chunk].data()); }
    static std::size_t chunkEntries(std::size_t chunk) {
        return std::size_t{1} << std::min(kFirstChunkBits + chunk, kChunkBits);
    }

    static constexpr std::uint32_t kSizeBits = 16;
    static constexpr std::uint32_t kSizeMask = (1u << kSizeBits) - 1;
    static constexpr std::uint32_t kFirstSize = 1;

    // The size of a block from 0 that reaches `pin`: the power of two above it, at least 4
    // (the bit above the highest of pin | 3).
    static std::size_t blockSize(std::uint32_t pin) { return std::size_t{1} << (32 - __builtin_clz(pin | 3)); }
    // The size of the block that grow() makes.
    std::size_t grownSize(std::uint32_t block, std::uint32_t pin, bool first) const {
        if (block == 0) return first ? kFirstSize : blockSize(pin);
        const std::uint32_t head = *(chunkAt(block >> kChunkBits) + (block & (kChunkEntries - 1)));
        return blockSize(std::max(pin, (head >> kSizeBits) + (head & kSizeMask) - 1));
    }

    void addChunk();
    // The entries of the block at `block` copied to the same pin numbers in `entries`.
    void copyBlock(std::uint32_t block, std::uint32_t* entries) const;

    std::vector<TableMemory> chunks_;
    // The last chunk: its entries, how many (0: none) and its place.
    std::uint32_t* lastChunk_ = nullptr;
    std::size_t lastEntries_ = 0;
    std::uint32_t lastPlace_ = 0;
    std::size_t last_ = 0;              // entries used of the last chunk
    std::size_t used_ = 0;              // entries made in all
};

// The designators that no part has declared yet, each by the first node that named it: the
// count of its nodes (0 once a part declares it), that node's line and what a warning shows
// of it (at most kTallyTextRoom bytes, and whether it was cut). Each is one record of 13 bytes
// and its text, packed in chunks that are never moved, in the order they came, and known by
// its place, so that growing never holds an old copy beside a new one. The nodes of those not
// declared are counted as they come and go, so that the count needs no walk over them.
class UndeclaredParts {
public:
    struct Entry {
        std::int64_t firstLine;
        std::uint32_t nodes;
        std::string_view text;
        bool cut;
    };
    // A designator first named by a node of `line`, which shows `text` (at most kTallyTextRoom
    // bytes); `cut` tells that the line was longer. Returns its place.
    std::uint32_t add(std::int64_t line, std::string_view text, bool cut) {
        if (used_ + kHead + text.size() > kChunkBytes) addChunk();
        return addInChunk(line, text, cut);
    }
    // True when a text of `size` bytes, uncut, is added by addWithNoCall: of 4 to 16 bytes,
    // most nodes, with room for it in the last chunk.
    bool addsWithNoCall(std::size_t size) const {
        return size - 4 <= 12 && used_ + kHead + size <= kChunkBytes;
    }
    std::uint32_t addWithNoCall(std::int64_t line, std::string_view text) { return addInChunk(line, text, false); }
    std::uint32_t nodes(std::uint32_t place) const {
        std::uint32_t nodes;
        std::memcpy(&nodes, at(place), 4);
        return nodes;
    }
    // One node more of the designator at `place`, not declared yet.
    void addNode(std::uint32_t place) {
        setNodes(place, nodes(place) + 1);
        ++waitingNodes_;
    }
    // The designator at `place` declared: its nodes no longer wait.
    void declare(std::uint32_t place) {
        waitingNodes_ -= nodes(place);
        setNodes(place, 0);
    }
    // The nodes of every designator not declared.
    std::uint64_t waitingNodes() const { return waitingNodes_; }
    // Calls `visit` with each entry, in the order they came, until it returns true.
    template <class Visit>
    void forEachUntil(Visit visit) const {
        for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
            const char* record = chunks_[chunk].get();
            const std::size_t used = chunk + 1 == chunks_.size() ? used_ : ends_[chunk];
            for (const char* end = record + used; record < end;) {
                const Entry entry = entryAt(record);
                if (visit(entry)) return;
                record += kHead + entry.text.size();
            }
        }
    }
    void clear();

private:
    // A record: its count of nodes (4 bytes), its line (8), its text's size with the top bit
    // telling that it was cut (1), and its text. A place is a chunk's number and a record's
    // start in it.
    static constexpr std::size_t kHead = 13;
    static constexpr std::size_t kChunkBits = 16;
    static constexpr std::size_t kChunkBytes = std::size_t{1} << kChunkBits;
    std::uint32_t addInChunk(std::int64_t line, std::string_view text, bool cut) {
        const auto place = static_cast<std::uint32_t>(lastPlace_ | used_);
        char* record = last_ + used_;
        const std::uint32_t nodes = 1;
        std::memcpy(record, &nodes, 4);
        std::memcpy(record + 4, &line, 8);
        record[12] = static_cast<char>(text.size() | (cut ? 0x80 : 0));
        copyNameBytes(record + kHead, text.data(), text.size());
        used_ += kHead + text.size();
        ++waitingNodes_;
        return place;
    }
    char* at(std::uint32_t place) const { return chunks_[place >> kChunkBits].get() + (place & (kChunkBytes - 1)); }
    void setNodes(std::uint32_t place, std::uint32_t nodes) { std::memcpy(at(place), &nodes, 4); }
    static Entry entryAt(const char* record);
    // A new last chunk; the bytes used of the one before are kept in ends_.
    [[gnu::noinline]] void addChunk();
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::vector<std::uint32_t> ends_;  // the bytes used of each chunk before the last
    char* last_ = nullptr;             // the last chunk, and its place
    std::size_t lastPlace_ = 0;
    std::size_t used_ = kChunkBytes;   // of the last chunk; a full one at first, so that one is made
    std::uint64_t waitingNodes_ = 0;
};

class NameClashes {
public:
    static constexpr std::size_t kDefaultNameLimit = 1048576;
    // What the names kept may take in the tables' arenas, so that names of any length keep
    // memory bounded: twice what the names of a real board take at the limit.
    static constexpr std::size_t kNameBytesLimit = std::size_t{24} << 20;

    // The tables whose slots a record fetches as it comes are made at once, at their smallest,
    // so that a slot can be fetched before the first comparison makes room.
    explicit NameClashes(std::size_t nameLimit = kDefaultNameLimit) : nameLimit_(nameLimit), namesLeft_(nameLimit) {
        designators_.reserve(0);
        nets_.reserve(0);
    }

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

    // The same three, compared kAhead records later or more, so that the slots they need are fetched
    // meanwhile, many at once; their texts must stay where they are until then, and at the
    // latest flush() compares them. A check of the three above flushes first.
    void pendPart(std::string_view designator, std::int64_t line) {
        if (!comparing()) return;
        const Pending& part = pend(Kind::Part, designator, designator.size(), line);
        if (designator.size() <= kShortName) designators_.prefetch(part.hash);
        compareWhenFull();
    }
    void pendNet(std::string_view name, std::int64_t line) {
        if (!comparing()) return;
        const Pending& net = pend(Kind::Net, name, name.size(), line);
        if (name.size() <= kShortName) nets_.prefetch(net.hash);
        compareWhenFull();
    }
    void pendNode(std::string_view node, std::size_t dash, std::int64_t line) {
        if (!comparing()) return;
        const Pending& record = pend(Kind::Node, node, dash, line);
        if (dash <= kShortName) designators_.prefetch(record.hash);
        compareWhenFull();
    }
    void flush() {
        if (pendingCount_ != 0) compareOldest(pendingCount_);
    }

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
    // Not a char, whose stores the compiler must take to reach anything.
    enum class Kind : std::uint32_t { Part, Net, Node };
    // A record checked but not yet compared: its text, and its designator (the text up to the
    // dash, for a node) or net name, folded and hashed when that is short. A cache line each,
    // so that a record's place in the row is its number shifted, and it lies in one line.
    struct alignas(64) Pending {
        const char* text;
        std::int64_t line;
        std::uint64_t word;  // the short name's folded bytes (foldShort)
        std::uint64_t hash;  // and their hash
        std::uint32_t size;
        std::uint32_t nameSize;
        Kind kind;
    };
    // Records wait in a row, in the order they came: once it is full, its oldest kBatch are
    // compared, each at least kAhead records after it came, and the kAhead newest move to its
    // front, so that a record is found by its place in the row alone.
    static constexpr std::size_t kAhead = 16;
    static constexpr std::size_t kBatch = 128;
    static constexpr std::size_t kWaiting = kAhead + kBatch;

    // A record to compare once kAhead more have come: its slots are fetched meanwhile.
    Pending& pend(Kind kind, std::string_view text, std::size_t nameSize, std::int64_t line) {
        Pending& record = pending_[pendingCount_++];
        record.text = text.data();
        record.line = line;
        record.size = static_cast<std::uint32_t>(text.size());
        record.nameSize = static_cast<std::uint32_t>(nameSize);
        record.kind = kind;
        if (nameSize <= kShortName) {
            record.word = upperCase(loadWord(text.data(), nameSize));
            record.hash = hashOfShort(record.word, nameSize);
        }
        return record;
    }
    // Once the row is full, after the newest record's slot is fetched (the comparisons may stop
    // and let the tables go), its oldest are compared.
    void compareWhenFull() {
        if (pendingCount_ == kWaiting) compareOldest(kBatch);
    }
    // Compares the `count` oldest records waiting, out of the core's way: a call for many.
    [[gnu::noinline]] void compareOldest(std::size_t count);
    // A record's name, short or long, decides its probes: each is compared by a copy of the
    // comparisons that knows which.
    void compare(const Pending& record, const FoldedName& name);
    // Room in every table for what `records` records bring, so that none grows meanwhile.
    void makeRoom(std::size_t records);

    // The value of a designator that a part line declared; any other is its waiting nodes'
    // place in undeclared_, which never reaches it (a place is a chunk of 64 KiB and a byte
    // in it, and a record a name: 1,200 chunks at most).
    static constexpr std::uint32_t kDeclared = 0xfffffffe;

    // Room for one name more, taking `bytes` bytes more; else the comparisons stop at `line`.
    bool roomFor(std::size_t bytes, std::int64_t line) {
        if (namesLeft_ == 0 || bytes > bytesLeft_) return refuse(line);
        --namesLeft_;
        bytesLeft_ -= bytes;
        return true;
    }
    // Room for two names more, taking `bytes` bytes in all, or nothing taken.
    bool roomForTwo(std::size_t bytes) {
        if (namesLeft_ < 2 || bytes > bytesLeft_) return false;
        namesLeft_ -= 2;
        bytesLeft_ -= bytes;
        return true;
    }
    [[gnu::noinline]] bool refuse(std::int64_t line);
    void comparePart(const FoldedName& designator, std::string_view text, std::int64_t line);
    void compareNet(const FoldedName& name, std::string_view spelling, std::int64_t line);
    // A net of a long name is known by where the table keeps it, with this bit.
    static constexpr std::uint32_t kLongNet = 0x80000000u;
    std::string_view spellingOf(const NameSlot& net) const {
        return (net.value & kLongNet) != 0 ? nets_.longName(net) : spellings_.at(net.value - 1);
    }
    // The number of a pin such as 1 or 14, or -1 for one with other bytes, a leading zero or a
    // number too high.
    static std::int32_t pinNumber(const char* pin, std::size_t size);
    void compareNode(std::string_view node, std::size_t dash, const FoldedName& designator, std::int64_t line,
                     std::string_view shown);
    // A node whose pin is kept as the whole node, a name in the pins' table.
    [[gnu::noinline]] void compareNodeByName(std::string_view node, NameSlot& part, const FoldedName& designator,
                                             std::int64_t line, std::string_view shown);
    // Takes the room of a node's pin (when it is new) and designator (when it is new), then
    // notes the designator's node; false when there is no room.
    bool takeNode(NameSlot& part, const FoldedName& designator, bool newPin, std::size_t nodeSize,
                  std::int64_t line, std::string_view shown);

    // A designator that no part has declared yet, first named by the node `shown`: its place.
    // Most nodes are kept by a call that makes no other, and so saves no register; the
    // others, of up to kTallyTextRoom bytes, are kept whole by one that does, and a longer
    // one is cut where a warning would cut it.
    [[gnu::noinline]] std::uint32_t noteUndeclared(std::string_view shown, std::int64_t line) {
        if (undeclared_.addsWithNoCall(shown.size())) return undeclared_.addWithNoCall(line, shown);
        return noteUndeclaredOther(shown, line);
    }
    [[gnu::noinline]] std::uint32_t noteUndeclaredOther(std::string_view shown, std::int64_t line);
    void stopComparing(std::int64_t line);

    Pending pending_[kWaiting];
    std::size_t pendingCount_ = 0;

    std::size_t nameLimit_;
    std::int64_t overflowLine_ = 0;
    bool overflowOfBytes_ = false;
    MisreadTally repeated_, otherCase_, inOtherNet_;
    // Room left for designators, net names and pins, and the designators of nodes waiting for
    // their part, which take room as well; and for the bytes they are counted as.
    std::size_t namesLeft_;
    std::size_t bytesLeft_ = kNameBytesLimit;
    // A table for each kind, so that the designators every node looks up stay together, and
    // in the cache, apart from the pins.
    NameTable designators_;  // of part lines and of nodes, each with its pin block beside it
    NameTable nets_;         // each known by its spelling's place (kLongNet)
    NameTable pins_;         // whole nodes, with their nets: pins that no block holds
    PinBlocks pinBlocks_;
    NameArena spellings_;     // the exact spelling each net of a short name first came with
    std::uint32_t net_ = 0;   // the net of the nodes being checked
    // Designators of nodes that no part declared when the node came. A part that comes later
    // declares it: its count of nodes is then 0.
    UndeclaredParts undeclared_;
    static constexpr std::uint32_t kTextCut = 0x80000000u;  // of a held node's text

    // For a list: every node of a designator not declared when it came, by that designator's
    // place in undeclared_, with its line and the place of its text in heldTexts_. At most as
    // many nodes as names, and kNameBytesLimit bytes of their texts, are held, so that memory
    // stays bounded; past that, the nodes not held are counted.
    struct HeldNode {
        std::uint32_t designator;
        std::uint32_t text;
        std::int64_t line;
    };
    [[gnu::noinline]] void holdNode(std::uint32_t designator, std::string_view shown, std::int64_t line);
    RecordList* list_ = nullptr;
    int undeclaredKind_ = 0;
    std::vector<HeldNode> held_;
    std::string heldTexts_;
    std::size_t notHeld_ = 0;
};

}  // namespace tresk
