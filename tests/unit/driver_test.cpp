// Driver pieces: made output names, console bytes, outcomes and their exit statuses.
#include "app/driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/console_channel.h"
#include "app/platform.h"
#include "app/warnings.h"
#include "tests/scratch_file.h"
#include "netlist/base/misread_tally.h"

namespace tresk {
namespace {

TEST(DeriveOutputName, ReplacesOnlyAnExtensionOfTheLastComponent) {
    struct Case {
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"board.net", "board.asc"},
        {"board", "board.asc"},
        {"rev.2.net", "rev.2.asc"},
        {"board.asc", "board.asc"},
        {"../proj/board", "../proj/board.asc"},
        {"dir.v2/board", "dir.v2/board.asc"},
        {"./board.NET", "./board.asc"},
        {".hidden", ".hidden.asc"},
        {"proj/.hidden", "proj/.hidden.asc"},
        {"/abs/path/x.y.z", "/abs/path/x.y.asc"},
        {"a-very-long-project-name/with-a-long-folder/and-a-long-netlist-name.net",
         "a-very-long-project-name/with-a-long-folder/and-a-long-netlist-name.asc"},
    };
    for (const Case& c : cases) EXPECT_EQ(deriveOutputName(c.input), c.output) << c.input;
}

#ifdef _WIN32
TEST(DeriveOutputName, OnWindowsBackslashAndColonEndAComponentToo) {
    EXPECT_EQ(deriveOutputName("proj.v2\\board"), "proj.v2\\board.asc");
    EXPECT_EQ(deriveOutputName("..\\proj\\board"), "..\\proj\\board.asc");
    EXPECT_EQ(deriveOutputName("C:board"), "C:board.asc");
    EXPECT_EQ(deriveOutputName("C:.hidden"), "C:.hidden.asc");
    EXPECT_EQ(deriveOutputName("C:\\pcb\\board.net"), "C:\\pcb\\board.asc");
}
#endif

// A console channel over a temporary file, read back whole.
class ConsoleCapture {
public:
    ConsoleCapture() : file_(scratchFile()), console(file_) {}
    ~ConsoleCapture() { std::fclose(file_); }
    std::string bytes() {
        std::fflush(file_);
        std::rewind(file_);
        std::string result;
        for (int c; (c = std::fgetc(file_)) != EOF;) result += static_cast<char>(c);
        return result;
    }

private:
    std::FILE* file_;

public:
    ConsoleChannel console;
};

TEST(ConsoleChannel, WritesTextNumbersAndCrLf) {
    ConsoleCapture capture;
    capture.console.text("a\tb ");
    capture.console.number(-1);
    capture.console.line();
    capture.console.line("x");
    capture.console.number(9000000000);
    EXPECT_EQ(capture.bytes(), "a\tb -1\r\nx\r\n9000000000");
}

// Bytes of the input must not steer the terminal: an ESC [2K ESC [1G in a designator would
// erase the warning that shows it.
TEST(ConsoleChannel, ShowsControlBytesOfForeignTextEscaped) {
    ConsoleCapture capture;
    capture.console.foreignText("U\x1b[2K\x1b[1G1\tx\r\n\x7f\x01\xd0\x9f");
    EXPECT_EQ(capture.bytes(), "U\\x1B[2K\\x1B[1G1\tx\\x0D\\x0A\\x7F\\x01\xd0\x9f");
    EXPECT_FALSE(capture.console.atLineStart());
}

// The console is UTF-8 text: each character of the input shown whole, and each byte that is
// no part of one as \xHH (a comment saved in code page 1252 reached a UTF-8 terminal as 100,
// a replacement character and F: which byte it was, the user could not see).
TEST(ConsoleChannel, ShowsCharactersWholeAndOtherBytesEscaped) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"one byte", "A~", "A~"},
        {"two bytes: the lowest and the highest", "\xc2\xa0\xdf\xbf", "\xc2\xa0\xdf\xbf"},
        {"two bytes: a µ of UTF-8", "100\xc2\xb5" "F", "100\xc2\xb5" "F"},
        {"three bytes: the lowest and the highest", "\xe0\xa0\x80\xef\xbf\xbf", "\xe0\xa0\x80\xef\xbf\xbf"},
        {"three bytes: Chinese", "\xe7\x94\xb5\xe9\x98\xbb", "\xe7\x94\xb5\xe9\x98\xbb"},
        {"three bytes: just below and above the surrogates", "\xed\x9f\xbf\xee\x80\x80",
         "\xed\x9f\xbf\xee\x80\x80"},
        {"four bytes: the lowest and the highest", "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
         "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
        {"a byte of code page 1252", "100\xb5" "F", "100\\xB5F"},
        {"a lone continuation byte", "\x80", "\\x80"},
        {"overlong two bytes: lead C0 and C1", "\xc0\xaf\xc1\xbf", "\\xC0\\xAF\\xC1\\xBF"},
        {"overlong three bytes", "\xe0\x9f\xbf", "\\xE0\\x9F\\xBF"},
        {"overlong four bytes", "\xf0\x8f\xbf\xbf", "\\xF0\\x8F\\xBF\\xBF"},
        {"a surrogate, high and low", "\xed\xa0\x80\xed\xbf\xbf", "\\xED\\xA0\\x80\\xED\\xBF\\xBF"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"lead bytes F5 to FF", "\xf5\x80\x80\x80\xff", "\\xF5\\x80\\x80\\x80\\xFF"},
        {"a character cut short by the end of the text", "x\xe2\x82", "x\\xE2\\x82"},
        {"four bytes cut short by the end of the text", "\xf0\x9f\x98", "\\xF0\\x9F\\x98"},
        {"a character cut short by the next one", "\xe2\x82\xd0\x9f", "\\xE2\\x82\xd0\x9f"},
        // The fourth byte of four must continue the character as the third must.
        {"four bytes cut short by the next one at the last byte", "\xf0\x9f\x98" "A\xf0\x9f\x98\xf0\x9f\x98\x80",
         "\\xF0\\x9F\\x98" "A\\xF0\\x9F\\x98\xf0\x9f\x98\x80"},
        {"a character cut short by ASCII", "\xd0" "A", "\\xD0A"},
        // Some terminals act on U+0080-U+009F as on ESC sequences: U+009B is the CSI of ESC [.
        {"control characters U+0080 to U+009F", "\xc2\x80\xc2\x9b" "2J\xc2\x9f",
         "\\xC2\\x80\\xC2\\x9B" "2J\\xC2\\x9F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleCapture capture;
        capture.console.foreignText(c.text);
        EXPECT_EQ(capture.bytes(), c.shown);
    }
}

// A warning's text cut at 60 bytes shows no character cut in two, as \xHH of its first bytes.
TEST(ConsoleChannel, AWarningCutAtSixtyBytesShowsWholeCharacters) {
    const std::string a59(59, 'a');
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"a letter across the cut", a59 + "\xc2\xb5" "F", a59},
        {"a letter across the cut, after a byte of no character", "\xb5" + a59.substr(1) + "\xd0\x9f\xd0\xbb",
         "\\xB5" + a59.substr(1)},
        {"bytes of no character across the cut", a59 + "\xe0\x80\x80", a59 + "\\xE0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MisreadTally tally;
        tallyRecord(tally, c.text, 7);
        ConsoleCapture capture;
        printWarning(capture.console, {WarningKind::OpenerLines, tally.count, tally.firstLine, tally.firstText,
                                       tally.textCut});
        const std::string ending = "; first at line 7: \"" + c.shown + "...\"\r\n";
        const std::string console = capture.bytes();
        EXPECT_EQ(console.substr(console.size() - std::min(console.size(), ending.size())), ending);
    }
}

// A console made for tresk alone (count 1) waits; one shared with a command prompt, a shell or
// a batch file (2 or more), and no console at all (0), do not.
TEST(ConsoleChannel, WaitsBeforeClosingOnlyAWindowMadeForTresk) {
    EXPECT_FALSE(waitsBeforeClosing(0));
    EXPECT_TRUE(waitsBeforeClosing(1));
    EXPECT_FALSE(waitsBeforeClosing(2));
    EXPECT_FALSE(waitsBeforeClosing(5));
}

TEST(ConsoleChannel, ThePromptGoesOnALineOfItsOwn) {
    for (const bool lastEndsLine : {true, false}) {
        ConsoleCapture capture;
        capture.console.line("Usage: Tresk Inputfile [Outputfile]");
        capture.console.line();
        if (lastEndsLine) {
            capture.console.line("done");
        } else {
            capture.console.number(3);  // a usage failure's word count has no line end
        }
        promptBeforeClosing(capture.console);
        EXPECT_EQ(capture.bytes(), "Usage: Tresk Inputfile [Outputfile]\r\n\r\n" +
                                       std::string(lastEndsLine ? "done\r\n" : "3\r\n") +
                                       "Press Enter to close this window.\r\n");
    }
}

TEST(ConsoleChannel, WithoutADeviceDropsEverything) {
    ConsoleChannel console(nullptr);
    console.line("lost");
    console.number(3);
}

// A result that names a line: a malformed block's opening line, or where memory ran out.
ConversionResult atLine(ConversionResult result, std::int64_t line) {
    result.line = line;
    return result;
}

// A full read of an input without a block, for its cause and lines.
ConversionResult noBlock(NoBlockCause cause, std::int64_t lines) {
    ConversionResult result;
    result.noBlock = cause;
    result.linesRead = lines;
    return result;
}

// A file failure names the file and, in the system's words, why: the code is the platform's
// own (an errno, or a Windows error code), so the words are what systemReason says of it.
TEST(ReportOutcome, EachOutcomeHasItsMessageAndStatus) {
    struct Case {
        const char* what;
        ConversionResult result;
        bool written;
        std::string console;
        ExitStatus status;
    };
    RunFiles files;
    files.inputPath = "board.net";
    files.outputPath = "board.asc";
    files.readError = 5;
    files.writeError = 28;
    const std::string readReason = systemReason(files.readError);
    const std::string writeReason = systemReason(files.writeError);
    const ConversionTotals totals{2, 3, 12};
    const Case cases[] = {
        {"converted",
         {ConversionOutcome::Converted, {}},
         true,
         "\r\n2 components, 3 nets and 12 nodes had been generated.\r\n",
         ExitStatus::Converted},
        {"malformed component", atLine({ConversionOutcome::MalformedComponent, {"R1", "0805", "10K", "["}}, 17), true,
         "Malformed component block at line 17:\r\nR1\r\n0805\r\n10K\r\n[", ExitStatus::MalformedBlock},
        {"malformed net", atLine({ConversionOutcome::MalformedNet, {"GND", ""}}, 3), true,
         "Malformed net block at line 3:\r\nGND\r\n", ExitStatus::MalformedBlock},
        {"a malformed block's texts steer no terminal",
         atLine({ConversionOutcome::MalformedNet, {"G\x1b[2KND", "\x1b[1Gx"}}, 3), true,
         "Malformed net block at line 3:\r\nG\\x1B[2KND\r\n\\x1B[1Gx", ExitStatus::MalformedBlock},
        {"out of memory", atLine({ConversionOutcome::OutOfMemory, {}}, 4), true, "Out of memory at line 4\r\n",
         ExitStatus::FileFailure},
        {"read failed",
         {ConversionOutcome::ReadFailed, {}},
         true,
         "Error reading input file board.net: " + readReason + "\r\n",
         ExitStatus::FileFailure},
        {"write failed",
         {ConversionOutcome::WriteFailed, {}},
         false,
         "Error writing output file board.asc: " + writeReason + "\r\n",
         ExitStatus::FileFailure},
        {"close failed after a full conversion",
         {ConversionOutcome::Converted, {}},
         false,
         "Error writing output file board.asc: " + writeReason + "\r\n",
         ExitStatus::FileFailure},
        {"close failed after a malformed block",
         {ConversionOutcome::MalformedNet, {"GND", ""}},
         false,
         "Error writing output file board.asc: " + writeReason + "\r\n",
         ExitStatus::FileFailure},
        {"nothing converted: an empty file", noBlock(NoBlockCause::EmptyFile, 0), true,
         "Nothing converted: no component or net block in board.net (the file is empty)\r\n",
         ExitStatus::NothingConverted},
        {"nothing converted: a PADS netlist", noBlock(NoBlockCause::PadsNetlist, 6), true,
         "Nothing converted: no component or net block in board.net (it is a PADS netlist, not a Protel one)\r\n",
         ExitStatus::NothingConverted},
        {"nothing converted: NUL bytes", noBlock(NoBlockCause::NulBytes, 3), true,
         "Nothing converted: no component or net block in board.net (it holds NUL bytes, as a binary or compressed file "
         "does)\r\n",
         ExitStatus::NothingConverted},
        {"nothing converted: CR line ends", noBlock(NoBlockCause::CrLineEnds, 1), true,
         "Nothing converted: no component or net block in board.net (its lines end in CR alone)\r\n",
         ExitStatus::NothingConverted},
        {"nothing converted: no opener", noBlock(NoBlockCause::NoOpener, 12), true,
         "Nothing converted: no component or net block in board.net (none of its 12 line(s) begins a block)\r\n",
         ExitStatus::NothingConverted},
        // The output that could not be written is the greater failure.
        {"nothing converted, and the output not written", noBlock(NoBlockCause::EmptyFile, 0), false,
         "Error writing output file board.asc: " + writeReason + "\r\n", ExitStatus::FileFailure},
    };
    for (const Case& c : cases) {
        ConsoleCapture capture;
        EXPECT_EQ(reportOutcome(capture.console, c.result, c.written, totals, PadsReaderLimits(), files), c.status)
            << c.what;
        EXPECT_EQ(capture.bytes(), c.console) << c.what;
    }
}

// A failure with no system error to tell (the page's reads) names the file alone; a path
// shows its control bytes spelled out, as everywhere on the console.
TEST(ReportOutcome, AFileFailureWithoutAReasonNamesTheFile) {
    RunFiles files;
    files.inputPath = "in\x1b[2J.net";
    files.outputPath = "-";
    const ConversionTotals totals;
    ConsoleCapture reading;
    reportOutcome(reading.console, {ConversionOutcome::ReadFailed, {}}, true, totals, PadsReaderLimits(), files);
    EXPECT_EQ(reading.bytes(), "Error reading input file in\\x1B[2J.net\r\n");
    ConsoleCapture writing;
    reportOutcome(writing.console, {ConversionOutcome::WriteFailed, {}}, false, totals, PadsReaderLimits(), files);
    EXPECT_EQ(writing.bytes(), "Error writing output file -\r\n");
}

// The system's words stand inside a message: no line end, no closing period.
TEST(SystemReason, IsTheSystemsWordsWithoutTheirEnd) {
    EXPECT_EQ(systemReason(0), "");
    for (const int code : {2, 5, 13, 28, 112}) {
        const std::string reason = systemReason(code);
        SCOPED_TRACE(reason);
        ASSERT_FALSE(reason.empty());
        EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos);
        EXPECT_NE(reason.back(), '.');
        EXPECT_NE(reason.back(), ' ');
    }
#ifndef _WIN32
    EXPECT_EQ(systemReason(ENOSPC), "No space left on device");
    EXPECT_EQ(systemReason(EACCES), "Permission denied");
#endif
}

// Warnings come first, whatever follows them, in the order of their kinds.
TEST(ReportOutcome, WarningsComeFirstOneLineForEachKind) {
    PadsReaderLimits limits;
    limits.checkNode("-1", 0, 9);
    limits.checkNode("A B-1", 3, 10);
    limits.checkNode("A B-2", 3, 11);
    limits.checkNetName("", 5);
    limits.checkNetName("12" + std::string(61, ' ') + "V", 6);
    limits.checkPart("", 2, "a@b", 4);
    limits.checkPart("CAN BUS", 12, "x", 14);
    const std::string warnings =
        "Warning: space or TAB in 1 designator(s), which PADS reads as a separator; first at line 12: \"CAN BUS\"\r\n"
        "Warning: empty designator in 1 component(s), so PADS finds no part; first at line 2\r\n"
        "Warning: \"@\" in 1 comment(s), which PADS reads as the start of the footprint; first at line 4: \"a@b\"\r\n"
        "Warning: space or TAB in 1 net name(s), which PADS reads as a separator; first at line 6: \"12" +
        std::string(58, ' ') +
        "...\"\r\n"
        "Warning: empty name in 1 net(s); first at line 5\r\n"
        "Warning: space or TAB in 2 node(s), which PADS reads as a separator; first at line 10: \"A B-1\"\r\n"
        "Warning: no designator or no pin in 1 node(s); first at line 9: \"-1\"\r\n";
    const ConversionTotals totals{2, 2, 3};
    struct Case {
        ConversionResult result;
        bool written;
        std::string after;
    };
    const Case cases[] = {
        {{ConversionOutcome::Converted, {}}, true, "\r\n2 components, 2 nets and 3 nodes had been generated.\r\n"},
        {atLine({ConversionOutcome::MalformedNet, {"GND", "x"}}, 8), true,
         "Malformed net block at line 8:\r\nGND\r\nx"},
        {{ConversionOutcome::Converted, {}}, false, "Error writing output file x.asc\r\n"},
        {{ConversionOutcome::ReadFailed, {}}, true, "Error reading input file x.net\r\n"},
        {noBlock(NoBlockCause::NoOpener, 2), true,
         "Nothing converted: no component or net block in x.net (none of its 2 line(s) begins a block)\r\n"},
    };
    RunFiles files;
    files.inputPath = "x.net";
    files.outputPath = "x.asc";
    for (const Case& c : cases) {
        ConsoleCapture capture;
        reportOutcome(capture.console, c.result, c.written, totals, limits, files);
        EXPECT_EQ(capture.bytes(), warnings + c.after);
    }
}

// A count covers the input up to the line where a run stopped part-way, on every outcome that
// stops one (a read failure's counts were once told as if of the whole board); a run that read
// to its end, or one that stopped at a malformed block, whose report names its line, counts as
// it read. A warning that is no count (a Ctrl-Z's line) takes no "up to".
TEST(ToldWarnings, ACountSaysWhereARunThatStoppedPartWayStopped) {
    PadsReaderLimits limits;
    limits.checkPart("", 2, "a@b", 4);
    struct Case {
        ConversionOutcome outcome;
        std::int64_t upToLine;  // of the count; 0 for none
    };
    const Case cases[] = {
        {ConversionOutcome::ReadFailed, 20},   {ConversionOutcome::WriteFailed, 20},
        {ConversionOutcome::OutOfMemory, 20},  {ConversionOutcome::Converted, 0},
        {ConversionOutcome::MalformedNet, 0},  {ConversionOutcome::MalformedComponent, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        ConversionResult result = atLine({c.outcome, {}}, 20);
        result.losses.ctrlZLine = 7;
        const std::vector<Warning> told = toldWarnings(limits, result);
        ASSERT_EQ(told.size(), 3u);
        EXPECT_EQ(told[0].kind, static_cast<WarningKind>(Misread::EmptyDesignator));
        EXPECT_EQ(told[0].upToLine, c.upToLine);
        EXPECT_EQ(told[1].kind, static_cast<WarningKind>(Misread::AtInComment));
        EXPECT_EQ(told[1].upToLine, c.upToLine);
        EXPECT_EQ(told[2].kind, WarningKind::CtrlZ);
        EXPECT_EQ(told[2].upToLine, 0);
    }
}

// The console tells the warnings in the order of the program's table, which the README's
// tables hold row for row (scripts/check-docs): the UTF-16 warning was once told before those
// of NUL lines and a Ctrl-Z, against that order. A UTF-16 input that loses in every way.
TEST(ReportOutcome, WarningsComeInTheOrderOfTheTable) {
    using namespace std::string_literals;
    std::string input = "\xff\xfe";
    for (char c : "a\0b\n[ \n[\nCAN BUS\nX\nY\n\n\n\n]\n"s) input += {c, '\0'};
    input += "\x00\xd8\n\0\x1a\0x\0\n\0"s;  // a lone surrogate, then a Ctrl-Z with more after it
    MemorySource source(input);
    StringSink sink;
    Conversion conversion;
    convertNetlist("x.net", source, input.size(), sink, conversion);
    std::vector<WarningKind> kinds;
    for (const Warning& warning : warningsOf(conversion.limits, conversion.result.losses))
        kinds.push_back(warning.kind);
    EXPECT_EQ(kinds,
              (std::vector<WarningKind>{static_cast<WarningKind>(Misread::SpaceInDesignator), WarningKind::NulLines,
                                        WarningKind::CtrlZ, WarningKind::Undecodable, WarningKind::OpenerLines}));

    // Each warning's line, where reportOutcome tells it among the others.
    ConsoleCapture run;
    RunFiles files;
    files.inputPath = "x.net";
    reportOutcome(run.console, conversion.result, true, conversion.totals, conversion.limits, files);
    std::size_t previous = 0;
    for (const Warning& warning : warningsOf(conversion.limits, conversion.result.losses)) {
        ConsoleCapture alone;
        printWarning(alone.console, warning);
        const std::size_t at = run.bytes().find(alone.bytes());
        EXPECT_NE(at, std::string::npos) << alone.bytes();
        EXPECT_GE(at, previous) << alone.bytes();
        previous = at;
    }
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// One conversion from memory, as the page runs it: the bytes the command line writes for a
// file of that name, and what it came to.
TEST(ConvertNetlist, FromMemoryGivesTheCommandLinesOutput) {
    const std::string example = fileBytes(std::filesystem::path(TRESK_EXAMPLES) / "board.net");
    struct Case {
        const char* what;
        std::string name;
        std::string input;
        std::string output;
        ConversionOutcome outcome;
        std::int64_t undecodable = 0, firstUndecodableLine = 0;
    };
    // The page hands over a file's bytes as they are: UTF-16 is decoded there too.
    std::string exampleUtf16 = "\xfe\xff";
    for (char c : example) exampleUtf16 += {'\0', c};
    const std::string header =
        "!PADS-POWERPCB-V2005.0-MILS-250L-CP936! NETLIST FILE FROM PADS LOGIC V2005.0\r\n*REMARK* ";
    const Case cases[] = {
        {"the example", "board.net", example, fileBytes(std::filesystem::path(TRESK_EXAMPLES) / "board.asc"),
         ConversionOutcome::Converted},
        {"a malformed block: what came before it, no end marker", "x.net", "[\nU1\nDIP8\nNE555\n\n\n\n]\n(\nGND\nU1\n",
         header + "x.net\r\n\r\n*PART*       ITEMS\r\nU1\tNE555@DIP8\r\n\r\n*NET*\r\n*SIGNAL* GND\r\n",
         ConversionOutcome::MalformedNet},
        {"the example in UTF-16", "board.net", exampleUtf16,
         fileBytes(std::filesystem::path(TRESK_EXAMPLES) / "board.asc"), ConversionOutcome::Converted},
        {"UTF-16 that cannot all be decoded: its losses told", "x.net", std::string("\xff\xfe\n\0\0\xd8", 6),
         header + "x.net\r\n\r\n*PART*       ITEMS\r\n\r\n*END*     OF ASCII OUTPUT FILE\r\n",
         ConversionOutcome::Converted, 1, 2},
        {"a control byte in the name", "a\x1b.net", "",
         header + "a?.net\r\n\r\n*PART*       ITEMS\r\n\r\n*END*     OF ASCII OUTPUT FILE\r\n",
         ConversionOutcome::Converted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySource source(c.input);
        StringSink sink;
        Conversion conversion;
        convertNetlist(c.name, source, c.input.size(), sink, conversion);
        EXPECT_EQ(sink.bytes, c.output);
        EXPECT_EQ(conversion.result.outcome, c.outcome);
        EXPECT_EQ(conversion.result.losses.undecodable.count, c.undecodable);
        EXPECT_EQ(conversion.result.losses.undecodable.firstLine, c.firstUndecodableLine);
        EXPECT_TRUE(conversion.written);
    }
}

// The page's list marks, in each record's text, the bytes its warning is about, with kMarkStart
// before and kMarkEnd after each run of them; without the marks it is the command line's list. A node line
// of the Protel II layout is marked only in its node, not in its pin words.
TEST(WarnedRecordList, MarksTheBytesEachWarningIsAbout) {
    struct Case {
        const char* what;
        std::string input;
        std::string marked;  // the records of the list, their kinds and texts, each mark between { and }
    };
    const auto part = [](const std::string& designator, const std::string& comment = "1K") {
        return "[\n" + designator + "\n0805\n" + comment + "\n\n\n\n]\n";
    };
    const Case cases[] = {
        {"a space and a TAB in a designator", part("CAN BUS\tX"),
         "space or TAB in a designator: \"CAN{ }BUS{\t}X\""},
        {"spaces side by side: one run", part("A  B"), "space or TAB in a designator: \"A{  }B\""},
        {"an @ in a comment", part("R1", "10K@1%"), "\"@\" in a comment: \"10K{@}1%\""},
        {"a leading * and a later one", part("*R*2"), "\"*\" at the start of a designator: \"{*}R*2\""},
        {"an @ and a - in a designator", part("R@3-4"),
         "\"@\" in a designator: \"R{@}3-4\"|\"-\" in a designator: \"R@3{-}4\""},
        {"bytes beyond ASCII, a character and an invalid byte", part("R7", "100\xc2\xb5" "F \xff"),
         "characters beyond ASCII in a record: \"100{\xc2\xb5}" "F {\\xFF}\""},
        {"a space in a net name, and a control byte escaped beside it", "(\n12 \x1bV\nR5-1\n)\n",
         "space or TAB in a net name: \"12{ }\\x1BV\"|part declared by no component in a node: \"R5-1\""},
        {"a space, a . and a * in nodes", "(\nN1\nR5 X-3\n*R2-1\nR5-1.2\n)\n",
         "space or TAB in a node: \"R5{ }X-3\"|\"*\" at the start of a node: \"{*}R2-1\"|"
         "\".\" in a node: \"R5-1{.}2\"|part declared by no component in a node: \"*R2-1\"|"
         "part declared by no component in a node: \"R5-1.2\""},
        {"a Protel II node line: only its node", "PROTEL NETLIST 2.0\n(\nN1\n \t*R.1-1 10K.1 \xc2\xb5\n)\n",
         "\"*\" at the start of a node: \" \t{*}R.1-1 10K.1 \xc2\xb5\"|"
         "\".\" in a node: \" \t*R{.}1-1 10K.1 \xc2\xb5\"|"
         "part declared by no component in a node: \" \t*R.1-1 10K.1 \xc2\xb5\""},
        {"a text cut after 60 bytes, the mark in it", part(std::string(58, 'x') + " y" + std::string(10, 'z')),
         "space or TAB in a designator: \"" + std::string(58, 'x') + "{ }y...\""},
        {"kinds about the whole name mark nothing", part("R5") + part("R5") + "(\nn\nQ9-1\n)\n(\nN\nR5-1\n)\n",
         "designator used before in a component: \"R5\"|net name that differs from an earlier one only in case: "
         "\"N\"|part declared by no component in a node: \"Q9-1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string lists[2];
        for (bool marked : {false, true}) {
            ConsoleCapture capture;
            WarnedRecordList list(capture.console, "x.net", marked);
            MemorySource source(c.input);
            StringSink sink;
            Conversion conversion;
            convertNetlist("x.net", source, c.input.size(), sink, conversion, &list);
            lists[marked] = capture.bytes();
        }
        std::string records;
        for (std::size_t start = 0; start < lists[1].size();) {
            const std::size_t end = lists[1].find("\r\n", start);
            const std::size_t kind = lists[1].find(": ", start + 6) + 2;
            records += (records.empty() ? "" : "|") + lists[1].substr(kind, end - kind);
            start = end + 2;
        }
        std::replace(records.begin(), records.end(), WarnedRecordList::kMarkStart, '{');
        std::replace(records.begin(), records.end(), WarnedRecordList::kMarkEnd, '}');
        EXPECT_EQ(records, c.marked);
        std::string unmarked = lists[1];
        for (char mark : {WarnedRecordList::kMarkStart, WarnedRecordList::kMarkEnd}) {
            unmarked.erase(std::remove(unmarked.begin(), unmarked.end(), mark), unmarked.end());
        }
        EXPECT_EQ(unmarked, lists[0]);
    }
}

// Every control byte of the input path, 0x01 to 0x1F and DEL, is "?" in the remark line, as
// the console spells each out (0x1F left raw there once went unnoticed); the printable bytes
// around them stay as they are.
TEST(ConvertNetlist, EachControlByteOfThePathIsAQuestionMarkInTheRemarkLine) {
    std::vector<char> controls = {'\x7f'};
    for (char byte = '\x01'; byte < ' '; ++byte) controls.push_back(byte);
    for (char byte : controls) {
        SCOPED_TRACE(static_cast<int>(byte));
        MemorySource source("");
        StringSink sink;
        Conversion conversion;
        convertNetlist(std::string(" a") + byte + "~.net", source, 0, sink, conversion);
        const std::string remark = "\r\n*REMARK* ";
        const std::size_t start = sink.bytes.find(remark) + remark.size();
        EXPECT_EQ(sink.bytes.substr(start, sink.bytes.find("\r\n", start) - start), " a?~.net");
    }
}

// The last guard of the input: whatever the names, an output that opens onto the open input
// is refused before anything is written, and so is a file that holds anything but a PADS
// netlist. A PADS netlist, an empty file or a missing one is written as a new file beside it,
// which takes its place only when it is kept: discarded, it leaves the output as it was.
TEST(OpenOutputFile, ReplacesOnlyAPadsNetlistThatIsNotTheInputAndOnlyWhenKept) {
    namespace fs = std::filesystem;
    // A folder of its own, made new: runs of the tests side by side must not share one.
    fs::path dir;
    for (std::uint32_t n = std::random_device{}();; ++n) {
        dir = fs::temp_directory_path() / ("tresk-open-" + std::to_string(n));
        if (fs::create_directory(dir)) break;
    }
    std::ofstream(dir / "x.net", std::ios::binary) << "netlist";
    std::ofstream(dir / "old.asc", std::ios::binary) << "!PADS-POWERPCB older output";
    std::ofstream(dir / "other.asc", std::ios::binary) << "*PADS-PCB* from another tool";
    std::ofstream(dir / "empty.asc", std::ios::binary);
    std::ofstream(dir / "notes.txt", std::ios::binary) << "board notes";
    std::ofstream(dir / "short.asc", std::ios::binary) << "!PAD";
    const auto filesThere = [&dir] {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(dir)) count += entry.is_regular_file() ? 1 : 0;
        return count;
    };

    InputRefusal inputRefusal = InputRefusal::None;
    int error = 0;
    EXPECT_EQ(openInputFile(dir.string(), inputRefusal, error), nullptr) << "a folder is no input";
    EXPECT_EQ(inputRefusal, InputRefusal::IsFolder);
    EXPECT_EQ(openInputFile((dir / "missing.net").string(), inputRefusal, error), nullptr);
    EXPECT_EQ(inputRefusal, InputRefusal::NotFound);
    EXPECT_EQ(openInputFile((dir / "missing" / "x.net").string(), inputRefusal, error), nullptr);
    EXPECT_EQ(inputRefusal, InputRefusal::NotFound) << "a missing folder on the path";
    std::FILE* input = openInputFile((dir / "x.net").string(), inputRefusal, error);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(inputRefusal, InputRefusal::None);
    OutputRefusal refusal = OutputRefusal::None;
    OutputFile output;
    EXPECT_FALSE(openOutputFile((dir / "x.net").string(), input, output, refusal, error));
    EXPECT_EQ(refusal, OutputRefusal::IsInput);
    EXPECT_EQ(fileBytes(dir / "x.net"), "netlist");
    EXPECT_FALSE(openOutputFile((dir / "missing" / "x.asc").string(), input, output, refusal, error));
    EXPECT_EQ(refusal, OutputRefusal::FolderMissing);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    for (const char* kept : {"notes.txt", "short.asc"}) {
        EXPECT_FALSE(openOutputFile((dir / kept).string(), input, output, refusal, error)) << kept;
        EXPECT_EQ(refusal, OutputRefusal::HoldsNoPadsNetlist) << kept;
    }
    EXPECT_EQ(fileBytes(dir / "notes.txt"), "board notes");
    EXPECT_EQ(fileBytes(dir / "short.asc"), "!PAD");
    EXPECT_EQ(filesThere(), 6u);

    struct Case {
        const char* name;
        std::string before;  // "" also where there was no file
        bool kept;
    };
    const Case cases[] = {
        {"old.asc", "!PADS-POWERPCB older output", false},
        {"empty.asc", "", false},
        {"new.asc", "", false},
        {"old.asc", "!PADS-POWERPCB older output", true},
        {"other.asc", "*PADS-PCB* from another tool", true},
        {"empty.asc", "", true},
        {"new.asc", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.kept ? ", kept" : ", discarded"));
        const bool wasThere = fs::exists(dir / c.name);
        const std::size_t before = filesThere();
        OutputFile written;
        ASSERT_TRUE(openOutputFile((dir / c.name).string(), input, written, refusal, error));
        EXPECT_EQ(std::fwrite("!PADS new", 1, 9, written.stream), 9u);
        EXPECT_TRUE(closeOutputFile(written, error));
        EXPECT_EQ(fileBytes(dir / c.name), c.before) << "replaced before it is kept";
        if (c.kept) {
            EXPECT_TRUE(keepOutputFile(written, error));
            EXPECT_EQ(fileBytes(dir / c.name), "!PADS new");
            EXPECT_EQ(filesThere(), before + (wasThere ? 0 : 1));
        } else {
            discardOutputFile(written);
            EXPECT_EQ(fileBytes(dir / c.name), c.before);
            EXPECT_EQ(fs::exists(dir / c.name), wasThere);
            EXPECT_EQ(filesThere(), before) << "the new file is gone";
        }
    }
    std::fclose(input);
    fs::remove_all(dir);
}

TEST(OpenOutputFile, KnowsAPadsNetlistByItsFirstBytes) {
    EXPECT_TRUE(beginsLikePadsNetlist("!PADS-POWERPCB-V2005.0"));
    EXPECT_TRUE(beginsLikePadsNetlist("*PADS-PCB*"));
    EXPECT_TRUE(beginsLikePadsNetlist("!PADS"));
    for (const char* other : {"", "!PAD", "[\nU1", "PADS", " !PADS", "!pads", "#PADS"}) {
        EXPECT_FALSE(beginsLikePadsNetlist(other)) << other;
    }
}

#ifdef _WIN32
int duplicateFd(int fd) { return _dup(fd); }
bool redirectFd(int from, int to) { return _dup2(from, to) == 0; }
int openForWriting(const std::string& path) { return _open(path.c_str(), _O_WRONLY | _O_BINARY); }
void closeFd(int fd) { _close(fd); }
#else
int duplicateFd(int fd) { return dup(fd); }
bool redirectFd(int from, int to) { return dup2(from, to) == to; }
int openForWriting(const std::string& path) { return open(path.c_str(), O_WRONLY); }
void closeFd(int fd) { close(fd); }
#endif

// Standard output is known by the file it is, under any name, as --list must know it (it once
// took the word "-" alone for standard output, and a list went into the netlist or was lost).
TEST(NamesStandardOutput, KnowsTheFileStandardOutputGoesToByAnyName) {
    namespace fs = std::filesystem;
    fs::path dir;
    for (std::uint32_t n = std::random_device{}();; ++n) {
        dir = fs::temp_directory_path() / ("tresk-stdout-" + std::to_string(n));
        if (fs::create_directory(dir)) break;
    }
    std::ofstream(dir / "out.asc", std::ios::binary);
    std::ofstream(dir / "other.asc", std::ios::binary);
    fs::create_hard_link(dir / "out.asc", dir / "link.asc");
    struct Case {
        std::string name;
        bool standard;
    };
    std::vector<Case> cases = {
        {(dir / "out.asc").string(), true},      {(dir / "." / "out.asc").string(), true},
        {(dir / "link.asc").string(), true},     {(dir / "other.asc").string(), false},
        {(dir / "missing.asc").string(), false}, {dir.string(), false},
    };
#ifndef _WIN32
    cases.push_back({"/dev/stdout", true});
#endif
    // Standard output sent to out.asc for the while, as a shell's "> out.asc" sends it.
    std::fflush(stdout);
    const int saved = duplicateFd(1);
    const int file = openForWriting((dir / "out.asc").string());
    ASSERT_GE(saved, 0);
    ASSERT_GE(file, 0);
    ASSERT_TRUE(redirectFd(file, 1));
    std::vector<bool> told;
    for (const Case& c : cases) told.push_back(namesStandardOutput(c.name));
    ASSERT_TRUE(redirectFd(saved, 1));
    closeFd(saved);
    closeFd(file);
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(told[i], cases[i].standard) << cases[i].name;
    // Standard output elsewhere again: out.asc is no longer it.
    EXPECT_FALSE(namesStandardOutput((dir / "out.asc").string()));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tresk
