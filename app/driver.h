// The command-line driver: arguments, output name, streams, console texts and exit status.
#pragma once

#include <string>
#include <string_view>

#include "console_channel.h"
#include "netlist/base/conversion_totals.h"
#include "netlist/check/pads_reader_limits.h"
#include "netlist/read/conversion_result.h"

namespace tresk {

// Every status the program ends with.
enum class ExitStatus : int {
    Converted = 0,       // the whole input was converted
    MalformedBlock = 2,  // a component or net block did not close where it must
    FileFailure = 3,     // the output could not be written, or the input not read
    Usage = -1,          // wrong command line, or a file that cannot be opened
};

// The output path for an input path given alone: its extension, if the last path
// component has one, replaced by ".asc" (board.net -> board.asc, board -> board.asc).
std::string deriveOutputName(std::string_view inputPath);

// Prints what the run's outcome means on the console, after a warning for each kind of
// record that PADS reads differently, and gives its exit status.
ExitStatus reportOutcome(ConsoleChannel& console, const ConversionResult& result, bool outputWritten,
                         const ConversionTotals& totals, const PadsReaderLimits& limits);

// Runs one conversion for the command line `argc`/`argv`, writing its messages to `console`.
ExitStatus runTresk(int argc, const char* const* argv, ConsoleChannel& console);

}  // namespace tresk
