// The records a PADS reader takes apart differently.
#include "netlist/check/pads_reader_limits.h"

namespace tresk {

namespace {

// The separators of a PADS reader: space (0x20) and TAB (0x09).
bool holdsSeparator(std::string_view text) {
    for (char c : text) {
        if (c == ' ' || c == '\t') return true;
    }
    return false;
}

// A byte above 0x7F: the file declares code page 936, so PADS reads it as part of a Chinese
// character, whatever the netlist meant by it.
bool holdsBeyondAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 0x7f) return true;
    }
    return false;
}

}  // namespace

void PadsReaderLimits::checkPart(std::string_view designator, std::int64_t designatorLine, std::string_view comment,
                                 std::int64_t commentLine, std::string_view footprint, std::int64_t footprintLine) {
    bool named = true;  // PADS reads the name it was given
    if (designator.empty()) {
        note(Misread::EmptyDesignator, designator, designatorLine);
        named = false;
    } else if (holdsSeparator(designator)) {
        note(Misread::SpaceInDesignator, designator, designatorLine);
        named = false;
    }
    if (!designator.empty() && designator.front() == '*') note(Misread::StarInDesignator, designator, designatorLine);
    if (designator.find('@') != std::string_view::npos) note(Misread::AtInDesignator, designator, designatorLine);
    if (designator.find('-') != std::string_view::npos) note(Misread::DashInDesignator, designator, designatorLine);
    if (holdsBeyondAscii(designator)) note(Misread::BeyondAscii, designator, designatorLine);
    if (holdsBeyondAscii(footprint)) note(Misread::BeyondAscii, footprint, footprintLine);
    // Spaces in comments and footprints are left alone: PADS tools differ on them.
    if (comment.find('@') != std::string_view::npos) note(Misread::AtInComment, comment, commentLine);
    if (holdsBeyondAscii(comment)) note(Misread::BeyondAscii, comment, commentLine);
    if (named) {
        clashes_.checkPart(designator, designatorLine);
    }
}

void PadsReaderLimits::checkNetName(std::string_view name, std::int64_t line) {
    if (name.empty()) {
        note(Misread::EmptyNetName, name, line);
    } else if (holdsSeparator(name)) {
        note(Misread::SpaceInNetName, name, line);
    }
    if (holdsBeyondAscii(name)) note(Misread::BeyondAscii, name, line);
    clashes_.checkNet(name, line);
}

void PadsReaderLimits::checkNode(std::string_view node, std::size_t dash, std::int64_t line, std::string_view shown) {
    bool named = true;
    if (holdsSeparator(node)) {
        note(Misread::SpaceInNode, shown, line);
        named = false;
    } else if (dash == 0 || dash + 1 == node.size()) {
        note(Misread::NodeWithoutDesignatorOrPin, shown, line);
        named = false;
    }
    if (!node.empty() && node.front() == '*') note(Misread::StarInNode, shown, line);
    if (node.find('.') != std::string_view::npos) note(Misread::DotInNode, shown, line);
    if (holdsBeyondAscii(node)) note(Misread::BeyondAscii, shown, line);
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
