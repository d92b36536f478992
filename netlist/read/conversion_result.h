// What a conversion came to, for the driver to report.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "netlist/read/line_reader.h"

namespace tresk {

enum class ConversionOutcome { Converted, MalformedComponent, MalformedNet, ReadFailed, WriteFailed, OutOfMemory };

struct ConversionResult {
    ConversionResult(ConversionOutcome how = ConversionOutcome::Converted, std::vector<std::string> told = {},
                     std::int64_t at = 0)
        : outcome(how), report(std::move(told)), line(at) {}

    ConversionOutcome outcome;
    // For a malformed block: the block's text fields as read, then the offending line.
    std::vector<std::string> report;
    // For a malformed block, the line of its "[" or "("; for want of memory, the line being read.
    std::int64_t line = 0;
    InputLosses losses;
};

}  // namespace tresk
