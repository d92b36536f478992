// Command-line driver.
#include "driver.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "file_streams.h"
#include "netlist/base/conversion_totals.h"
#include "netlist/read/line_reader.h"
#include "netlist/read/netlist_reader.h"
#include "netlist/write/pads_writer.h"
#include "platform.h"
#include "warnings.h"

namespace tresk {

void printBanner(ConsoleChannel& console) {
    console.line("Protel Netlist to PADS Ascii Converter Ver " TRESK_VERSION);
    console.line("Free software, provided as is, without warranty of any kind.");
    console.line();
}

namespace {

ExitStatus usageFailure(ConsoleChannel& console, int argc) {
    console.line("Usage: Tresk Inputfile [Outputfile]");
    console.line();
    console.number(argc);
    return ExitStatus::Usage;
}

// A usage failure whose cause is known: the cause, naming the path or word, then the usage.
ExitStatus refused(ConsoleChannel& console, std::string_view cause, std::string_view named, int argc) {
    console.text(cause);
    console.foreignText(named);
    console.line();
    return usageFailure(console, argc);
}

const char* inputRefusalCause(InputRefusal refusal) {
    switch (refusal) {
        case InputRefusal::NotFound:
            return "Input file not found: ";
        case InputRefusal::IsFolder:
            return "Input is a folder, not a file: ";
        case InputRefusal::CannotRead:
        case InputRefusal::None:
            break;
    }
    return "Input file cannot be read: ";
}

const char* outputRefusalCause(OutputRefusal refusal) {
    switch (refusal) {
        case OutputRefusal::IsInput:
            return "Output would replace the input: ";
        // Only a PADS netlist is ever replaced: anything else may be the user's netlist, named
        // as output by a slip (swapped names, or a shell pattern that matched two netlists).
        case OutputRefusal::HoldsNoPadsNetlist:
            return "Not replaced, as it holds no PADS netlist: ";
        case OutputRefusal::CannotWrite:
        case OutputRefusal::None:
            break;
    }
    return "Output file cannot be written: ";
}

// "-" names standard input or output; any other word that begins with "-" is an option.
constexpr std::string_view kStandardStream = "-";

bool isOption(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

void printHelp(ConsoleChannel& console) {
    console.line("Usage: tresk INPUT [OUTPUT]");
    console.line("Converts the Protel netlist INPUT into the PADS netlist OUTPUT (INPUT with .asc when omitted).");
    console.line("INPUT or OUTPUT \"-\" is standard input or output. See: man tresk");
}

// The input path for the remark line, each control byte as "?": a line end in it would
// break the line, or end it in something else than CR LF. DEL too, which the console spells
// out as well: it is no part of a name that a PADS tool need meet.
std::string remarkPath(const std::string& inputPath) {
    std::string path = pathForRemark(inputPath);
    for (char& c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = '?';
    }
    return path;
}

void printTotals(ConsoleChannel& console, const ConversionTotals& totals) {
    console.line();
    console.number(totals.components);
    console.text(" components, ");
    console.number(totals.nets);
    console.text(" nets and ");
    console.number(totals.nodes);
    console.line(" nodes had been generated.");
}

void printWarnings(ConsoleChannel& console, const PadsReaderLimits& limits, const InputLosses& losses) {
    for (const Warning& warning : warningsOf(limits, losses)) printWarning(console, warning);
}

// In place of the totals, for an input without a block: what it seems to be instead.
void printNothingConverted(ConsoleChannel& console, const std::string& inputPath, const ConversionResult& result) {
    console.text("Nothing converted: no component or net block in ");
    console.foreignText(pathForRemark(inputPath));
    console.text(" (");
    printNoBlockCause(console, result);
    console.line(")");
}

// The block's fields one to a line, then the offending line with no line end after it.
void printMalformedBlock(ConsoleChannel& console, const ConversionResult& result) {
    for (std::size_t i = 0; i + 1 < result.report.size(); ++i) {
        console.foreignText(result.report[i]);
        console.line();
    }
    if (!result.report.empty()) console.foreignText(result.report.back());
}

}  // namespace

void printNoBlockCause(ConsoleChannel& console, const ConversionResult& result) {
    switch (result.noBlock) {
        case NoBlockCause::EmptyFile:
            console.text("the file is empty");
            return;
        case NoBlockCause::PadsNetlist:
            console.text("it is a PADS netlist, not a Protel one");
            return;
        case NoBlockCause::NulBytes:
            console.text("it holds NUL bytes, as a binary or compressed file does");
            return;
        case NoBlockCause::CrLineEnds:
            console.text("its lines end in CR alone");
            return;
        case NoBlockCause::NoOpener:
        case NoBlockCause::None:
            break;
    }
    console.text("none of its ");
    console.number(result.linesRead);
    console.text(" line(s) begins a block");
}

std::string deriveOutputName(std::string_view inputPath) {
    std::size_t nameStart = inputPath.size();
    while (nameStart > 0 && !isPathSeparator(inputPath[nameStart - 1])) --nameStart;
    std::size_t dot = inputPath.rfind('.');
    // A leading dot names a hidden file; it starts no extension.
    if (dot != std::string_view::npos && dot > nameStart) inputPath = inputPath.substr(0, dot);
    std::string outputPath(inputPath);
    outputPath += ".asc";
    return outputPath;
}

ExitStatus reportOutcome(ConsoleChannel& console, const std::string& inputPath, const ConversionResult& result,
                         bool outputWritten, const ConversionTotals& totals, const PadsReaderLimits& limits) {
    printWarnings(console, limits, result.losses);
    // Without its output the run has failed, whatever the input held.
    if (!outputWritten || result.outcome == ConversionOutcome::WriteFailed) {
        console.line("Error writing output file");
        return ExitStatus::FileFailure;
    }
    switch (result.outcome) {
        case ConversionOutcome::Converted:
            // A netlist without a part is no conversion: a script that checks the status
            // must not go on with it.
            if (result.noBlock != NoBlockCause::None) {
                printNothingConverted(console, inputPath, result);
                return ExitStatus::NothingConverted;
            }
            printTotals(console, totals);
            return ExitStatus::Converted;
        case ConversionOutcome::MalformedComponent:
        case ConversionOutcome::MalformedNet:
            console.text(result.outcome == ConversionOutcome::MalformedComponent ? "Malformed component block at line "
                                                                                 : "Malformed net block at line ");
            console.number(result.line);
            console.line(":");
            printMalformedBlock(console, result);
            return ExitStatus::MalformedBlock;
        case ConversionOutcome::OutOfMemory:
            console.text("Out of memory at line ");
            console.number(result.line);
            console.line();
            return ExitStatus::FileFailure;
        case ConversionOutcome::ReadFailed:
        case ConversionOutcome::WriteFailed:
            break;
    }
    console.line("Error reading input file");
    return ExitStatus::FileFailure;
}

void convertNetlist(const std::string& inputPath, ByteSource& source, std::uint64_t inputBytes, ByteSink& sink,
                    Conversion& conversion) {
    AsciiNetlistWriter writer(sink);
    LineReader lines(source);
    conversion.limits.expectInput(inputBytes);
    writer.writeHeader(remarkPath(inputPath));
    NetlistReader reader(lines, writer, conversion.totals, conversion.limits);
    conversion.result = reader.convert();
    if (conversion.result.outcome == ConversionOutcome::Converted) writer.writeEnd();
    conversion.written = writer.flush();
}

ExitStatus runTresk(int argc, const char* const* argv, ConsoleChannel& console) {
    printBanner(console);
    // The banner shows at once, also when the input is slow to come (a pipe, say).
    console.flush();
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        printHelp(console);
        return ExitStatus::Converted;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") return ExitStatus::Converted;
    if (argc != 2 && argc != 3) return usageFailure(console, argc);
    for (int i = 1; i < argc; ++i) {
        if (isOption(argv[i])) return refused(console, "Unknown option: ", argv[i], argc);
    }

    // The input first: a command line that cannot convert must leave every file as it was.
    const std::string inputPath = argv[1];
    const bool inputIsStandard = inputPath == kStandardStream;
    InputRefusal inputRefusal = InputRefusal::None;
    std::FILE* input = inputIsStandard ? standardInput() : openInputFile(inputPath, inputRefusal);
    if (!input) return refused(console, inputRefusalCause(inputRefusal), pathForRemark(inputPath), argc);

    // A pipe or a device has no folder to put an output beside: it goes to standard output.
    const bool outputIsStandard = argc == 3 ? std::string_view(argv[2]) == kStandardStream
                                            : inputIsStandard || !isRegularFile(input) || isStreamName(inputPath);
    const std::string outputPath = argc == 3          ? std::string(argv[2])
                                   : outputIsStandard ? ""
                                                      : deriveOutputName(inputPath);
    OutputRefusal outputRefusal = OutputRefusal::None;
    std::FILE* output = nullptr;
    if (outputIsStandard) {
        output = standardOutput();
    } else if (!inputIsStandard && namesSameFile(inputPath, outputPath)) {
        outputRefusal = OutputRefusal::IsInput;
    } else {
        output = openOutputFile(outputPath, input, outputRefusal);
    }
    if (!output) {
        std::fclose(input);
        return refused(console, outputRefusalCause(outputRefusal), pathForRemark(outputPath), argc);
    }

    Conversion conversion;
    {
        FileSink sink(output);
        FileSource source(input);
        convertNetlist(inputPath, source, regularFileSize(input), sink, conversion);
    }
    const bool written = std::fclose(output) == 0 && conversion.written;
    std::fclose(input);

    return reportOutcome(console, inputPath, conversion.result, written, conversion.totals, conversion.limits);
}

}  // namespace tresk
