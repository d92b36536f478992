// The conversion core, each build of it this CPU runs: what it takes itself and where it
// hands over to the line-by-line reader. (That both convert alike is the fuzz check's part.)
#include "netlist/read/block_core.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace tresk {
namespace {

struct CoreRun {
    Taken taken;
    std::string netName;  // a copy: taken.netName points into the reader's buffer
    std::string output;
};

// Fills a line reader with `input` and lets the core take what it can.
CoreRun takeFrom(const Core& core, const std::string& input, bool nodesOnly = false) {
    MemorySource source(input);
    LineReader lines(source);
    std::string_view first;
    // Reading one line fills the buffer; the core starts after it.
    EXPECT_TRUE(lines.next(first));
    StringSink sink;
    AsciiNetlistWriter writer(sink);
    CoreRun run;
    run.taken = nodesOnly ? takeNodes(lines.buffered(), writer, core) : takeBlocks(lines.buffered(), writer, core);
    writer.flush();
    run.netName = std::string(run.taken.netName);
    run.output = sink.bytes;
    return run;
}

const std::string kParts = "[\nU1\nDIP14\n74LS00\n\n\n\n]\n[\nR1\nAXIAL0.4\n10K\nvalue\n\n\n] x\n";
const std::string kNets = "(\nVCC\nU1-14\nR1-1\n)\n(\nGND\nU1-7\nU2-7\nU3-7\nU4-7\nU5-7\nU6-7\n)\n";

TEST(BlockCore, TakesPlainBlocksWholeWithLfAndCrLf) {
    for (const bool crlf : {false, true}) {
        std::string input = "skipped\n" + kParts + kNets;
        if (crlf) {
            std::string withCr;
            for (char c : input) withCr += c == '\n' ? std::string("\r\n") : std::string(1, c);
            input = withCr;
        }
        for (const Core& core : cores()) {
            SCOPED_TRACE(std::string(core.name) + (crlf ? ", CR LF" : ", LF"));
            const CoreRun run = takeFrom(core, input);
            EXPECT_EQ(run.taken.end, input.size());
            EXPECT_EQ(run.taken.lines, 16 + 5 + 9);
            EXPECT_EQ(run.taken.components, 2);
            EXPECT_EQ(run.taken.nets, 2);
            EXPECT_EQ(run.taken.nodes, 8);
            EXPECT_FALSE(run.taken.insideNet);
            EXPECT_EQ(
                run.output,
                "U1\t74LS00@DIP14\r\nR1\t10K@AXIAL0.4\r\n\r\n*NET*\r\n*SIGNAL* VCC\r\nU1.14 R1.1 \r\n*SIGNAL* GND\r\n"
                "U1.7 U2.7 U3.7 U4.7 U5.7 \r\nU6.7 ");
        }
    }
}

TEST(BlockCore, StopsAtTheFirstLineThatIsNotPlain) {
    struct Case {
        const char* what;
        std::string input;  // after a first line that the reader takes
        std::size_t takenBytes;
        bool insideNet;
    };
    const std::string part = "[\nU1\nDIP14\n74LS00\n\n\n\n]\n";
    const Case cases[] = {
        {"a designator PADS misreads", part + "[\nCAN BUS\nDB9\nx\n\n\n\n]\n", part.size(), false},
        {"an @ in a comment", part + "[\nR1\n0805\n1K@1%\n\n\n\n]\n", part.size(), false},
        {"an unclosed component", part + "[\nR1\n0805\n1K\n\n\n\n\n", part.size(), false},
        {"a NUL", part + "[\nR\0\n0805\n1K\n\n\n\n]\n"s, part.size(), false},
        {"a net name with a space", part + "(\n12 V\nU1-1\n)\n", part.size(), false},
        {"a node PADS misreads", part + "(\nGND\nU1-1\n-2\n)\n", part.size() + 11, true},
        {"a node line without a dash", part + "(\nGND\nU1\n)\n", part.size() + 6, true},
        {"a line longer than the core's window", part + "(\nGND\n" + std::string(70, 'U') + "-1\n)\n", part.size() + 6,
         true},
        {"a block cut by the end of the buffer", part + "[\nU2\nDIP", part.size(), false},
    };
    for (const Core& core : cores()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(core.name) + ", " + c.what);
            const CoreRun run = takeFrom(core, "first\n" + c.input);
            EXPECT_EQ(run.taken.end, 6 + c.takenBytes);
            EXPECT_EQ(run.taken.insideNet, c.insideNet);
            if (c.insideNet) {
                EXPECT_EQ(run.netName, "GND");
            }
        }
    }
}

TEST(BlockCore, NodeRunsEndAtTheFirstLineThatIsNotPlain) {
    // Runs of every length up to several windows, ended by each kind of line that a run
    // must not take; the five nodes to an output line go on across windows. The closing
    // line, dash and all, ends the net, which the core closes itself. All of it with LF and
    // with CR LF, where a dash just before the CR leaves no pin too.
    const std::string enders[] = {"-1\n", "U1-\n", "U1\n", "U1-1 x\n", "U1-1\tx\n", "U\0-1\n"s, "U1", ")-1\n"};
    for (const Core& core : cores()) {
        for (const std::string eol : {"\n", "\r\n"}) {
            for (std::string ender : enders) {
                if (ender.back() == '\n') ender.insert(ender.size() - 1, eol.substr(0, eol.size() - 1));
                for (int count = 0; count <= 23; ++count) {
                    SCOPED_TRACE(std::string(core.name) + (eol.size() == 2 ? ", CR LF, " : ", LF, ") +
                                 std::to_string(count) + " nodes, then " + ender);
                    std::string input = "(" + eol + "GND" + eol;
                    std::string expected = "\r\n*NET*\r\n*SIGNAL* GND\r\n";
                    for (int i = 0; i < count; ++i) {
                        const std::string designator = "U" + std::to_string(i * 37);
                        input += designator + "-" + std::to_string(i % 4 + 1) + eol;
                        expected += designator + "." + std::to_string(i % 4 + 1) + (i % 5 == 4 ? " \r\n" : " ");
                    }
                    const std::size_t stop = input.size();
                    input += ender;
                    const CoreRun run = takeFrom(core, "first" + eol + input);
                    const bool closing = ender[0] == ')';
                    EXPECT_EQ(run.taken.end, 5 + eol.size() + (closing ? input.size() : stop));
                    EXPECT_EQ(run.taken.nodes, count);
                    EXPECT_EQ(run.taken.insideNet, !closing);
                    EXPECT_EQ(run.output, expected);
                }
            }
        }
    }
}

TEST(BlockCore, NodeLinesWithMixedLineEndsConvertAlike) {
    // Among CR LF lines, one that ends in LF alone keeps its last byte; a CR inside a line is
    // text.
    for (const Core& core : cores()) {
        SCOPED_TRACE(core.name);
        const CoreRun run = takeFrom(core, "first\r\n(\r\nGND\r\nU1-1\r\nU2-22\nU3-3\r\nU\r4-5\r\nU6-78\n)\r\n");
        EXPECT_EQ(run.taken.nodes, 5);
        EXPECT_FALSE(run.taken.insideNet);
        EXPECT_EQ(run.output, "\r\n*NET*\r\n*SIGNAL* GND\r\nU1.1 U2.22 U3.3 U\r4.5 U6.78 \r\n");
    }
}

TEST(BlockCore, NodeLinesAloneLeaveTheClosingLine) {
    // Inside a net that the line-by-line reader opened: its ")" line is the reader's.
    for (const Core& core : cores()) {
        SCOPED_TRACE(core.name);
        const CoreRun run = takeFrom(core, "GND\nU1-1\nU2-2\n)\n(\nVCC\n", true);
        EXPECT_EQ(run.taken.end, 14u);
        EXPECT_EQ(run.taken.nodes, 2);
        EXPECT_EQ(run.taken.lines, 2);
        EXPECT_EQ(run.output, "U1.1 U2.2 ");
    }
}

}  // namespace
}  // namespace tresk

namespace tresk {
namespace {

// Where the buffer may hold a CR, an opening line of two bytes is "[" or "(" and a CR only: the
// core must not take "[x" or "(x" for an opener, but leave them to the line-by-line reader,
// which skips them.
TEST(BlockCore, TwoByteOpenersWithACrInTheBufferAreLeftAlone) {
    for (const Core& core : cores()) {
        for (const std::string opener : {"[x", "(x", "[\r\r", "(\r\r"}) {
            SCOPED_TRACE(std::string(core.name) + ", " + opener);
            const std::string input = "first\r\n" + opener + "\nR1\n0805\n1K\n\n\n\n]\nR1-1\n)\n";
            const CoreRun run = takeFrom(core, input);
            EXPECT_EQ(run.taken.components, 0);
            EXPECT_EQ(run.taken.nets, 0);
            EXPECT_EQ(run.output, "");
        }
        const CoreRun opened = takeFrom(core, "first\r\n[\r\nR1\r\n0805\r\n1K\r\n\r\n\r\n\r\n]\r\n");
        EXPECT_EQ(opened.taken.components, 1) << "[ and CR LF opens a block";
    }
}

}  // namespace
}  // namespace tresk
