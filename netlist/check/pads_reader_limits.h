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

#include "netlist/base/misread_tally.h"
#include "netlist/check/name_clashes.h"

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
    StarInDesignator,            // a part line that begins with "*" reads as a keyword
    AtInDesignator,              // the footprint starts inside the part's name
    DashInDesignator,            // its nodes, split at their first "-", name another part
    StarInNode,                  // a node line that begins with "*" reads as a keyword
    DotInNode,                   // two places to split part from pin
    BeyondAscii,                 // a byte above 0x7F, which PADS reads as code page 936
    RepeatedDesignator,          // the part joins an earlier one of that name
    NetNameInOtherCase,          // the net joins an earlier one of that name
    UndeclaredPart,              // the node names no part
    PinInOtherNet,               // the pin is in two nets
};
constexpr int kMisreadKinds = 17;
// The first of the kinds that compare names across records (name_clashes.h).
constexpr int kFirstClashKind = static_cast<int>(Misread::RepeatedDesignator);

// True when byte `at` of `name`, a name judged for warnings of `kind`, is one that such a
// warning is about: a space or TAB, an "@", a "-" or a "." it holds, its leading "*", a byte
// beyond ASCII. The checks warn of a name exactly when it holds such a byte; the kinds that
// judge a name as a whole (empty, used before, only in case, no part, the pin in another net)
// are about none.
bool isTroubleByte(Misread kind, std::string_view name, std::size_t at);

class PadsReaderLimits {
public:
    // `nameLimit`: how many names the comparisons across records hold at most.
    explicit PadsReaderLimits(std::size_t nameLimit = NameClashes::kDefaultNameLimit) : clashes_(nameLimit) {}

    // Makes ready for an input of about `bytes` bytes (0: of a size not known).
    void expectInput(std::uint64_t bytes) { clashes_.expectInput(bytes); }

    // Each check takes a written record's text as read from the input, and the line it was on.
    void checkPart(std::string_view designator, std::int64_t designatorLine, std::string_view comment,
                   std::int64_t commentLine, std::string_view footprint = {}, std::int64_t footprintLine = 0);
    void checkNetName(std::string_view name, std::int64_t line);
    // `node` as read, with its designator-pin "-" at `dash`; a warning shows `shown`, the
    // line it came from, of which `node` is a part.
    void checkNode(std::string_view node, std::size_t dash, std::int64_t line, std::string_view shown);
    void checkNode(std::string_view node, std::size_t dash, std::int64_t line) { checkNode(node, dash, line, node); }

    // The records of one kind; of the kinds that compare names, none once the comparison
    // has stopped.
    const MisreadTally& tally(Misread kind) const;
    // True while names are compared with the others; false once there were too many.
    bool comparingNames() const { return clashes_.comparing(); }
    // The line of the record that had no room left among the names compared, or 0.
    std::int64_t nameLimitLine() const { return clashes_.overflowLine(); }
    std::size_t nameLimit() const { return clashes_.nameLimit(); }
    // True when the names stopped there for their bytes (NameClashes::kNameBytesLimit), not
    // for their count.
    bool nameBytesLimitReached() const { return clashes_.overflowOfBytes(); }
    // Lists every record counted in `list` as it is counted, each as its Misread kind; the
    // nodes whose part no component declares only at listEnd, once that is known.
    void listRecords(RecordList* list);
    void listEnd() { clashes_.listUndeclared(); }
    // The comparisons across records, for records that need no other check; none once they
    // have stopped.
    NameClashes* nameClashes() { return clashes_.comparing() ? &clashes_ : nullptr; }

private:
    void note(Misread kind, std::string_view text, std::int64_t line, std::size_t nameAt = 0,
              std::size_t nameSize = std::string_view::npos) {
        tallyRecord(tallies_[static_cast<int>(kind)], text, line, nameAt, nameSize);
    }

    mutable MisreadTally tallies_[kMisreadKinds];
    NameClashes clashes_;
};

}  // namespace tresk
