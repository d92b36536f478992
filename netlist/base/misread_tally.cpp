// The count, first line and first text of a kind of warning.
#include "netlist/base/misread_tally.h"

#include <algorithm>
#include "netlist/base/utf8_text.h"

namespace tresk {

std::size_t cutForShowing(std::string_view text) {
    if (text.size() <= kTallyTextRoom) return text.size();
    // A character across the cut is left out whole, as its first bytes alone would show as
    // bytes of no character. It begins at the last byte before the cut that is no
    // continuation byte, at most three bytes back.
    for (std::size_t lead = kTallyTextRoom; lead + 3 >= kTallyTextRoom && lead > 0;) {
        --lead;
        const auto byte = static_cast<unsigned char>(text[lead]);
        if ((byte & 0xc0) == 0x80) continue;
        return lead + utf8CharacterSize(text.substr(lead)) > kTallyTextRoom ? lead : kTallyTextRoom;
    }
    return kTallyTextRoom;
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
