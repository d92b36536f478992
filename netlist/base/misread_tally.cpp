// The count, first line and first text of a kind of warning.
#include "netlist/base/misread_tally.h"

#include <algorithm>

namespace tresk {

namespace {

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

void tallyRecord(MisreadTally& tally, std::string_view text, std::int64_t line, std::size_t nameAt,
                 std::size_t nameSize) {
    const std::string_view shown = text.substr(0, cutForShowing(text));
    if (tally.list) {
        const std::size_t at = std::min(nameAt, text.size());
        tally.list->listRecord(tally.listKind, line, shown, text.size() > kTallyTextRoom, at,
                               std::min(nameSize, text.size() - at));
    }
    if (tally.count++ > 0) return;
    tally.firstLine = line;
    tally.textCut = text.size() > kTallyTextRoom;
    tally.firstText.assign(shown);
}

}  // namespace tresk
