// Protel reader: blocks, their edge cases and their failures, through to the PADS bytes.
#include "netlist/read/netlist_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "netlist/read/utf16_source.h"

using namespace std::string_literals;

namespace tresk {
namespace {

// What writeHeader("board.net") must put out, byte for byte. It already ends with the *PART* line,
// so the expected bodies start straight with part records, and a body that starts with a net opens
// its own *NET* section after a blank line.
const std::string kHeader =
    "!PADS-POWERPCB-V2005.0-MILS-250L-CP936! NETLIST FILE FROM PADS LOGIC V2005.0\r\n"
    "*REMARK* board.net\r\n"
    "\r\n"
    "*PART*       ITEMS\r\n";
const std::string kEnd = "\r\n*END*     OF ASCII OUTPUT FILE\r\n";

// What one run leaves behind. The reader fills totals and limits in place while it converts, so
// they hold what was counted up to a failure as well as after a full conversion.
struct Conversion {
    ConversionResult result;
    ConversionTotals totals;
    PadsReaderLimits limits;
    std::string output;
};

// Converts `input` as the program does, the end marker only after a full conversion.
Conversion convertText(const std::string& input, std::size_t blockSize = LineReader::kDefaultBlockSize,
                       NetlistReader::Pace pace = NetlistReader::Pace::Blocks) {
    // Declared first because the reader writes into its totals and limits. The objects below form
    // a chain: source, decoder, line reader, netlist reader, writer, sink.
    Conversion conversion;
    MemorySource source(input);
    // The decoder and the line reader get the same block size, so a size of 1 or 5 makes lines, CR
    // LF pairs and multi-byte characters straddle refills at both stages.
    Utf16Decoder text(source, blockSize);
    LineReader lines(text, blockSize);
    StringSink sink;
    AsciiNetlistWriter writer(sink);
    // Written before the conversion starts, so the output of a failed run still begins with the
    // header. The malformed cases rely on this when they expect kHeader + body.
    writer.writeHeader("board.net");
    conversion.result = NetlistReader(lines, writer, conversion.totals, conversion.limits, pace).convert();
    // The decoder, not the netlist reader, knows which text could not be decoded, so its two
    // numbers are copied into the result after convert() has pulled the input through. Only the
    // count and the first line are set, no text.
    conversion.result.losses.undecodable.count = text.undecodable();
    conversion.result.losses.undecodable.firstLine = text.firstUndecodableLine();
    if (conversion.result.outcome == ConversionOutcome::Converted) writer.writeEnd();
    // The writer holds bytes back in a buffer, so the flush must come before the sink's bytes are
    // copied. Without it the end of the output would be missing from the comparison.
    EXPECT_TRUE(writer.flush());
    conversion.output = sink.bytes;
    return conversion;
}

// Puts a CR before each LF and copies everything else, NUL bytes included. It does not look for a
// CR that is already there: "a\r\n" would become "a\r\r\n", whose line text then ends in a CR.
std::string withCrLf(const std::string& text) {
    std::string result;
    for (char c : text) result += c == '\n' ? "\r\n" : std::string(1, c);
    return result;
}

// Builds a component block of exactly eight lines: "[", the three fields, three empty lines and
// "]". The expected line numbers further down count on this; after one component the next line is
// 9, after two it is 17.
std::string component(const std::string& designator, const std::string& footprint, const std::string& comment) {
    return "[\n" + designator + "\n" + footprint + "\n" + comment + "\n\n\n\n]\n";
}

// Two parts and two nets with 2 + 5 nodes, hence the totals {2, 2, 7}. The second net has exactly
// five nodes, which fills one output line, so its line break is written with the fifth node and no
// empty node line follows.
const std::string kWorkedExample = component("U1", "DIP14", "74LS00") + component("R1", "AXIAL0.4", "10K") +
                                   "(\nVCC\nU1-14\nR1-1\n)\n(\nGND\nU1-7\nU2-7\nU3-7\nU4-7\nU5-7\n)\n";

// One input with the output and totals it must give. The body leaves the header out, since that is
// the same for each conversion.
struct Case {
    const char* what;
    std::string input;
    std::string body;  // output after the header, end marker included
    ConversionTotals totals;
};

// Far longer than the 5-byte blocks the test reads with, so a line made of it spans thousands of
// refills. It must be defined above the table that uses it, because the constants of this file are
// initialised in order.
const std::string kLong(100000, 'x');

// Inputs that convert in full. An opener must be the whole text of its line, so "[ " and " (" open
// nothing, while a closing line only has to begin with "]" or ")". Of a node only the first dash
// is replaced: "U1-1-2" gives "U1.1-2", "usb_io--1" gives "usb_io.-1" and "-2" gives ".2"; a dash
// in a net name stays. The "@" is written only with a footprint. Inputs with NUL bytes need the s
// suffix, as a plain literal would end at the first one.
const Case kConverted[] = {
    {"worked example",
     kWorkedExample,
     "U1\t74LS00@DIP14\r\nR1\t10K@AXIAL0.4\r\n\r\n*NET*\r\n*SIGNAL* VCC\r\nU1.14 R1.1 \r\n*SIGNAL* GND\r\n"
     "U1.7 U2.7 U3.7 U4.7 U5.7 \r\n" +
         kEnd,
     {2, 2, 7}},
    {"no blocks at all", "just text\n[ \n (\n", kEnd, {0, 0, 0}},
    {"empty input", "", kEnd, {0, 0, 0}},
    {"seven nodes",
     "(\nGND\nA-1\nA-2\nA-3\nA-4\nA-5\nA-6\nA-7\n)\n",
     "\r\n*NET*\r\n*SIGNAL* GND\r\nA.1 A.2 A.3 A.4 A.5 \r\nA.6 A.7 " + kEnd,
     {0, 1, 7}},
    {"net with no nodes",
     "(\nNC\n)\n(\nGND\nA-1\n)\n",
     "\r\n*NET*\r\n*SIGNAL* NC\r\n\r\n*SIGNAL* GND\r\nA.1 " + kEnd,
     {0, 2, 1}},
    {"only the first dash becomes a dot",
     "(\nN-1\nU1-1-2\nusb_io--1\n-2\n)\n",
     "\r\n*NET*\r\n*SIGNAL* N-1\r\nU1.1-2 usb_io.-1 .2 " + kEnd,
     {0, 1, 3}},
    {"empty footprint and empty comment",
     component("R1", "", "10K") + component("R2", "0805", ""),
     "R1\t10K\r\nR2\t@0805\r\n" + kEnd,
     {2, 0, 0}},
    {"text after the closing characters",
     "[\nR1\n0805\n10K\na\nb\nc\n] trailing\n(\nN\nR1-1\n) more\n",
     "R1\t10K@0805\r\n\r\n*NET*\r\n*SIGNAL* N\r\nR1.1 " + kEnd,
     {1, 1, 1}},
    {"closing lines without LF", "[\nR1\n0805\n10K\n\n\n\n]", "R1\t10K@0805\r\n" + kEnd, {1, 0, 0}},
    {"net closing line without LF", "(\nN\nR1-1\n)", "\r\n*NET*\r\n*SIGNAL* N\r\nR1.1 " + kEnd, {0, 1, 1}},
    {"component after a net opens a new part section",
     "(\nVCC\nU1-14\n)\n" + component("C1", "0603", "100nF") + "(\nGND\nC1-2\n)\n",
     "\r\n*NET*\r\n*SIGNAL* VCC\r\nU1.14 \r\n*PART*       ITEMS\r\nC1\t100nF@0603\r\n\r\n*NET*\r\n*SIGNAL* "
     "GND\r\nC1.2 " +
         kEnd,
     {1, 2, 2}},
    {"NUL ends a line's text",
     "[\0junk\nR1\0x\n0805\n10K\n\n\n\n]\n(\0\nN\0z\nR1-1\0-9\n)\n"s,
     "R1\t10K@0805\r\n\r\n*NET*\r\n*SIGNAL* N\r\nR1.1 " + kEnd,
     {1, 1, 1}},
    {"Ctrl-Z ends the input",
     component("R1", "0805", "10K") + "\x1a" + component("R2", "0805", "10K"),
     "R1\t10K@0805\r\n" + kEnd,
     {1, 0, 0}},
    {"long lines are read whole and the conversion goes on",
     kLong + "\n" + component(kLong, kLong, kLong) + "(\n" + kLong + "\n" + kLong + "-" + kLong + "\n)" + kLong + "\n" +
         component("R2", "0805", "1K"),
     kLong + "\t" + kLong + "@" + kLong + "\r\n\r\n*NET*\r\n*SIGNAL* " + kLong + "\r\n" + kLong + "." + kLong +
         " \r\n*PART*       ITEMS\r\nR2\t1K@0805\r\n" + kEnd,
     {2, 1, 1}},
    {"long closing line of a component",
     "[\nR1\n0805\n10K\n\n\n" + kLong + "\n]" + kLong + "\n" + component("R2", "0805", "1K"),
     "R1\t10K@0805\r\nR2\t1K@0805\r\n" + kEnd,
     {2, 0, 0}},
};

TEST(NetlistReader, ConvertsBlocksWithLfAndCrLf) {
    for (const Case& c : kConverted) {
        // Both forms must give the same output, as the CR of a CR LF pair is no part of a line's
        // text.
        for (const std::string& input : {c.input, withCrLf(c.input)}) {
            // Blocks of 5 bytes are shorter than most of the lines, so fields, node names and line
            // ends are cut by refills at many different places.
            Conversion conversion = convertText(input, 5);
            EXPECT_EQ(conversion.result.outcome, ConversionOutcome::Converted) << c.what;
            EXPECT_EQ(conversion.output, kHeader + c.body) << c.what;
            EXPECT_EQ(conversion.totals.components, c.totals.components) << c.what;
            EXPECT_EQ(conversion.totals.nets, c.totals.nets) << c.what;
            EXPECT_EQ(conversion.totals.nodes, c.totals.nodes) << c.what;
        }
    }
}

// An input whose last block read is malformed, with the outcome, the cause and the lines the user
// is shown.
struct MalformedCase {
    const char* what;
    std::string input;
    ConversionOutcome outcome;
    // For a component four texts: designator, footprint, comment and the line found where "]"
    // belonged. For a net two: its name and the offending line. A text the input did not reach is
    // empty.
    std::vector<std::string> report;
    std::string body;  // what was written before the block failed; no end marker
    MalformedCause cause;
};

const MalformedCase kMalformed[] = {
    {"component with two lines before its closing line",
     "[\nR1\n0805\n10K\n\n\n]\n" + component("R2", "0805", "1K"),
     ConversionOutcome::MalformedComponent,
     {"R1", "0805", "10K", "["},
     "",
     MalformedCause::ComponentEndsEarly},
    // The block's "]" came too soon, which the end of the input after it does not explain (it
    // was once told as "The file ends inside the block", of a block the user sees closed).
    {"component with two lines before its closing line, the last of the input",
     component("R1", "0805", "10K") + "[\nR2\n0603\n1K\n\n\n]\n",
     ConversionOutcome::MalformedComponent,
     {"R2", "0603", "1K", ""},
     "R1\t10K@0805\r\n",
     MalformedCause::ComponentEndsEarly},
    {"input ends inside a component",
     component("R1", "0805", "10K") + "[\nR2\n0603",
     ConversionOutcome::MalformedComponent,
     {"R2", "0603", "", ""},
     "R1\t10K@0805\r\n",
     MalformedCause::EndsInsideBlock},
    {"component closing line does not open with ]",
     "[\nR1\n0805\n10K\n\n\n\n ]\n",
     ConversionOutcome::MalformedComponent,
     {"R1", "0805", "10K", " ]"},
     "",
     MalformedCause::NoCloseOnEighthLine},
    {"input ends right after (",
     component("R1", "0805", "10K") + "(\n",
     ConversionOutcome::MalformedNet,
     {"", ""},
     "R1\t10K@0805\r\n",
     MalformedCause::EndsInsideBlock},
    {"input ends after the net name",
     "(\nGND\n",
     ConversionOutcome::MalformedNet,
     {"GND", ""},
     "\r\n*NET*\r\n*SIGNAL* GND\r\n",
     MalformedCause::EndsInsideBlock},
    {"input ends among the nodes",
     "(\nGND\nA-1\nA-2",
     ConversionOutcome::MalformedNet,
     {"GND", ""},
     "\r\n*NET*\r\n*SIGNAL* GND\r\nA.1 A.2 ",
     MalformedCause::EndsInsideBlock},
    {"node line without a dash",
     "(\nGND\nA-1\nA1\n)\n",
     ConversionOutcome::MalformedNet,
     {"GND", "A1"},
     "\r\n*NET*\r\n*SIGNAL* GND\r\nA.1 ",
     MalformedCause::NodeWithoutDash},
    {"empty node line",
     "(\nGND\n\n)\n",
     ConversionOutcome::MalformedNet,
     {"GND", ""},
     "\r\n*NET*\r\n*SIGNAL* GND\r\n",
     MalformedCause::EmptyNodeLine},
    {"a dash after a NUL does not count",
     "(\nGND\nA\0-1\n)\n"s,
     ConversionOutcome::MalformedNet,
     {"GND", "A"},
     "\r\n*NET*\r\n*SIGNAL* GND\r\n",
     MalformedCause::NodeWithoutDash},
};

TEST(NetlistReader, ReportsMalformedBlocksWithLfAndCrLf) {
    for (const MalformedCase& c : kMalformed) {
        for (const std::string& input : {c.input, withCrLf(c.input)}) {
            // Blocks of 3 bytes, so that the offending line too is put together from several reads
            // before it is reported.
            Conversion conversion = convertText(input, 3);
            EXPECT_EQ(conversion.result.outcome, c.outcome) << c.what;
            EXPECT_EQ(conversion.result.report, c.report) << c.what;
            EXPECT_EQ(conversion.result.cause, c.cause) << c.what;
            // Counted from the "[", which is line 1, to the "]" that came too soon.
            if (c.cause == MalformedCause::ComponentEndsEarly) {
                EXPECT_EQ(conversion.result.causeLines, 7) << c.what;
            }
            // No kEnd here: convertText leaves the end marker out of a failed conversion, so an
            // unfinished output can be told from a whole one.
            EXPECT_EQ(conversion.output, kHeader + c.body) << c.what;
        }
    }
}

// A malformed block is reported with the line of its "[" or "(": also where the conversion
// core opened the net and the line-by-line reader found its offending line.
TEST(NetlistReader, NamesTheOpeningLineOfAMalformedBlock) {
    const std::string part = component("R1", "0805", "1K");
    struct LineCase {
        const char* what;
        std::string input;
        std::int64_t line;
    };
    const LineCase cases[] = {
        {"a component cut short", part + "skipped\n[\nR2\n", 10},
        {"a component closed late", part + part + "[\nR3\n0805\n1K\n\n\n\n\nx\n", 17},
        {"a net at its name", part + "(\n", 9},
        {"a net after plain nets, at a node line without a dash", part + "(\nA\nR1-1\n)\n(\nB\nR1-2\nR9-9\nbad\n)\n",
         13},
        {"a net after many plain nodes, cut short", part + "(\nGND\n" + std::string(40, 'x') + "-1\nR1-1\nR1-2\n", 9},
    };
    for (const LineCase& c : cases) {
        // Small blocks make the opener leave the buffer long before the fault is found, so its
        // line number has to be remembered, not worked out from the buffer afterwards.
        for (std::size_t blockSize : {std::size_t{1}, std::size_t{7}, LineReader::kDefaultBlockSize}) {
            // Both ways of reading must name the same line, since a user cannot tell which of them
            // handled the block.
            for (auto pace : {NetlistReader::Pace::Blocks, NetlistReader::Pace::LineByLine}) {
                SCOPED_TRACE(std::string(c.what) + ", block size " + std::to_string(blockSize));
                const ConversionResult result = convertText(c.input, blockSize, pace).result;
                EXPECT_NE(result.outcome, ConversionOutcome::Converted);
                EXPECT_EQ(result.line, c.line);
            }
        }
    }
}

// The Protel II layout: blocks from a line that begins with "[" or "(" to one that begins with
// "]" or ")", keyword and value lines in pairs, nodes as the first word of their line.
std::string protel2Part(const std::string& designator, const std::string& footprint, const std::string& type) {
    // Fourteen lines: "[", six pairs of keyword and value, and "]". The empty line before the "]"
    // is the value of LIBRARYFIELD1; without it the "]" would stand where a value goes. The last
    // three pairs name no field that is written and only have to be passed over in step.
    return "[\nDESIGNATOR\n" + designator + "\nFOOTPRINT\n" + footprint + "\nPARTTYPE\n" + type +
           "\nDESCRIPTION\nsome words\nPart Field 1\n*\nLIBRARYFIELD1\n\n]\n";
}

TEST(NetlistReader, ReadsTheProtel2Layout) {
    // The layout is chosen by this line at the start of the input. Without it the same blocks are
    // read by the rules of the eight-line layout.
    const std::string header = "PROTEL NETLIST 2.0\n";
    const std::string u1 = "U1\t74LS00@DIP14\r\n";
    // The pairs are counted from the "[". With an empty line first they are ("", DESIGNATOR), (U1,
    // DESIGNATOR) and U2 with "]" in the value's place, so no keyword is seen as one and the part
    // comes out as "\t\r\n". A "]" closes the block in either place, while "(" or "[" is plain
    // text as a value. Keywords match whole and by case, after trailing blanks are dropped, and
    // the first of each counts: U9 after U1 is ignored. A "{" block hides any opener inside it and
    // may run to the end of the input.
    const Case cases[] = {
        {"a part and a net with pin words",
         header + protel2Part("U1", "DIP14", "74LS00") + "(\nVCC\nU1-14 74LS00-14 PASSIVE\nR1-1\tRES-1\n)\n",
         u1 + "\r\n*NET*\r\n*SIGNAL* VCC\r\nU1.14 R1.1 " + kEnd,
         {1, 1, 2}},
        {"a byte-order mark before the header",
         "\xef\xbb\xbf" + header + protel2Part("U1", "DIP14", "74LS00"),
         u1 + kEnd,
         {1, 0, 0}},
        {"keywords in any order, the first of each counts, trailing blanks dropped",
         header + "[\nPARTTYPE\n74LS00\nFOOTPRINT \t\nDIP14\nDESIGNATOR\nU1\nDESIGNATOR\nU9\nDesignator\nx\n]\n",
         u1 + kEnd,
         {1, 0, 0}},
        {"a keyword cut short, or with a word after it, names no field",
         header + "[\nDESIGNAT\nX1\nDESIGNATO\nX2\nFOOTPRIN\nX3\nDESIGNATOR x\nX4\nPARTTYPE1\nX5\nFOOTPRINT\tTOP\nX6\n"
                  "DESIGNATOR\nU1\nFOOTPRINT\nDIP14\nPARTTYPE\n74LS00\n]\n",
         u1 + kEnd,
         {1, 0, 0}},
        {"a ] where a field's value goes closes the block, the field left empty",
         header + "[\nDESIGNATOR\nU1\nPARTTYPE\n]\njunk\n]\n",
         "U1\t\r\n" + kEnd,
         {1, 0, 0}},
        {"an empty keyword line just after the [ is one of a pair",
         header + "[\n\nDESIGNATOR\nU1\nDESIGNATOR\nU2\n]\n",
         "\t\r\n" + kEnd,
         {1, 0, 0}},
        {"missing keywords give empty fields",
         header + "[\nFOOTPRINT\nDIP14\n]\n[\n]\n",
         "\t@DIP14\r\n\t\r\n" + kEnd,
         {2, 0, 0}},
        {"a lone line before the ] and text after [ and ]",
         header + "[ x\nDESIGNATOR\nU1\nFOOTPRINT\nDIP14\n*\n] y\n",
         "U1\t@DIP14\r\n" + kEnd,
         {1, 0, 0}},
        {"a value that begins with [ or ( is a value",
         header + "[\nDESIGNATOR\n(U1\nPARTTYPE\n[x\n]\n",
         "(U1\t[x\r\n" + kEnd,
         {1, 0, 0}},
        {"net option blocks, and lines between blocks, are passed over",
         header + "junk\n{\nVCC\n[\n(\nTRACK\n}\n(\nN\n  U1-1 x\n)\n{\nend of input inside",
         "\r\n*NET*\r\n*SIGNAL* N\r\nU1.1 " + kEnd,
         {0, 1, 1}},
        {"a net after parts, a part after a net",
         header + protel2Part("R1", "0805", "1K") + "(\nA\nR1-1\n)\n" + protel2Part("R2", "0805", "2K") +
             "(\nB\nR2-1\n)\n",
         "R1\t1K@0805\r\n\r\n*NET*\r\n*SIGNAL* A\r\nR1.1 \r\n*PART*       ITEMS\r\nR2\t2K@0805\r\n\r\n*NET*\r\n"
         "*SIGNAL* B\r\nR2.1 " +
             kEnd,
         {2, 2, 2}},
    };
    for (const Case& c : cases) {
        for (const std::string& input : {c.input, withCrLf(c.input)}) {
            for (std::size_t blockSize : {std::size_t{1}, std::size_t{5}, LineReader::kDefaultBlockSize}) {
                // Each input holds at least the LF of its header line, so the CR LF copy differs
                // from the original and the comparison tells the two runs apart in the trace.
                SCOPED_TRACE(std::string(c.what) + (input == c.input ? ", LF" : ", CR LF") + ", block size " +
                             std::to_string(blockSize));
                Conversion conversion = convertText(input, blockSize);
                EXPECT_EQ(conversion.result.outcome, ConversionOutcome::Converted);
                EXPECT_EQ(conversion.output, kHeader + c.body);
                EXPECT_EQ(conversion.totals.components, c.totals.components);
                EXPECT_EQ(conversion.totals.nets, c.totals.nets);
                EXPECT_EQ(conversion.totals.nodes, c.totals.nodes);
            }
        }
    }
}

TEST(NetlistReader, ReportsMalformedProtel2Blocks) {
    const std::string header = "PROTEL NETLIST 2.0\n";
    // Like MalformedCase, but with the line of the block's opener in place of the output.
    struct Malformed {
        const char* what;
        std::string input;
        ConversionOutcome outcome;
        std::vector<std::string> report;
        std::int64_t line;
        MalformedCause cause;
    };
    const Malformed cases[] = {
        {"a keyword line that opens a block",
         header + "[\nDESIGNATOR\nU1\n(\nN\n)\n",
         ConversionOutcome::MalformedComponent,
         {"U1", "", "", "("},
         2,
         MalformedCause::OpenerForKeyword},
        {"a net block inside a component, before its ]",
         header + "[\nDESIGNATOR\nU1\n(\nN\n)\n]\n",
         ConversionOutcome::MalformedComponent,
         {"U1", "", "", "("},
         2,
         MalformedCause::OpenerForKeyword},
        {"a keyword line that opens a part",
         header + "[\nFOOTPRINT\nDIP14\n[\n]\n",
         ConversionOutcome::MalformedComponent,
         {"", "DIP14", "", "["},
         2,
         MalformedCause::OpenerForKeyword},
        {"the end of input at a keyword",
         header + "[\nDESIGNATOR\nU1\n",
         ConversionOutcome::MalformedComponent,
         {"U1", "", "", ""},
         2,
         MalformedCause::EndsInsideBlock},
        {"the end of input at a value",
         header + "[\nDESIGNATOR\n",
         ConversionOutcome::MalformedComponent,
         {"", "", "", ""},
         2,
         MalformedCause::EndsInsideBlock},
        {"a node line without a dash",
         header + "(\nN\nU1-1 x\nU2 y-1\n)\n",
         ConversionOutcome::MalformedNet,
         {"N", "U2 y-1"},
         2,
         MalformedCause::NodeWithoutDash},
        {"an empty node line",
         header + "(\nN\n\n)\n",
         ConversionOutcome::MalformedNet,
         {"N", ""},
         2,
         MalformedCause::EmptyNodeLine},
        {"the end of input among the nodes",
         header + "(\nN\nU1-1\n",
         ConversionOutcome::MalformedNet,
         {"N", ""},
         2,
         MalformedCause::EndsInsideBlock},
        {"the end of input at the net name",
         header + "(\n",
         ConversionOutcome::MalformedNet,
         {"", ""},
         2,
         MalformedCause::EndsInsideBlock},
        {"without its header the layout is read as the first one",
         protel2Part("U1", "DIP14", "74LS00"),
         ConversionOutcome::MalformedComponent,
         {"DESIGNATOR", "U1", "FOOTPRINT", "DESCRIPTION"},
         1,
         MalformedCause::NoCloseOnEighthLine},
    };
    // A small block reads each block line by line; a large one holds it whole, so that it is
    // taken from the buffer where it can be.
    for (const Malformed& c : cases) {
        for (const std::string& input : {c.input, withCrLf(c.input)}) {
            for (std::size_t blockSize : {std::size_t{3}, LineReader::kDefaultBlockSize}) {
                SCOPED_TRACE(std::string(c.what) + (input == c.input ? ", LF" : ", CR LF") + ", block size " +
                             std::to_string(blockSize));
                Conversion conversion = convertText(input, blockSize);
                EXPECT_EQ(conversion.result.outcome, c.outcome);
                EXPECT_EQ(conversion.result.report, c.report);
                // The opener's line has to come out the same at both block sizes, as each takes a
                // different way through the reader.
                EXPECT_EQ(conversion.result.line, c.line);
                EXPECT_EQ(conversion.result.cause, c.cause);
            }
        }
    }
}

// A byte-order mark before the first layout's first block costs no block; lines still count
// from the first, and no text shows the mark.
TEST(NetlistReader, ByteOrderMarkBeforeTheFirstLayout) {
    // Sizes 1 and 2 are smaller than the three-byte mark, so it arrives in pieces and has to be
    // recognised across reads.
    for (std::size_t blockSize : {std::size_t{1}, std::size_t{2}, LineReader::kDefaultBlockSize}) {
        SCOPED_TRACE(blockSize);
        Conversion part = convertText("\xef\xbb\xbf" + component("R1", "0805", "1K"), blockSize);
        EXPECT_EQ(part.result.outcome, ConversionOutcome::Converted);
        EXPECT_EQ(part.output, kHeader + "R1\t1K@0805\r\n" + kEnd);
        Conversion opener = convertText("\xef\xbb\xbf[ \n(\nN\nR1-1\n)\n", blockSize);
        EXPECT_EQ(opener.result.losses.openerLines.firstLine, 1);
        EXPECT_EQ(opener.result.losses.openerLines.firstText, "[ ");
        EXPECT_EQ(opener.totals.nets, 1);
        // Anywhere else the three bytes are text.
        Conversion later = convertText("x\n\xef\xbb\xbf[\nR1\n0805\n1K\n\n\n\n]\n", blockSize);
        EXPECT_EQ(later.totals.components, 0);
    }
}

// The misread records that reach the output, with the input line of the first of each kind.
TEST(NetlistReader, ChecksEveryWrittenRecordAgainstWhatPadsMisreads) {
    // The tally wanted for one kind: how many records, and the input line and text of the first
    // one only.
    struct Expected {
        Misread kind;
        std::int64_t count;
        std::int64_t firstLine;
        std::string firstText;
    };
    struct WarningCase {
        const char* what;
        std::string input;
        std::vector<Expected> tallies;  // every other kind stays at 0
    };
    const WarningCase cases[] = {
        {"clean records", kWorkedExample, {}},
        {"every kind, skipped lines counted",
         "skipped\n\n" + component("CAN BUS", "DB9", "x@y") + component("", "0805", "1K") +
             "(\n12 V\nA B-1\n-2\nU1-\nC D-3\n)\n(\n\n)\n",
         {{Misread::SpaceInDesignator, 1, 4, "CAN BUS"},
          {Misread::EmptyDesignator, 1, 12, ""},
          {Misread::AtInComment, 1, 6, "x@y"},
          {Misread::SpaceInNetName, 1, 20, "12 V"},
          {Misread::EmptyNetName, 1, 27, ""},
          {Misread::SpaceInNode, 2, 21, "A B-1"},
          {Misread::NodeWithoutDesignatorOrPin, 2, 22, "-2"}}},
        {"a malformed component writes nothing, so counts nothing", "[\nA B\n0805\nx@y\n\n\n]\n", {}},
        {"a malformed net counts its title and the nodes before its offending line",
         "(\n12 V\nA B-1\n-1\nnodash\nC D-1\n)\n",
         {{Misread::SpaceInNetName, 1, 2, "12 V"},
          {Misread::SpaceInNode, 1, 3, "A B-1"},
          {Misread::NodeWithoutDesignatorOrPin, 1, 4, "-1"}}},
        {"a last line without LF is a line, NUL cuts the text",
         "(\nN\nA B-1\0 junk\n-9"s,
         {{Misread::SpaceInNode, 1, 3, "A B-1"}, {Misread::NodeWithoutDesignatorOrPin, 1, 4, "-9"}}},
        // The comment's line is its value's, not another field's.
        {"a Protel II comment with \"@\" is told at the PARTTYPE value's line",
         "PROTEL NETLIST 2.0\n[\nDESIGNATOR\nR1\nFOOTPRINT\n0805\nPARTTYPE\n10K@1%\n]\n",
         {{Misread::AtInComment, 1, 8, "10K@1%"}}},
    };
    for (const WarningCase& c : cases) {
        for (std::size_t blockSize : {std::size_t{1}, std::size_t{7}, LineReader::kDefaultBlockSize}) {
            for (const std::string& input : {c.input, withCrLf(c.input)}) {
                SCOPED_TRACE(std::string(c.what) + ", block size " + std::to_string(blockSize) +
                             (input == c.input ? ", LF" : ", CR LF"));
                Conversion conversion = convertText(input, blockSize);
                // Stops before the clash kinds, which these cases do not describe. Each kind below
                // that is checked, listed or not.
                for (int kind = 0; kind < kFirstClashKind; ++kind) {
                    const MisreadTally& tally = conversion.limits.tally(static_cast<Misread>(kind));
                    auto expected = std::find_if(c.tallies.begin(), c.tallies.end(),
                                                 [&](const Expected& e) { return static_cast<int>(e.kind) == kind; });
                    // A kind the case does not list must not have been counted at all. The
                    // continue also keeps the code below from following the end iterator.
                    if (expected == c.tallies.end()) {
                        EXPECT_EQ(tally.count, 0) << "kind " << kind;
                        continue;
                    }
                    EXPECT_EQ(tally.count, expected->count) << "kind " << kind;
                    EXPECT_EQ(tally.firstLine, expected->firstLine) << "kind " << kind;
                    EXPECT_EQ(tally.firstText, expected->firstText) << "kind " << kind;
                }
            }
        }
    }
}

// What the input loses before its records are read: NUL bytes, a Ctrl-Z with more after it,
// UTF-16 text, and lines that look like block openers but are not.
TEST(NetlistReader, NamesWhatTheInputLosesBeforeItIsRead) {
    // What a MisreadTally of lost input should hold. Left as {} it means nothing was lost, and
    // then only the count is compared.
    struct Tally {
        std::int64_t count, firstLine;
        std::string firstText;
        // True when the line's text went on past the 60 bytes that are kept in firstText.
        bool textCut;
    };
    struct LossCase {
        const char* what;
        std::string input;
        Tally nulLines, openerLines;
        // The line in which the Ctrl-Z stood; 0 when there was none, when nothing followed it, or
        // when the reader stopped before it.
        std::int64_t ctrlZLine;
        Tally undecodable;
    };
    const std::string part = component("R1", "0805", "1K");
    // Longer than the 4096-byte blocks used below, so at three of the four block sizes such a line
    // cannot be in the buffer whole when its NUL turns up.
    const std::string longLine(70000, 'x');
    const LossCase cases[] = {
        {"nothing lost", kWorkedExample, {}, {}, 0, {}},
        {"an empty input has no line to tell of", "", {}, {}, 0, {}},
        {"NUL in skipped, field and node lines, and in a last line",
         "a\0b\n"s + "[\nR1\0x\n0805\n1K\n\n\n\n]\n"s + "(\nN\nR1-1\0-2\n)\nend\0"s,
         {4, 1, "a", false},
         {},
         0,
         {}},
        {"NUL at the start of a line", "\0[\n"s + part, {1, 1, "", false}, {}, 0, {}},
        {"NUL far into a long skipped line",
         longLine + "\0\n"s + part,
         {1, 1, longLine.substr(0, 60), true},
         {},
         0,
         {}},
        // A character across the 60-byte cut is left out whole, as in a line read whole.
        {"NUL far into a long skipped line with a character across the cut",
         std::string(59, 'x') + "\xe4\xb8\xad" + longLine + "\0\n"s + part,
         {1, 1, std::string(59, 'x'), true},
         {},
         0,
         {}},
        {"NUL far into a long skipped line with a four-byte character across the cut",
         std::string(59, 'x') + "\xf0\x9f\x98\x80" + longLine + "\0\n"s + part,
         {1, 1, std::string(59, 'x'), true},
         {},
         0,
         {}},
        {"NUL right after a long skipped line's head",
         longLine.substr(0, 60) + "\0"s + longLine + "\n" + part,
         {1, 1, longLine.substr(0, 60), false},
         {},
         0,
         {}},
        {"Ctrl-Z at the start of a line, more after it", part + "\x1a" + part, {}, {}, 9, {}},
        {"Ctrl-Z inside a line", part + "text\x1amore", {}, {}, 9, {}},
        {"Ctrl-Z as the very first byte", "\x1a" + part, {}, {}, 1, {}},
        {"Ctrl-Z as the last byte tells nothing", part + "\x1a", {}, {}, 0, {}},
        {"a Ctrl-Z after a malformed block is never reached", "[\nR1\n\n\n\n\n\nx\n\x1a" + part, {}, {}, 0, {}},
        // The Ctrl-Z that cuts the line a block is malformed at was read with it.
        {"a Ctrl-Z that cuts the node line a net is malformed at", "(\nA\nU1-1\nT\x1aU1-2\n)\n", {}, {}, 4, {}},
        {"a Ctrl-Z that cuts a component's closing line", "[\nU1\nX\nY\n\n\n\nZ\x1a]\n", {}, {}, 8, {}},
        {"a Ctrl-Z that cuts a Protel II field", "PROTEL NETLIST 2.0\n[\nDESIGNATOR\nR1\x1aX\n]\n", {}, {}, 4, {}},
        {"NUL in the line after one longer than a block",
         std::string(300000, 'x') + "\na\0b\n"s + part,
         {1, 2, "a", false},
         {},
         0,
         {}},
        // UTF-16 text is read as the text it is: what it loses is told of its lines as in UTF-8.
        {"UTF-16, little-endian", "\xff\xfe[\0\n\0"s, {}, {}, 0, {}},
        {"UTF-16, big-endian, a NUL and a Ctrl-Z",
         "\xfe\xff\0a\0\0\0\n"s + "\0\x1a\0["s,
         {1, 1, "a", false},
         {},
         2,
         {}},
        {"UTF-16 with a lone surrogate and an odd last byte", "\xff\xfe\n\0\0\xdc["s, {}, {}, 0, {2, 2, "", false}},
        {"opener lines that hold more", "[ \n(GND\n[\t\n[\r\r\n" + part, {}, {4, 1, "[ ", false}, 0, {}},
        {"an opener line inside a block is the block's",
         "(\nN\nR1-1\n)\n" + component("[x", "(y", "[ "),
         {},
         {},
         0,
         {}},
        {"a long opener line", "[" + longLine + "\n", {}, {1, 1, "[" + longLine.substr(0, 59), true}, 0, {}},
        {"a long opener line with a character across the cut",
         "[" + std::string(58, 'x') + "\xe4\xb8\xad" + longLine + "\n",
         {},
         {1, 1, "[" + std::string(58, 'x'), true},
         0,
         {}},
    };
    for (const LossCase& c : cases) {
        // The results must not depend on where the input is cut. The size of 4096 lets short
        // blocks fit while the long lines still need many reads.
        for (std::size_t blockSize :
             {std::size_t{1}, std::size_t{5}, std::size_t{4096}, LineReader::kDefaultBlockSize}) {
            // The two ways of reading must also agree on the losses. A reader that holds more of
            // the input at once must not tell of a Ctrl-Z beyond the line the conversion stopped
            // at.
            for (auto pace : {NetlistReader::Pace::Blocks, NetlistReader::Pace::LineByLine}) {
                SCOPED_TRACE(std::string(c.what) + ", block size " + std::to_string(blockSize) +
                             (pace == NetlistReader::Pace::Blocks ? ", in blocks" : ", line by line"));
                const InputLosses losses = convertText(c.input, blockSize, pace).result.losses;
                const std::pair<const MisreadTally*, const Tally*> tallies[] = {{&losses.nulLines, &c.nulLines},
                                                                                {&losses.openerLines, &c.openerLines}};
                for (auto [got, want] : tallies) {
                    EXPECT_EQ(got->count, want->count);
                    // With nothing counted there is no first line or text to compare.
                    if (want->count == 0) continue;
                    EXPECT_EQ(got->firstLine, want->firstLine);
                    EXPECT_EQ(got->firstText, want->firstText);
                    EXPECT_EQ(got->textCut, want->textCut);
                }
                EXPECT_EQ(losses.ctrlZLine, c.ctrlZLine);
                // The text and cut flag are not compared for this tally, as convertText copies
                // only its count and first line.
                EXPECT_EQ(losses.undecodable.count, c.undecodable.count);
                EXPECT_EQ(losses.undecodable.firstLine, c.undecodable.firstLine);
            }
        }
    }
}

// An input read to its end without a block is told apart by what it seems to be instead;
// any block, even one cut short, is a conversion.
TEST(NetlistReader, SaysWhatAnInputWithoutABlockIs) {
    // An input with the reason it holds no block. NoBlockCause::None stands for an input that does
    // hold one.
    struct NoBlockCase {
        const char* what;
        std::string input;
        NoBlockCause cause;
        // The lines read when no block was found. It is 0 for the inputs with a block, where the
        // number is not given, and for a Ctrl-Z as the first byte, where no line comes before it.
        std::int64_t lines;
    };
    // Five lines, the empty one included; the case with a NUL adds a sixth.
    const std::string pads = "!PADS-POWERPCB-V2005.0-MILS-250L-CP936! NETLIST FILE FROM PADS LOGIC V2005.0\r\n"
                             "*REMARK* in.net\r\n\r\n*PART*       ITEMS\r\nR1\t1K@0805\r\n";
    // The causes have an order: a PADS netlist is named as such even when it holds a NUL. A lone
    // CR does not end a line, so the CR-only component is a single line, and it is the CR inside
    // the line that gives the cause; "[\r" has one only at its end and is just no opener. A file
    // is empty when it has no bytes beyond a mark, so a leading Ctrl-Z with bytes after it is
    // NoOpener, though it too has 0 lines.
    const NoBlockCase cases[] = {
        {"an empty file", "", NoBlockCause::EmptyFile, 0},
        {"a UTF-8 byte-order mark alone", "\xef\xbb\xbf", NoBlockCause::EmptyFile, 0},
        {"a PADS netlist", pads, NoBlockCause::PadsNetlist, 5},
        {"a PADS netlist of another writer, after a byte-order mark", "\xef\xbb\xbf*PADS-PCB*\n", NoBlockCause::PadsNetlist,
         1},
        // A PADS netlist is named as one though a line of it holds a NUL (the NUL-bytes cause,
        // told first, once hid it).
        {"a PADS netlist holding a NUL", pads + "R2\t1K@08"s + '\0' + "05\r\n", NoBlockCause::PadsNetlist, 6},
        {"NUL bytes", "\x1f\x8b\x08\0\0\0\0\0\0\x03\xed\n\x01"s, NoBlockCause::NulBytes, 2},
        {"lines that end in CR alone", "[\rR1\r0805\r1K\r\r\r\r]\r", NoBlockCause::CrLineEnds, 1},
        {"a CR alone in the first line, LF after it", "text\rmore\nthen\n", NoBlockCause::CrLineEnds, 2},
        {"a single line that ends in a CR tells no line end", "[\r", NoBlockCause::NoOpener, 1},
        {"CR LF line ends are no CR alone", "just\r\ntext\r\n", NoBlockCause::NoOpener, 2},
        {"text without a block", "just\ntext\n", NoBlockCause::NoOpener, 2},
        {"opener lines that hold more", "[ \n(GND\n", NoBlockCause::NoOpener, 2},
        {"a Protel II header alone", "PROTEL NETLIST 2.0\n", NoBlockCause::NoOpener, 1},
        {"a Ctrl-Z first: no line, and more after it", "\x1a[\nR1\n", NoBlockCause::NoOpener, 0},
        {"a net alone is a block", "(\nN\n)\n", NoBlockCause::None, 0},
        {"a component alone is a block", component("R1", "0805", "1K"), NoBlockCause::None, 0},
        {"a Protel II component is a block", "PROTEL NETLIST 2.0\n[\nDESIGNATOR\nR1\n]\n", NoBlockCause::None, 0},
    };
    for (const NoBlockCase& c : cases) {
        for (std::size_t blockSize : {std::size_t{1}, std::size_t{5}, LineReader::kDefaultBlockSize}) {
            for (auto pace : {NetlistReader::Pace::Blocks, NetlistReader::Pace::LineByLine}) {
                SCOPED_TRACE(std::string(c.what) + ", block size " + std::to_string(blockSize));
                const ConversionResult result = convertText(c.input, blockSize, pace).result;
                EXPECT_EQ(result.noBlock, c.cause);
                EXPECT_EQ(result.linesRead, c.lines);
            }
        }
    }
}

// A line between blocks is passed over as it is read: however long, it costs at most a few
// blocks of memory, and the lines after it are read as before.
TEST(LineReader, PassesOverASkippedLineWithoutHoldingIt) {
    // Makes its bytes as they are asked for, so a line of 2^30 bytes can be read without the test
    // holding it in memory.
    class LongLine : public ByteSource {
    public:
        // Keeps the ByteSource contract: at most `room` bytes are written, their number is
        // returned, and 0 means the end.
        std::ptrdiff_t read(char* into, std::size_t room) override {
            if (left == 0) return 0;
            const std::size_t count = std::min(room, left);
            std::memset(into, 'x', count);
            left -= count;
            // Turns the last byte of all into the LF, so the source is one line of 2^30 - 1 "x"
            // and nothing after it.
            if (left == 0) into[count - 1] = '\n';
            // A reader whose buffer grew with the line would ask for ever larger reads, so the
            // largest one shows how far the buffer got.
            largestRead = std::max(largestRead, count);
            return static_cast<std::ptrdiff_t>(count);
        }
        std::size_t left = std::size_t{1} << 30;
        std::size_t largestRead = 0;
    };
    LongLine source;
    LineReader lines(source, 1 << 16);
    std::string_view head;
    ASSERT_TRUE(lines.skip(head));
    // Of a skipped line only its first kSkippedHead bytes are handed back. This must be looked at
    // before next() is given the same view below.
    EXPECT_EQ(head, std::string(LineReader::kSkippedHead, 'x'));
    // 2^18 bytes are four blocks of 2^16, which leaves room for some growth but none in step with
    // a line of 2^30.
    EXPECT_LE(source.largestRead, std::size_t{1} << 18) << "the buffer grew with the line";
    // The LF ended the only line, so there is no empty line after it, and the failed next() must
    // not move the line number on from 1.
    EXPECT_FALSE(lines.next(head));
    EXPECT_EQ(lines.lineNumber(), 1);
}

// Refuses from the first write on, so the run fails as soon as the writer's buffer has to be
// passed on.
class RefusingSink : public ByteSink {
public:
    bool write(const char*, std::size_t) override { return false; }
};

TEST(NetlistReader, StopsAtTheFirstRefusedWrite) {
    std::string input;
    // Far more records than the buffer holds, so a reader that ignored the refusal would show it
    // in the totals.
    for (int i = 0; i < 10000; ++i) input += component("R" + std::to_string(i), "0805", "1K");
    input += "(\nGND\n";
    for (int i = 0; i < 10000; ++i) input += "R" + std::to_string(i) + "-1\n";
    MemorySource source(input);
    LineReader lines(source);
    RefusingSink sink;
    AsciiNetlistWriter writer(sink, 1024);
    ConversionTotals totals;
    PadsReaderLimits limits;
    ConversionResult result = NetlistReader(lines, writer, totals, limits).convert();
    EXPECT_EQ(result.outcome, ConversionOutcome::WriteFailed);
    // "R0" to "R9" take 12 bytes each as records and "R10" on 13, so 1024 bytes are full at about
    // the 80th part. No header is written here. The limit of 100 leaves some slack but shows that
    // the other 9900 were not converted.
    EXPECT_LT(totals.components, 100);
    // The net comes after all the parts, so counting it would mean that reading went on past the
    // refusal.
    EXPECT_EQ(totals.nets, 0);
}

// Takes the first `accepted` writes and refuses every one after them.
class SinkRefusingAfter : public ByteSink {
public:
    explicit SinkRefusingAfter(int accepted) : left_(accepted) {}
    // The count goes on falling below zero, so once a write has been refused no later one is
    // taken. With `accepted` at 2 the tests see 2, 1, 0, -1, which gives two writes taken and the
    // rest refused.
    bool write(const char*, std::size_t) override { return left_-- > 0; }

private:
    int left_;
};

// Where a refused write stops a Protel II run must not depend on how the lines are read: the
// reader of blocks stops at the record its twin stops at, having read as many lines and warned
// of the same records, whichever write is refused and wherever the output buffer fills (at a
// net's title, a node, a part, plain or warned of).
TEST(NetlistReader, StopsAtARefusedWriteWhereItsTwinStopsInProtel2) {
    std::string input = "PROTEL NETLIST 2.0\n";
    for (int i = 0; i < 12; ++i) {
        // Each third designator, from i = 0, has a space and so is warned of; the others are
        // plain. The refusal can thus fall on either sort of part.
        input += protel2Part(i % 3 == 0 ? "R " + std::to_string(i) : "R" + std::to_string(i), "0805", "1K");
        // The nodes are mixed on purpose: bare ones, some with a leading blank, some with a word
        // after them, and a designator with a dot in it. The name of 70 letters at i = 10 is
        // longer than many of the buffers tried, so a title alone can force a write.
        input += "(\n" + (i == 10 ? std::string(70, 'L') : "N" + std::to_string(i)) + "\n" +
                 (i % 2 == 0 ? "X9-1\n" : " R1-1 x\n") + "R" + std::to_string(i) + "-2 RES-2\nR1.5-1\nR2-1\n)\n";
    }
    // 119 buffer sizes with 24 numbers of accepted writes, 2856 pairs in all, move the refusal
    // through the records almost byte by byte.
    for (std::size_t bufferSize = 1; bufferSize < 120; ++bufferSize) {
        for (int accepted = 0; accepted < 24; ++accepted) {
            SCOPED_TRACE("output buffer " + std::to_string(bufferSize) + ", " + std::to_string(accepted) +
                         " writes accepted");
            // Index 0 is the reader of blocks, index 1 its line-by-line twin.
            Conversion runs[2];
            const NetlistReader::Pace paces[2] = {NetlistReader::Pace::Blocks, NetlistReader::Pace::LineByLine};
            for (int i = 0; i < 2; ++i) {
                // Each run needs its own source, sink and writer, since reading uses up the first
                // and the refusal count is spent in the second.
                MemorySource source(input);
                LineReader lines(source);
                SinkRefusingAfter sink(accepted);
                AsciiNetlistWriter writer(sink, bufferSize);
                // The header goes through the same buffer, so with a small buffer and few accepted
                // writes the refusal already falls in it, before a record is read.
                writer.writeHeader("board.net");
                runs[i].result = NetlistReader(lines, writer, runs[i].totals, runs[i].limits, paces[i]).convert();
            }
            // The two runs are compared with each other and not with WriteFailed, because a large
            // buffer with many accepted writes can take the whole output without a refusal.
            EXPECT_EQ(runs[0].result.outcome, runs[1].result.outcome);
            EXPECT_EQ(runs[0].result.line, runs[1].result.line);
            EXPECT_EQ(runs[0].totals.components, runs[1].totals.components);
            EXPECT_EQ(runs[0].totals.nets, runs[1].totals.nets);
            EXPECT_EQ(runs[0].totals.nodes, runs[1].totals.nodes);
            // Goes over all the kinds, the clash kinds included, as no expected values are needed
            // where one run is held against the other.
            for (int kind = 0; kind < kMisreadKinds; ++kind) {
                const MisreadTally& blocks = runs[0].limits.tally(static_cast<Misread>(kind));
                const MisreadTally& twin = runs[1].limits.tally(static_cast<Misread>(kind));
                EXPECT_EQ(blocks.count, twin.count) << "kind " << kind;
                EXPECT_EQ(blocks.firstLine, twin.firstLine) << "kind " << kind;
                EXPECT_EQ(blocks.firstText, twin.firstText) << "kind " << kind;
            }
        }
    }
}

// Gives its bytes as a MemorySource does and then fails where that would report the end.
class BrokenSource : public ByteSource {
public:
    // Members are initialised in the order they are declared, so bytes_ has to stay above source_,
    // which is made from it.
    explicit BrokenSource(std::string bytes) : bytes_(std::move(bytes)), source_(bytes_) {}
    std::ptrdiff_t read(char* into, std::size_t room) override {
        std::ptrdiff_t count = source_.read(into, room);
        // A count of 0 is the normal end of the input; turning it into -1 makes it a read error.
        // Counts above 0 pass through, so all the bytes arrive first.
        return count == 0 ? -1 : count;
    }

private:
    std::string bytes_;
    MemorySource source_;
};

TEST(NetlistReader, ReadErrorInsideABlockIsNotReportedAsMalformed) {
    // The reads fail inside a second component, among a net's nodes and right after an opener. The
    // s suffix gives the list elements one type, std::string, without which the loop's list could
    // not be deduced.
    for (const std::string& input : {component("R1", "0805", "1K") + "[\nR2\n", "(\nGND\nA-1\n"s, "[\n"s}) {
        BrokenSource source(input);
        // Blocks of 4 bytes, so the failure comes on a later read, after the block has been opened
        // from good data.
        LineReader lines(source, 4);
        StringSink sink;
        AsciiNetlistWriter writer(sink);
        ConversionTotals totals;
        PadsReaderLimits limits;
        // Read to a normal end, the same bytes would be a block cut short. The reader therefore
        // has to ask whether the input ended or failed before it blames the block.
        EXPECT_EQ(NetlistReader(lines, writer, totals, limits).convert().outcome, ConversionOutcome::ReadFailed)
            << input;
    }
}

}  // namespace
}  // namespace tresk
