// The records a PADS reader takes apart differently.
#include "netlist/check/pads_reader_limits.h"

namespace tresk {

namespace {

// The separators of a PADS reader: space (0x20) and TAB (0x09).
bool isSeparator(char c) { return c == ' ' || c == '\t'; }

// A byte above 0x7F: the file declares code page 936, so PADS reads it as part of a Chinese
// character, whatever the netlist meant by it.
bool isBeyondAscii(char c) { return static_cast<unsigned char>(c) > 0x7f; }

// What a warning of `kind` is about in `name`, byte by byte.
bool troubleAt(Misread kind, std::string_view name, std::size_t at) {
    const char c = name[at];
    switch (kind) {
        case Misread::SpaceInDesignator:
        case Misread::SpaceInNetName:
        case Misread::SpaceInNode:
            return isSeparator(c);
        case Misread::AtInComment:
        case Misread::AtInDesignator:
            return c == '@';
        case Misread::StarInDesignator:
        case Misread::StarInNode:
            return at == 0 && c == '*';
        case Misread::DashInDesignator:
            return c == '-';
        case Misread::DotInNode:
            return c == '.';
        case Misread::BeyondAscii:
            return isBeyondAscii(c);
        default:
            return false;
    }
}

// True when `name` holds a byte that a warning of `kind` is about: the one rule of both the
// checks and what the page marks.
bool holdsTrouble(Misread kind, std::string_view name) {
    for (std::size_t at = 0; at < name.size(); ++at) {
        if (troubleAt(kind, name, at)) return true;
    }
    return false;
}

}  // namespace

bool isTroubleByte(Misread kind, std::string_view name, std::size_t at) {
    return at < name.size() && troubleAt(kind, name, at);
}

void PadsReaderLimits::checkPart(std::string_view designator, std::int64_t designatorLine, std::string_view comment,
                                 std::int64_t commentLine, std::string_view footprint, std::int64_t footprintLine) {
    bool named = true;  // PADS reads the name it was given
    if (designator.empty()) {
        note(Misread::EmptyDesignator, designator, designatorLine);
        named = false;
    } else if (holdsTrouble(Misread::SpaceInDesignator, designator)) {
        note(Misread::SpaceInDesignator, designator, designatorLine);
        named = false;
    }
    for (Misread kind : {Misread::StarInDesignator, Misread::AtInDesignator, Misread::DashInDesignator,
                         Misread::BeyondAscii}) {
        if (holdsTrouble(kind, designator)) note(kind, designator, designatorLine);
    }
    if (holdsTrouble(Misread::BeyondAscii, footprint)) note(Misread::BeyondAscii, footprint, footprintLine);
    // Spaces in comments and footprints are left alone: PADS tools differ on them.
    if (holdsTrouble(Misread::AtInComment, comment)) note(Misread::AtInComment, comment, commentLine);
    if (holdsTrouble(Misread::BeyondAscii, comment)) note(Misread::BeyondAscii, comment, commentLine);
    if (named) {
        clashes_.checkPart(designator, designatorLine);
    }
}

void PadsReaderLimits::checkNetName(std::string_view name, std::int64_t line) {
    if (name.empty()) {
        note(Misread::EmptyNetName, name, line);
    } else if (holdsTrouble(Misread::SpaceInNetName, name)) {
        note(Misread::SpaceInNetName, name, line);
    }
    if (holdsTrouble(Misread::BeyondAscii, name)) note(Misread::BeyondAscii, name, line);
    clashes_.checkNet(name, line);
}

void PadsReaderLimits::checkNode(std::string_view node, std::size_t dash, std::int64_t line, std::string_view shown) {
    // Where the node stands in the line shown: at its start, but in a node line of the Protel II
    // layout after any separators, and followed by its pin words.
    const auto nodeAt = static_cast<std::size_t>(node.data() - shown.data());
    bool named = true;
    if (holdsTrouble(Misread::SpaceInNode, node)) {
        note(Misread::SpaceInNode, shown, line, nodeAt, node.size());
        named = false;
    } else if (dash == 0 || dash + 1 == node.size()) {
        note(Misread::NodeWithoutDesignatorOrPin, shown, line, nodeAt, node.size());
        named = false;
    }
    for (Misread kind : {Misread::StarInNode, Misread::DotInNode, Misread::BeyondAscii}) {
        if (holdsTrouble(kind, node)) note(kind, shown, line, nodeAt, node.size());
    }
    if (named) clashes_.checkNode(node, dash, line, shown);
}

void PadsReaderLimits::listRecords(RecordList* list) {
    for (int kind = 0; kind < kMisreadKinds; ++kind) {
        tallies_[kind].list = list;
        tallies_[kind].listKind = kind;
    }
    clashes_.listRecords(list, {static_cast<int>(Misread::RepeatedDesignator), static_cast<int>(Misread::NetNameInOtherCase),
                                static_cast<int>(Misread::UndeclaredPart), static_cast<int>(Misread::PinInOtherNet)});
}

const MisreadTally& PadsReaderLimits::tally(Misread kind) const {
    MisreadTally& tally = tallies_[static_cast<int>(kind)];
    switch (kind) {
        case Misread::RepeatedDesignator:
            tally = clashes_.repeatedDesignators();
            break;
        case Misread::NetNameInOtherCase:
            tally = clashes_.netNamesInOtherCase();
            break;
        case Misread::UndeclaredPart:
            // Judged only now: a part may follow the nodes that name it.
            clashes_.tallyUndeclared(tally);
            break;
        case Misread::PinInOtherNet:
            tally = clashes_.pinsInOtherNet();
            break;
        default:
            break;
    }
    // Once the names no longer fit, none of these kinds is told.
    if (static_cast<int>(kind) >= kFirstClashKind && !clashes_.comparing()) tally = MisreadTally();
    return tally;
}

}  // namespace tresk
