// Command-line driver.
#include "driver.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "file_streams.h"
#include "netlist/base/conversion_totals.h"
#include "netlist/read/line_reader.h"
#include "netlist/read/netlist_reader.h"
#include "netlist/read/utf16_source.h"
#include "netlist/write/pads_writer.h"
#include "platform.h"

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

// The input path for the remark line: a control byte in it would break the line, or end it
// in something else than CR LF.
std::string remarkPath(const std::string& inputPath) {
    std::string path = pathForRemark(inputPath);
    for (char& c : path) {
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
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

// What each kind of misread record does in PADS, around its count; in the order of Misread.
struct WarningText {
    const char* beforeCount;
    const char* afterCount;
    bool showsText;  // an empty name has no text worth showing
};
const WarningText kWarningTexts[kMisreadKinds] = {
    {"space or TAB in ", " designator(s), which PADS reads as a separator", true},
    {"empty designator in ", " component(s), so PADS finds no part", false},
    {"\"@\" in ", " comment(s), which PADS reads as the start of the footprint", true},
    {"space or TAB in ", " net name(s), which PADS reads as a separator", true},
    {"empty name in ", " net(s)", false},
    {"space or TAB in ", " node(s), which PADS reads as a separator", true},
    {"no designator or no pin in ", " node(s)", true},
    {"\"*\" at the start of ", " designator(s), which PADS takes for a keyword", true},
    {"\"@\" in ", " designator(s), which PADS reads as the start of the footprint", true},
    {"\"-\" in ", " designator(s), so their nodes name another part", true},
    {"\"*\" at the start of ", " node(s), which PADS takes for a keyword where one starts a line", true},
    {"\".\" in ", " node(s), which PADS reads as the pin separator", true},
    {"designator used before in ", " component(s), which PADS joins with the earlier part", true},
    {"net name that differs from an earlier one only in case in ", " net(s), which PADS joins into one net", true},
    {"part declared by no component in ", " node(s), so PADS cannot connect them", true},
    {"pin already in another net in ", " node(s), which PADS cannot connect to both", true},
};

// "Warning: ", the count between its two texts, and the line and text of the first record.
void printTally(ConsoleChannel& console, const MisreadTally& tally, const WarningText& warning) {
    if (tally.count == 0) return;
    console.text("Warning: ");
    console.text(warning.beforeCount);
    console.number(tally.count);
    console.text(warning.afterCount);
    console.text("; first at line ");
    console.number(tally.firstLine);
    if (warning.showsText) {
        console.text(": \"");
        console.foreignText(tally.firstText);
        if (tally.textCut) console.text("...");
        console.text("\"");
    }
    console.line();
}

const WarningText kNulLines{"NUL byte in ", " line(s), which ends the line's text there", true};
const WarningText kUndecodable{"", " character(s) of the UTF-16 input could not be decoded and are read as U+FFFD",
                               false};
const WarningText kOpenerLines{
    "", " line(s) outside a block begin with \"[\" or \"(\" but hold more, so no block begins there", true};

void printWarnings(ConsoleChannel& console, const PadsReaderLimits& limits, const InputLosses& losses) {
    for (int kind = 0; kind < kMisreadKinds; ++kind) {
        printTally(console, limits.tally(static_cast<Misread>(kind)), kWarningTexts[kind]);
    }
    // In place of the kinds that compare names, which then say nothing.
    if (!limits.comparingNames()) {
        console.text("Warning: more than ");
        console.number(static_cast<std::int64_t>(limits.nameLimit()));
        console.text(" names to compare at line ");
        console.number(limits.nameLimitLine());
        console.line(", so no designator, net name or pin was compared with the others");
    }
    // What the input lost before its records were read.
    printTally(console, losses.nulLines, kNulLines);
    if (losses.ctrlZLine > 0) {
        console.text("Warning: Ctrl-Z at line ");
        console.number(losses.ctrlZLine);
        console.line(" ends the input, and more of the file follows it");
    }
    printTally(console, losses.undecodable, kUndecodable);
    printTally(console, losses.openerLines, kOpenerLines);
    if (losses.linesWithoutBlock > 0) {
        console.text("Warning: no component or net block in the ");
        console.number(losses.linesWithoutBlock);
        console.line(" line(s) of the input, so the output lists no part and no net");
    }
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

ExitStatus reportOutcome(ConsoleChannel& console, const ConversionResult& result, bool outputWritten,
                         const ConversionTotals& totals, const PadsReaderLimits& limits) {
    printWarnings(console, limits, result.losses);
    // Without its output the run has failed, whatever the input held.
    if (!outputWritten || result.outcome == ConversionOutcome::WriteFailed) {
        console.line("Error writing output file");
        return ExitStatus::FileFailure;
    }
    switch (result.outcome) {
        case ConversionOutcome::Converted:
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
    // UTF-16 text is read as the UTF-8 it holds; the lines and everything after them are those
    // of that UTF-8.
    Utf16Decoder text(source);
    LineReader lines(text);
    conversion.limits.expectInput(inputBytes);
    writer.writeHeader(remarkPath(inputPath));
    NetlistReader reader(lines, writer, conversion.totals, conversion.limits);
    conversion.result = reader.convert();
    conversion.result.losses.undecodable.count = text.undecodable();
    conversion.result.losses.undecodable.firstLine = text.firstUndecodableLine();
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

    return reportOutcome(console, conversion.result, written, conversion.totals, conversion.limits);
}

}  // namespace tresk
