// What a conversion came to, for the driver to report.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "netlist/read/line_reader.h"

namespace tresk {

enum class ConversionOutcome { Converted, MalformedComponent, MalformedNet, ReadFailed, WriteFailed, OutOfMemory };

// For an input read to its end without a component or net block in it: what it seems to be
// instead, so that the user knows what was given. The first that fits, in this order.
enum class NoBlockCause {
    None,         // a block began
    EmptyFile,    // no line at all
    PadsNetlist,  // it begins as a PADS netlist does: an output given as the input
    NulBytes,     // a line holds a NUL byte, as binary and compressed files do
    CrLineEnds,   // its first line holds a CR that ends no line: lines end in CR alone
    NoOpener,     // none of its lines is "[" or "("
};

// What is wrong with a malformed block, which its report alone does not say.
enum class MalformedCause {
    None,
    EndsInsideBlock,      // the input ends before the block closes
    ComponentEndsEarly,   // a "]" before the eighth line of a component block (causeLines: at which)
    NoCloseOnEighthLine,  // the eighth line of a component block, where "]" belongs, is another
    OpenerForKeyword,     // Protel II: a "[" or "(" where a keyword belongs, the block before unclosed
    NodeWithoutDash,      // a node line without "-"
    EmptyNodeLine,        // an empty line where a node belongs
};

struct ConversionResult {
    ConversionResult(ConversionOutcome how = ConversionOutcome::Converted, std::vector<std::string> told = {},
                     std::int64_t at = 0)
        : outcome(how), report(std::move(told)), line(at) {}

    ConversionOutcome outcome;
    // For a malformed block: the block's text fields as read, then the offending line.
    std::vector<std::string> report;
    // For a malformed block, the line of its "[" or "("; for want of memory, the line being read;
    // for a failed read or write, the last line read before the run stopped.
    std::int64_t line = 0;
    MalformedCause cause = MalformedCause::None;
    std::int64_t causeLines = 0;  // for ComponentEndsEarly: the lines of the block, "[" and "]" included
    InputLosses losses;
    NoBlockCause noBlock = NoBlockCause::None;
    std::int64_t linesRead = 0;  // the lines of the input, for an input without a block
};

}  // namespace tresk
