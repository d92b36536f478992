// Every kind of warning tresk gives, in one table: its words on the console, what it means and
// what to do about it. The console, the page and the README's tables all take them from here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console_channel.h"
#include "netlist/base/warning_kind.h"
#include "netlist/check/pads_reader_limits.h"
#include "netlist/read/conversion_result.h"
#include "netlist/read/line_reader.h"

namespace tresk {

static_assert(kRecordKinds == kMisreadKinds, "the kinds of warning begin with those of Misread");

struct WarningWords {
    const char* name;      // a short name of the kind, for the page and the documentation check
    const char* singular;  // the words for one record of the kind, as a list names it
    // The console's words after "Warning: ", with {N} for the count and {L} for the line.
    const char* words;
    // True when "; first at line L" follows the words, and then the line's text, unless the
    // record has no text worth showing: then what the page shows in its place.
    bool firstAt;
    const char* insteadOfText;
    const char* meaning;   // what PADS makes of such a record, or what the input lost
    const char* whatToDo;  // what the user does about it
};

// The words of every kind, indexed by WarningKind.
const WarningWords& warningWords(WarningKind kind);

// One warning of a run: how many records of its kind, and the line and text of the first.
struct Warning {
    WarningKind kind;
    std::int64_t count = 0;
    std::int64_t line = 0;
    std::string text;  // at most kTallyTextRoom bytes of the first record's line
    bool textCut = false;
    // The line where a run that failed part-way stopped, which the count covers up to; 0 for
    // a run that read its input to the end.
    std::int64_t upToLine = 0;
};

// The warnings of a run, one for each kind that has a record, in the console's order.
std::vector<Warning> warningsOf(const PadsReaderLimits& limits, const InputLosses& losses);

// The warnings a run tells, on the console and on the page: those of warningsOf, less what the
// cause of an input with nothing converted already explains (the NUL lines, a Ctrl-Z and the
// undecodable UTF-16 of a file that holds NUL bytes, as a binary or compressed one does); after
// a run that stopped part-way (a failed read or write, memory gone), each count up to its line.
std::vector<Warning> toldWarnings(const PadsReaderLimits& limits, const ConversionResult& result);

// The kind's words with the warning's count and line in them.
void printWarningWords(ConsoleChannel& console, const Warning& warning);

// "Warning: ", the words with their count and line, and the first record's line and text.
void printWarning(ConsoleChannel& console, const Warning& warning);

// The list of every record that a warning counts, one a line as compilers list what they find,
// so that an editor can go to each:  PATH:LINE: KIND: "TEXT"  (KIND the kind's singular words,
// TEXT what a warning shows of the line, escaped as the console escapes it).
class WarnedRecordList : public RecordList {
public:
    // `out` takes the lines; `path` is the input's path as typed. A list `marked` for the page
    // holds, around each run of bytes of TEXT that its warning is about (isTroubleByte), the
    // bytes kMarkStart and kMarkEnd, which the escaping leaves nowhere else.
    WarnedRecordList(ConsoleChannel& out, std::string path, bool marked = false)
        : out_(out), path_(std::move(path)), marked_(marked) {}
    void listRecord(int kind, std::int64_t line, std::string_view shown, bool cut, std::size_t nameAt,
                    std::size_t nameSize) override;

    static constexpr char kMarkStart = '\x01';
    static constexpr char kMarkEnd = '\x02';

private:
    void markedText(int kind, std::string_view shown, std::size_t nameAt, std::size_t nameSize);

    ConsoleChannel& out_;
    std::string path_;
    bool marked_;
};

}  // namespace tresk
