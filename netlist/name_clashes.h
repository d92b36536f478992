// The names that PADS joins or cannot find across records. PADS keeps names in upper case
// and holds one part per designator and one net per pin, so
//
//   R1 ... r1            are one part, and the second joins the first;
//   (VCC ...) (vcc ...)  are one net;
//   U7-3                 names no part when no component is U7;
//   U1-1 in GND and VCC  is one pin that PADS cannot connect to both.
//
// Names are remembered as 64-bit fingerprints of their upper-case bytes, and at most a fixed
// number of them, so that memory stays bounded whatever the input's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tresk {

// How many records of one kind, and the line and text of the first (pads_reader_limits.h).
struct MisreadTally {
    std::int64_t count = 0;
    std::int64_t firstLine = 0;  // input line of the first, counted from 1
    std::string firstText;       // that line's text as read, at most kTallyTextRoom bytes of it
    bool textCut = false;        // true when the line was longer than that
};

// Fingerprints and a 32-bit value each, in one open-addressed table: a name takes 12 bytes
// and at most as much again in empty room, where a node-based map takes some 40.
class FingerprintTable {
public:
    static constexpr std::uint32_t kAbsent = 0xffffffff;

    // The value kept for `key`, or kAbsent.
    std::uint32_t find(std::uint64_t key) const;
    // Starts fetching the slot of `key` into the cache, for a find a little later.
    void prefetch(std::uint64_t key) const;
    // Keeps `value` for `key`, which must be absent.
    void insert(std::uint64_t key, std::uint32_t value);
    // Changes the value kept for `key`, which must be there.
    void set(std::uint64_t key, std::uint32_t value);
    std::size_t size() const { return size_; }
    void clear();

private:
    std::size_t slotOf(std::uint64_t key) const;
    void grow();

    std::unique_ptr<std::uint64_t[]> keys_;  // 0 marks an empty slot
    std::unique_ptr<std::uint32_t[]> values_;
    std::size_t capacity_ = 0;  // a power of two
    std::size_t size_ = 0;
};

class NameClashes {
public:
    static constexpr std::size_t kDefaultNameLimit = 1048576;

    explicit NameClashes(std::size_t nameLimit = kDefaultNameLimit) : nameLimit_(nameLimit) {}

    // Each takes a written record that takes part, as read, and its input line: a part line's
    // designator, a signal title's net name, and a node with its designator up to `dash`,
    // which belongs to the last net checked.
    void checkPart(std::string_view designator, std::int64_t line);
    void checkNet(std::string_view name, std::int64_t line);
    void checkNode(std::string_view node, std::size_t dash, std::int64_t line) { checkNode(node, dash, line, node); }
    // The same, for a node whose warnings show the line `shown` that holds it.
    void checkNode(std::string_view node, std::size_t dash, std::int64_t line, std::string_view shown);

    // Compares the records checked so far; what follows reads the outcome of all of them.
    void flush();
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
    // A record checked but not yet compared: its names are looked up a few records later, so
    // that the slots they need are fetched meanwhile, many at once.
    struct Pending {
        char kind;
        std::uint64_t key;    // the designator, net name or pin
        std::uint64_t other;  // a node's designator; a net name as written
        std::int64_t line;
        std::size_t size;  // of the text as read
        char text[64];     // its first bytes, as much as a warning shows and one more
        std::string_view shown() const { return {text, size < sizeof text ? size : sizeof text}; }
    };
    static constexpr std::size_t kAhead = 16;

    std::uint64_t fingerprint(char kind, std::string_view name);
    Pending& pend(char kind, std::string_view text, std::int64_t line);
    void compare(const Pending& record);
    void comparePart(const Pending& part);
    void compareNet(const Pending& net);
    void compareNode(const Pending& node);
    bool roomFor(std::size_t names, std::int64_t line);

    Pending pending_[kAhead];
    std::size_t firstPending_ = 0;
    std::size_t pendingCount_ = 0;

    std::size_t nameLimit_;
    std::int64_t overflowLine_ = 0;
    MisreadTally repeated_, otherCase_, inOtherNet_;
    // Designators, net names and pins remembered, and the designators of nodes waiting for
    // their part, which take room as well.
    std::size_t names_ = 0;
    // Names by fingerprint, a table for each kind, so that the designators every node looks up
    // stay together, and in the cache, apart from the many more pins.
    FingerprintTable designators_;  // of part lines, and of nodes that came before their part
    FingerprintTable nets_;
    FingerprintTable pins_;
    std::string folded_;                        // the upper-case bytes of the name being looked up
    std::uint32_t net_ = 0;                     // the net of the nodes being checked: its number in the table
    std::vector<std::uint64_t> firstNetNames_;  // by net number, the exact name it came with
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
