// The command-line driver: arguments, output name, streams, console texts and exit status.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console_channel.h"
#include "netlist/base/conversion_totals.h"
#include "netlist/check/pads_reader_limits.h"
#include "netlist/read/byte_source.h"
#include "netlist/read/conversion_result.h"
#include "netlist/write/pads_writer.h"

namespace tresk {

// Every status the program ends with.
enum class ExitStatus : int {
    Converted = 0,         // the whole input was converted
    MalformedBlock = 2,    // a component or net block did not close where it must
    FileFailure = 3,       // the output could not be written, or the input not read
    NothingConverted = 4,  // the input holds no component or net block
    Usage = -1,            // wrong command line, or a file that cannot be opened
};

// The output path for an input path given alone: its extension, if the last path
// component has one, replaced by ".asc" (board.net -> board.asc, board -> board.asc).
std::string deriveOutputName(std::string_view inputPath);

// The first lines of every run: the program's name and version, and its terms.
void printBanner(ConsoleChannel& console);

// What one conversion came to.
struct Conversion {
    ConversionResult result;
    ConversionTotals totals;
    PadsReaderLimits limits;
    bool written = false;  // every byte reached the sink
};

// Converts the netlist from `source`, named `inputPath` in the remark line, into a PADS
// netlist in `sink`; `inputBytes` is the input's size, or 0 when it is not known. With a
// `list`, every record that a warning counts is listed there too.
void convertNetlist(const std::string& inputPath, ByteSource& source, std::uint64_t inputBytes, ByteSink& sink,
                    Conversion& conversion, RecordList* list = nullptr);

// The files of a run as its messages name them, and the system's error of the call on each
// that failed: errno, or on Windows the system's code; 0 where none failed or none is known.
struct RunFiles {
    std::string inputPath;   // as typed; "-" for standard input
    std::string outputPath;  // as typed or made; "-" for standard output
    int readError = 0;
    int writeError = 0;
};

// What an input without a block seems to be instead, as the console says it.
void printNoBlockCause(ConsoleChannel& console, const ConversionResult& result);

// Prints what the run's outcome means on the console, after a warning for each kind of
// record that PADS reads differently, and gives its exit status. `files` names the input and
// the output, and the system's errors on them.
ExitStatus reportOutcome(ConsoleChannel& console, const ConversionResult& result, bool outputWritten,
                         const ConversionTotals& totals, const PadsReaderLimits& limits, const RunFiles& files);

// "-" names standard input or output; any other word that begins with "-" is an option.
constexpr std::string_view kStandardStream = "-";
constexpr std::string_view kListOption = "--list";
inline bool isOption(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

// Runs one conversion for the command line `argc`/`argv`, writing its messages to `console`.
ExitStatus runTresk(int argc, const char* const* argv, ConsoleChannel& console);

// A usage failure: `cause` and `named` on a line of their own, when there is a cause, then the
// usage text and the word count `argc`.
ExitStatus refuseCommandLine(ConsoleChannel& console, std::string_view cause, std::string_view named, int argc);

// Converts as runTresk does once the banner is shown and the words are checked: `paths` holds
// the input and, when given, the output, none of them an option; `argc` is the word count
// that a usage failure shows.
ExitStatus convertFile(ConsoleChannel& console, const std::vector<const char*>& paths, bool listing, int argc);

}  // namespace tresk
