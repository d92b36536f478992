// The tally of one kind of warning: how many records, and the line and text of the first. A
// warning shows at most kTallyTextRoom bytes of that text, so memory is fixed whatever the
// input's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "netlist/base/warning_kind.h"

namespace tresk {

constexpr std::size_t kTallyTextRoom = 60;

// How many records of one kind, and the line and text of the first.
struct MisreadTally {
    std::int64_t count = 0;
    std::int64_t firstLine = 0;  // input line of the first, counted from 1
    std::string firstText;       // that line's text as read, at most kTallyTextRoom bytes of it
    bool textCut = false;        // true when the line was longer than that
    // Where each record counted is listed too, and as what kind; none when no list is made.
    RecordList* list = nullptr;
    int listKind = 0;
};

// How much of `text` a warning shows: all of it up to kTallyTextRoom bytes, else that many,
// or fewer so as not to end inside a UTF-8 character (utf8_text.h).
std::size_t cutForShowing(std::string_view text);

// Counts one more record in `tally`, keeping the line and text of the first, and lists it;
// the name that was judged stands in `text` at `nameAt`, `nameSize` bytes long (the whole text
// when not told).
void tallyRecord(MisreadTally& tally, std::string_view text, std::int64_t line, std::size_t nameAt = 0,
                 std::size_t nameSize = std::string_view::npos);

}  // namespace tresk
