// Command-line driver.
#include "driver.h"

#include <cstdio>

#include "file_streams.h"
#include "netlist/conversion_totals.h"
#include "netlist/pads_writer.h"
#include "netlist/protel_reader.h"
#include "platform.h"

namespace tresk {

namespace {

void printBanner(ConsoleChannel& console) {
    console.line("Protel Netlist to PADS Ascii Converter Ver " TRESK_VERSION);
    console.line("Free software, provided as is, without warranty of any kind.");
    console.line();
}

ExitStatus usageFailure(ConsoleChannel& console, int argc) {
    console.line("Usage: Tresk Inputfile [Outputfile]");
    console.line();
    console.number(argc);
    return ExitStatus::Usage;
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
const WarningText kOpenerLines{
    "", " line(s) outside a block begin with \"[\" or \"(\" but hold more, so no block begins there", true};

void printWarnings(ConsoleChannel& console, const PadsReaderLimits& limits, const InputLosses& losses) {
    for (int kind = 0; kind < kMisreadKinds; ++kind) {
        printTally(console, limits.tally(static_cast<Misread>(kind)), kWarningTexts[kind]);
    }
    // What the input lost before its records were read.
    printTally(console, losses.nulLines, kNulLines);
    if (losses.ctrlZLine > 0) {
        console.text("Warning: Ctrl-Z at line ");
        console.number(losses.ctrlZLine);
        console.line(" ends the input, and more of the file follows it");
    }
    if (losses.utf16) {
        console.line(
            "Warning: the input is UTF-16 text, which tresk reads as bytes; save the netlist as ANSI or UTF-8 text");
    }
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

ExitStatus runTresk(int argc, const char* const* argv, ConsoleChannel& console) {
    printBanner(console);
    if (argc != 2 && argc != 3) return usageFailure(console, argc);

    const std::string inputPath = argv[1];
    const std::string outputPath = argc == 3 ? std::string(argv[2]) : deriveOutputName(inputPath);
    // Refused before anything is opened, so that not even a missing input gets created.
    if (namesSameFile(inputPath, outputPath)) return usageFailure(console, argc);

    // The input first: a command line that cannot convert must leave every file as it was.
    std::FILE* input = openInputFile(inputPath);
    if (!input) return usageFailure(console, argc);
    OutputRefusal refusal = OutputRefusal::None;
    std::FILE* output = openOutputFile(outputPath, input, refusal);
    if (!output) {
        std::fclose(input);
        // Only a PADS netlist is ever replaced: anything else may be the user's netlist, named
        // as output by a slip (swapped names, or a shell pattern that matched two netlists).
        if (refusal == OutputRefusal::HoldsNoPadsNetlist) {
            console.text("Not replaced, as it holds no PADS netlist: ");
            console.foreignText(pathForRemark(outputPath));
            console.line();
        }
        return usageFailure(console, argc);
    }

    FileSink sink(output);
    AsciiNetlistWriter writer(sink);
    FileSource source(input);
    LineReader lines(source);
    ConversionTotals totals;
    PadsReaderLimits limits;

    writer.writeHeader(pathForRemark(inputPath));
    NetlistReader reader(lines, writer, totals, limits);
    ConversionResult result = reader.convert();
    if (result.outcome == ConversionOutcome::Converted) writer.writeEnd();

    bool written = writer.flush();
    written = std::fclose(output) == 0 && written;
    std::fclose(input);

    return reportOutcome(console, result, written, totals, limits);
}

}  // namespace tresk
