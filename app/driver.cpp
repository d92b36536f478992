// Command-line driver.
#include "driver.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "file_streams.h"
#include "netlist/base/conversion_totals.h"
#include "netlist/read/line_reader.h"
#include "netlist/read/netlist_reader.h"
#include "netlist/read/utf16_source.h"
#include "netlist/write/pads_writer.h"
#include "platform.h"
#include "warnings.h"

namespace tresk {

// The banner's words are those that users and scripts have always met, "Ver 0.1" included; the
// version of this program is TRESK_VERSION, which --version tells.
void printBanner(ConsoleChannel& console) {
    console.line("Protel Netlist to PADS Ascii Converter Ver 0.1");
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

// A usage failure whose cause is known: the cause, naming the path or word, and the reason
// in parentheses when there is one; then the usage.
ExitStatus refused(ConsoleChannel& console, std::string_view cause, std::string_view named, int argc,
                   std::string_view reason = {}) {
    console.text(cause);
    console.foreignText(named);
    if (!reason.empty()) {
        console.text(" (");
        console.foreignText(reason);
        console.text(")");
    }
    console.line();
    return usageFailure(console, argc);
}

// The folder that `path` names its file in, as typed: "layout" of "layout/x.asc".
std::string folderOf(const std::string& path) {
    std::size_t end = path.size();
    while (end > 0 && !isPathSeparator(path[end - 1])) --end;
    // "a//x.asc" is in "a"; "/x.asc" in "/".
    while (end > 1 && isPathSeparator(path[end - 1]) && isPathSeparator(path[end - 2])) --end;
    if (end > 1 && isPathSeparator(path[end - 1]) && path[end - 2] != ':') --end;
    return end == 0 ? std::string(".") : path.substr(0, end);
}

// Why no new file may take the output's place, so that it is written in place.
std::string inPlaceCause(const OutputFile& output, const std::string& path) {
    const std::string folder = folderOf(output.replacedPath.empty() ? path : output.replacedPath);
    if (output.inPlace == InPlaceCause::StickyFolder) {
        return "the folder " + folder + " is sticky and " + path +
               " is another user's, which no new file may replace";
    }
    return "the folder " + folder + " takes no new file";
}

// Why the output was refused, in the system's words or, for a missing folder, in tresk's.
std::string outputRefusalReason(OutputRefusal refusal, const OutputFile& output, const std::string& path, int error) {
    if (refusal == OutputRefusal::FolderMissing)
        return "the folder " + folderOf(path) + " does not exist";
    if (refusal == OutputRefusal::TooLargeToHold) {
        return inPlaceCause(output, path) + ", and at over " + std::to_string(kHeldOutputLimit >> 20) +
               " MiB it is too large to hold while it is written in place";
    }
    return refusal == OutputRefusal::CannotWrite ? systemReason(error) : std::string();
}

// Before converting into an output written in place: why, and that a failed run gives it back.
void printWritingInPlace(ConsoleChannel& console, const OutputFile& output, const std::string& path) {
    console.text("Writing ");
    console.foreignText(path);
    console.text(" in place, as ");
    console.foreignText(inPlaceCause(output, path));
    console.line(": what it holds now is written back if the run fails");
    // Seen before a long conversion, and before a Ctrl-C that stops it.
    console.flush();
}

// After a run that failed, for an output written in place: whether it got back what it held.
void printWrittenBack(ConsoleChannel& console, const OutputFile& output, const std::string& path) {
    if (output.inPlace == InPlaceCause::None) return;
    console.foreignText(path);
    if (output.writtenBack) {
        console.line(" holds again what it held before the run");
        return;
    }
    console.text(" could not be given back what it held before the run: ");
    console.foreignText(systemReason(output.writeBackError));
    console.line();
}

// "Error writing output file PATH: REASON", the reason where the system gave one.
void printFileError(ConsoleChannel& console, std::string_view opening, const std::string& path, int error) {
    console.text(opening);
    console.text(" ");
    console.foreignText(path);
    const std::string reason = systemReason(error);
    if (!reason.empty()) {
        console.text(": ");
        console.foreignText(reason);
    }
    console.line();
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
        case OutputRefusal::FolderMissing:
        case OutputRefusal::TooLargeToHold:
        case OutputRefusal::None:
            break;
    }
    return "Output file cannot be written: ";
}

// The list of warned records on standard output, written in large blocks, when one is asked for.
class ListStream {
public:
    ListStream(bool listing, const std::string& inputPath)
        : stream_(listing ? standardOutput() : nullptr), channel_(stream_), list_(channel_, inputPath) {
        if (!stream_) return;
        // A reader of the list that goes away (| head) is a failed write, told as such.
        ignoreBrokenPipe();
        // Given to standard output once, before its first write, and kept to the end of the
        // process: the C runtime flushes standard output on exit, and --each lists file after file.
        static char* buffer = nullptr;
        if (!buffer) {
            buffer = new char[kBufferSize];
            std::setvbuf(stream_, buffer, _IOFBF, kBufferSize);
        }
    }
    RecordList* records() { return stream_ ? &list_ : nullptr; }
    // True when every line reached standard output; else false, with the system's `error`.
    bool finish(int& error) {
        if (!stream_) return true;
        errno = 0;
        const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
        error = written ? 0 : errno;
        return written;
    }

private:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
    std::FILE* stream_;
    ConsoleChannel channel_;
    WarnedRecordList list_;
};

// Said where a command line looks like an attempt at several netlists: three words, a
// second netlist where the output belongs (as a shell pattern such as *.net makes them), or
// on Windows a pattern that the plain command line does not match, as the input.
void printSeveralNetlistsHint(ConsoleChannel& console) {
    console.line("To convert several netlists: tresk --each FILE...");
}

// True when `file`, a regular file not yet read, reads as a Protel netlist: its first line
// opens the Protel II layout, or a line among its first bytes is a block opener alone. Only
// the first bytes are read, so that a large file costs no more than a small one.
bool startsLikeProtelNetlist(std::FILE* file) {
    if (!isRegularFile(file)) return false;
    std::string start(std::size_t{1} << 16, '\0');
    start.resize(std::fread(&start[0], 1, start.size(), file));
    // UTF-16 text is looked at as the UTF-8 it holds, as a conversion reads it.
    MemorySource bytes(start);
    Utf16Decoder text(bytes);
    LineReader lines(text);
    std::string_view line;
    for (bool first = true; lines.next(line); first = false) {
        if ((first && line.rfind("PROTEL NETLIST 2.0", 0) == 0) || line == "[" || line == "(") return true;
    }
    return false;
}

// The same of the file at `path`, opened for it.
bool looksLikeProtelNetlist(const std::string& path) {
    InputRefusal refusal = InputRefusal::None;
    int error = 0;
    std::FILE* file = openInputFile(path, refusal, error);
    if (!file) return false;
    const bool netlist = startsLikeProtelNetlist(file);
    std::fclose(file);
    return netlist;
}

void printHelp(ConsoleChannel& console) {
    console.line("Usage: tresk [--list] INPUT [OUTPUT]");
    console.line("       tresk [--list] --each FILE...");
    console.line("Converts the Protel netlist INPUT into the PADS netlist OUTPUT (INPUT with .asc when omitted).");
    console.line("--each converts every FILE in turn, each into FILE with .asc, as if it were named alone.");
    console.line("INPUT or OUTPUT \"-\" is standard input or output.");
    console.line("--list also writes every record a warning counts on standard output, one a line:");
    console.line("  INPUT:LINE: KIND: \"TEXT\"");
    console.line("The manual: man tresk where tresk is installed, man -l man/tresk.1 in a build folder,");
    console.line("README.txt beside tresk.exe.");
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

void printWarnings(ConsoleChannel& console, const PadsReaderLimits& limits, const ConversionResult& result) {
    for (const Warning& warning : toldWarnings(limits, result)) printWarning(console, warning);
}

// In place of the totals, for an input without a block: what it seems to be instead.
void printNothingConverted(ConsoleChannel& console, const std::string& inputPath, const ConversionResult& result) {
    console.text("Nothing converted: no component or net block in ");
    console.foreignText(inputPath);
    console.text(" (");
    printNoBlockCause(console, result);
    console.line(")");
}

// The status a run ends with: what its outcome means, once its output was written.
ExitStatus statusOf(const ConversionResult& result, bool outputWritten) {
    if (!outputWritten) return ExitStatus::FileFailure;
    switch (result.outcome) {
        case ConversionOutcome::Converted:
            // A netlist without a part is no conversion: a script that checks the status
            // must not go on with it.
            return result.noBlock == NoBlockCause::None ? ExitStatus::Converted : ExitStatus::NothingConverted;
        case ConversionOutcome::MalformedComponent:
        case ConversionOutcome::MalformedNet:
            return ExitStatus::MalformedBlock;
        case ConversionOutcome::OutOfMemory:
        case ConversionOutcome::ReadFailed:
        case ConversionOutcome::WriteFailed:
            break;
    }
    return ExitStatus::FileFailure;
}

// The block's fields one to a line, then the offending line with no line end after it.
void printMalformedBlock(ConsoleChannel& console, const ConversionResult& result) {
    for (std::size_t i = 0; i + 1 < result.report.size(); ++i) {
        console.foreignText(result.report[i]);
        console.line();
    }
    if (!result.report.empty()) console.foreignText(result.report.back());
}

// After the report, on a line of its own: what is wrong with the block, which its lines do
// not say (a 7-line block shows the next block's "[" as its offending line).
void printMalformedCause(ConsoleChannel& console, const ConversionResult& result) {
    if (result.cause == MalformedCause::None) return;
    console.line();
    switch (result.cause) {
        case MalformedCause::EndsInsideBlock:
            console.line("The file ends inside the block");
            return;
        case MalformedCause::ComponentEndsEarly:
            console.text("The component block ends after ");
            console.number(result.causeLines);
            console.line(" lines: a component block has 8, from [ to ]");
            return;
        case MalformedCause::NoCloseOnEighthLine:
            console.line(
                "The eighth line of the component block is not its ]: a component block has 8 lines, from [ to ]");
            return;
        case MalformedCause::OpenerForKeyword:
            console.text("A line that begins with ");
            console.text(result.report.empty() || result.report.back().empty() ? "["
                                                                               : result.report.back().substr(0, 1));
            console.line(" where a keyword belongs: the component block has no ]");
            return;
        case MalformedCause::NodeWithoutDash:
            console.line("A node line without \"-\": a node is a designator, \"-\" and a pin, such as U1-14");
            return;
        case MalformedCause::EmptyNodeLine:
            console.line("An empty line where a node or the ) belongs");
            return;
        case MalformedCause::None:
            return;
    }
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

ExitStatus reportOutcome(ConsoleChannel& console, const ConversionResult& result, bool outputWritten,
                         const ConversionTotals& totals, const PadsReaderLimits& limits, const RunFiles& files) {
    printWarnings(console, limits, result);
    const ExitStatus status = statusOf(result, outputWritten);
    // Without its output the run has failed, whatever the input held.
    if (!outputWritten || result.outcome == ConversionOutcome::WriteFailed) {
        printFileError(console, "Error writing output file", files.outputPath, files.writeError);
        return status;
    }
    switch (result.outcome) {
        case ConversionOutcome::Converted:
            if (status == ExitStatus::NothingConverted) {
                printNothingConverted(console, files.inputPath, result);
            } else {
                printTotals(console, totals);
            }
            return status;
        case ConversionOutcome::MalformedComponent:
        case ConversionOutcome::MalformedNet:
            console.text(result.outcome == ConversionOutcome::MalformedComponent ? "Malformed component block at line "
                                                                                 : "Malformed net block at line ");
            console.number(result.line);
            console.line(":");
            printMalformedBlock(console, result);
            printMalformedCause(console, result);
            return status;
        case ConversionOutcome::OutOfMemory:
            console.text("Out of memory at line ");
            console.number(result.line);
            console.line();
            return status;
        case ConversionOutcome::ReadFailed:
        case ConversionOutcome::WriteFailed:
            break;
    }
    printFileError(console, "Error reading input file", files.inputPath, files.readError);
    return status;
}

void convertNetlist(const std::string& inputPath, ByteSource& source, std::uint64_t inputBytes, ByteSink& sink,
                    Conversion& conversion, RecordList* list) {
    // A small input is read, and its output collected, in blocks in proportion to its size.
    AsciiNetlistWriter writer(sink, AsciiNetlistWriter::bufferSizeFor(inputBytes));
    // UTF-16 text is read as the UTF-8 it holds; the lines and everything after them are those
    // of that UTF-8.
    Utf16Decoder text(source);
    text.listRecords(list, static_cast<int>(WarningKind::Undecodable));
    LineReader lines(text, LineReader::blockSizeFor(inputBytes));
    conversion.limits.expectInput(inputBytes);
    conversion.limits.listRecords(list);
    writer.writeHeader(remarkPath(inputPath));
    NetlistReader reader(lines, writer, conversion.totals, conversion.limits);
    reader.listRecords(list);
    conversion.result = reader.convert();
    conversion.result.losses.undecodable.count = text.undecodable();
    conversion.result.losses.undecodable.firstLine = text.firstUndecodableLine();
    // What is known only at the end comes after every record met on the way.
    conversion.limits.listEnd();
    if (conversion.result.outcome == ConversionOutcome::Converted) writer.writeEnd();
    conversion.written = writer.flush();
}

ExitStatus refuseCommandLine(ConsoleChannel& console, std::string_view cause, std::string_view named, int argc) {
    return cause.empty() ? usageFailure(console, argc) : refused(console, cause, named, argc);
}

ExitStatus runTresk(int argc, const char* const* argv, ConsoleChannel& console) {
    printBanner(console);
    // The banner shows at once, also when the input is slow to come (a pipe, say).
    console.flush();
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        printHelp(console);
        return ExitStatus::Converted;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        console.line("tresk " TRESK_VERSION);
        return ExitStatus::Converted;
    }
    // --list may stand anywhere; the paths are the other words, in their order.
    std::vector<const char*> paths;
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == kListOption && !listing) {
            listing = true;
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 1 && paths.size() != 2) {
        if (paths.size() >= 3) printSeveralNetlistsHint(console);
        return usageFailure(console, argc);
    }
    for (const char* word : paths) {
        if (isOption(word)) return refused(console, "Unknown option: ", word, argc);
    }
    // "tresk *.net" in a Command Prompt, which leaves the pattern to the program: a name that
    // no file has, and that names the netlists --each would convert.
    const std::vector<std::string> matched = filesNamedBy(paths[0]);
    if (!matched.empty() && matched != std::vector<std::string>{paths[0]}) printSeveralNetlistsHint(console);
    return convertFile(console, paths, listing, argc);
}

ExitStatus convertFile(ConsoleChannel& console, const std::vector<const char*>& paths, bool listing, int argc) {
    // The input first: a command line that cannot convert must leave every file as it was.
    RunFiles files;
    files.inputPath = paths[0];
    const bool inputIsStandard = files.inputPath == kStandardStream;
    InputRefusal inputRefusal = InputRefusal::None;
    int openError = 0;
    std::FILE* input = inputIsStandard ? standardInput() : openInputFile(files.inputPath, inputRefusal, openError);
    if (!input) {
        return refused(console, inputRefusalCause(inputRefusal), files.inputPath, argc,
                       inputRefusal == InputRefusal::CannotRead ? systemReason(openError) : std::string());
    }

    // A pipe or a device has no folder to put an output beside: it goes to standard output.
    const bool outputIsStandard = paths.size() == 2
                                      ? std::string_view(paths[1]) == kStandardStream
                                      : inputIsStandard || !isRegularFile(input) || isStreamName(files.inputPath);
    files.outputPath = paths.size() == 2 ? std::string(paths[1])
                       : outputIsStandard ? std::string(kStandardStream)
                                          : deriveOutputName(files.inputPath);
    // By its name "-", or by any other that leads there: /dev/stdout, or the file that
    // standard output was sent to.
    if (listing && (outputIsStandard || namesStandardOutput(files.outputPath))) {
        std::fclose(input);
        console.line("The list goes to standard output, and the output would go there too: name an output file");
        return usageFailure(console, argc);
    }
    OutputRefusal outputRefusal = OutputRefusal::None;
    OutputFile output;
    if (outputIsStandard) {
        output.stream = standardOutput();
    } else if (!inputIsStandard && namesSameFile(files.inputPath, files.outputPath)) {
        outputRefusal = OutputRefusal::IsInput;
    } else {
        openOutputFile(files.outputPath, input, output, outputRefusal, openError);
    }
    if (!output.stream) {
        // Two netlists, as *.net makes them; not the names swapped, whose input is a PADS netlist.
        const bool twoNetlists = outputRefusal == OutputRefusal::HoldsNoPadsNetlist && paths.size() == 2 &&
                                 startsLikeProtelNetlist(input) && looksLikeProtelNetlist(files.outputPath);
        std::fclose(input);
        if (twoNetlists) printSeveralNetlistsHint(console);
        return refused(console, outputRefusalCause(outputRefusal), files.outputPath, argc,
                       outputRefusalReason(outputRefusal, output, files.outputPath, openError));
    }
    if (output.inPlace != InPlaceCause::None) printWritingInPlace(console, output, files.outputPath);

    Conversion conversion;
    ListStream list(listing, files.inputPath);
    {
        FileSink sink(output.stream, output.inPlace != InPlaceCause::None);
        if (!output.newPath.empty()) sink.storeAsWritten();
        FileSource source(input);
        convertNetlist(files.inputPath, source, regularFileSize(input), sink, conversion, list.records());
        files.readError = source.error();
        files.writeError = sink.error();
    }
    std::fclose(input);
    int closeError = 0;
    bool written = closeOutputFile(output, closeError) && conversion.written;
    if (files.writeError == 0) files.writeError = closeError;
    // A list asked for and not delivered is a failed run: the output does not replace the old.
    int listError = 0;
    if (!list.finish(listError)) {
        discardOutputFile(output);
        printWarnings(console, conversion.limits, conversion.result);
        console.text("Error writing the list on standard output: ");
        console.line(systemReason(listError));
        printWrittenBack(console, output, files.outputPath);
        return ExitStatus::FileFailure;
    }

    // The output takes the old one's place only when the run ends as one that keeps it.
    const ExitStatus status = statusOf(conversion.result, written);
    const bool kept = status == ExitStatus::Converted || status == ExitStatus::MalformedBlock;
    if (kept) {
        if (!keepOutputFile(output, files.writeError)) written = false;
    } else {
        discardOutputFile(output);
    }
    const ExitStatus reported =
        reportOutcome(console, conversion.result, written, conversion.totals, conversion.limits, files);
    if (!kept) printWrittenBack(console, output, files.outputPath);
    return reported;
}

}  // namespace tresk
