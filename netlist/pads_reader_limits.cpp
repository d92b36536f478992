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

bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xc0) == 0x80; }

// The length of the UTF-8 character that `lead` begins, or 0 when it begins none.
std::size_t utf8Length(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if (byte < 0x80) return 1;
    if (byte >= 0xc2 && byte <= 0xdf) return 2;
    if (byte >= 0xe0 && byte <= 0xef) return 3;
    if (byte >= 0xf0 && byte <= 0xf4) return 4;
    return 0;
}

// True when `text` is whole UTF-8 characters.
bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8Length(text[i]);
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if (!isContinuation(text[i + k])) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

std::size_t cutForShowing(std::string_view text) {
    if (text.size() <= kTallyTextRoom) return text.size();
    if (!isContinuation(text[kTallyTextRoom])) return kTallyTextRoom;
    // The cut falls inside a character: of UTF-8 text, it moves back to its first byte.
    std::size_t lead = kTallyTextRoom;
    while (lead > 0 && isContinuation(text[lead])) --lead;
    const bool utf8 = utf8Length(text[lead]) > kTallyTextRoom - lead && isUtf8(text.substr(0, lead));
    return utf8 ? lead : kTallyTextRoom;
}

void tallyRecord(MisreadTally& tally, std::string_view text, std::int64_t line) {
    if (tally.count++ > 0) return;
    tally.firstLine = line;
    tally.textCut = text.size() > kTallyTextRoom;
    tally.firstText.assign(text.substr(0, cutForShowing(text)));
}

void PadsReaderLimits::checkPart(std::string_view designator, std::int64_t designatorLine, std::string_view comment,
                                 std::int64_t commentLine) {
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
    // Spaces in comments and footprints are left alone: PADS tools differ on them.
    if (comment.find('@') != std::string_view::npos) note(Misread::AtInComment, comment, commentLine);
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
    if (named) clashes_.checkNode(node, dash, line, shown);
}

const MisreadTally& PadsReaderLimits::tally(Misread kind) const {
    MisreadTally& tally = tallies_[static_cast<int>(kind)];
    clashes_.flush();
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
