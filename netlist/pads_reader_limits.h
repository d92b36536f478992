// What a PADS netlist reader takes apart differently from what was written. PADS has no
// quoting: its readers split part lines and node lists at spaces and TABs, and take what
// follows the first "@" of a part line as the footprint. So
//
//   CAN BUS BOARD<TAB>CAN@DB9      is read as the part CAN,
//   Main Arduino.28 U1.3           as the nodes Main, Arduino.28 and U1.3.
//
// The records are counted here, kind by kind, as they are written, so that the user can be
// told which ones to rename. Only the first record of each kind is kept, so memory is fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tresk {

// The kinds of record a PADS reader misreads, in the order they are reported.
enum class Misread {
    SpaceInDesignator,           // the part line names another part, or none
    EmptyDesignator,             // the part line names no part
    AtInComment,                 // part of the comment becomes the footprint
    SpaceInNetName,              // the net gets the name's first word, shared with other nets
    EmptyNetName,                // the signal title names no net
    SpaceInNode,                 // one node becomes several
    NodeWithoutDesignatorOrPin,  // "-1" or "U1-": the node names no part or no pin
};
constexpr int kMisreadKinds = 7;

// How many records of one kind were written, and the first of them.
struct MisreadTally {
    std::int64_t count = 0;
    std::int64_t firstLine = 0;  // input line of the first, counted from 1
    std::string firstText;       // that line's text as read, at most kTextRoom bytes of it
    bool textCut = false;        // true when the line was longer than kTextRoom bytes
};

constexpr std::size_t kTallyTextRoom = 60;

// How much of `text` a warning shows: all of it up to kTallyTextRoom bytes, else that many,
// or fewer so as not to end inside a UTF-8 character.
std::size_t cutForShowing(std::string_view text);

// Counts one more record in `tally`, keeping the line and text of the first.
void tallyRecord(MisreadTally& tally, std::string_view text, std::int64_t line);

class PadsReaderLimits {
public:
    static constexpr std::size_t kTextRoom = kTallyTextRoom;

    // Each check takes a written record's text as read from the input, and the line it was on.
    void checkPart(std::string_view designator, std::int64_t designatorLine, std::string_view comment,
                   std::int64_t commentLine);
    void checkNetName(std::string_view name, std::int64_t line);
    // `node` as read, with its designator-pin "-" at `dash`.
    void checkNode(std::string_view node, std::size_t dash, std::int64_t line);

    const MisreadTally& tally(Misread kind) const { return tallies_[static_cast<int>(kind)]; }

private:
    void note(Misread kind, std::string_view text, std::int64_t line) {
        tallyRecord(tallies_[static_cast<int>(kind)], text, line);
    }

    MisreadTally tallies_[kMisreadKinds];
};

}  // namespace tresk
