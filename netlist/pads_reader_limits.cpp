// The records a PADS reader takes apart differently.
#include "pads_reader_limits.h"

namespace tresk {

namespace {

// The separators of a PADS reader: space (0x20) and TAB (0x09).
bool holdsSeparator(std::string_view text) {
    for (char c : text) {
        if (c == ' ' || c == '\t') return true;
    }
    return false;
}

}  // namespace

void tallyRecord(MisreadTally& tally, std::string_view text, std::int64_t line) {
    if (tally.count++ > 0) return;
    tally.firstLine = line;
    tally.textCut = text.size() > kTallyTextRoom;
    tally.firstText.assign(text.substr(0, kTallyTextRoom));
}

void PadsReaderLimits::checkPart(std::string_view designator, std::int64_t designatorLine, std::string_view comment,
                                 std::int64_t commentLine) {
    if (designator.empty()) {
        note(Misread::EmptyDesignator, designator, designatorLine);
    } else if (holdsSeparator(designator)) {
        note(Misread::SpaceInDesignator, designator, designatorLine);
    }
    // Spaces in comments and footprints are left alone: PADS tools differ on them.
    if (comment.find('@') != std::string_view::npos) note(Misread::AtInComment, comment, commentLine);
}

void PadsReaderLimits::checkNetName(std::string_view name, std::int64_t line) {
    if (name.empty()) {
        note(Misread::EmptyNetName, name, line);
    } else if (holdsSeparator(name)) {
        note(Misread::SpaceInNetName, name, line);
    }
}

void PadsReaderLimits::checkNode(std::string_view node, std::size_t dash, std::int64_t line) {
    if (holdsSeparator(node)) {
        note(Misread::SpaceInNode, node, line);
    } else if (dash == 0 || dash + 1 == node.size()) {
        note(Misread::NodeWithoutDesignatorOrPin, node, line);
    }
}

}  // namespace tresk
