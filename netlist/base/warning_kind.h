// The kinds of warning, and where the records they count are listed one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tresk {

// Every kind of warning, in the order they are told: first the kinds of record a PADS reader
// misreads, in the order of Misread (netlist/check/pads_reader_limits.h), then the limits of
// the comparisons, then what the input loses before its records are read.
constexpr int kRecordKinds = 17;  // the kinds of Misread
enum class WarningKind : int {
    NameLimit = kRecordKinds,  // too many names to compare: the comparisons stop
    NameBytesLimit,            // too many bytes of names to compare: the same
    NulLines,
    CtrlZ,
    Undecodable,  // UTF-16 that cannot be decoded, read as U+FFFD
    OpenerLines,
};
constexpr int kWarningKinds = static_cast<int>(WarningKind::OpenerLines) + 1;

// Where every record that a warning counts is told as it is counted, for a list of them all.
class RecordList {
public:
    virtual ~RecordList() = default;
    // A record of `kind` (a WarningKind, or a Misread below kRecordKinds) on `line`: what a
    // warning shows of its text (misread_tally.h), whether that was cut from more, and where
    // in the whole text the name that was judged stands, `nameSize` bytes from `nameAt` (all
    // of it, but for a node line of the Protel II layout, which holds pin words after the node).
    virtual void listRecord(int kind, std::int64_t line, std::string_view shown, bool cut, std::size_t nameAt,
                            std::size_t nameSize) = 0;
};

}  // namespace tresk
