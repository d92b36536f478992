// PADS writer: exact bytes of every record, line wrapping, sections, buffering, failures.
#include "netlist/write/pads_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace tresk {
namespace {

// What writeHeader("board.net") must give, byte for byte. The heading of the first part section is
// already in it, so an expected text that opens with a part carries no heading of its own.
const std::string kHeader =
    "!PADS-POWERPCB-V2005.0-MILS-250L-CP936! NETLIST FILE FROM PADS LOGIC V2005.0\r\n"
    "*REMARK* board.net\r\n"
    "\r\n"
    "*PART*       ITEMS\r\n";

// Pins are all 7 and the numbering starts again at U1 on each call, so only `count` decides where
// the node lines wrap.
void nodes(AsciiNetlistWriter& writer, int count) {
    for (int i = 1; i <= count; ++i) writer.writeNode("U" + std::to_string(i), "7");
}

TEST(AsciiNetlistWriter, WorkedExample) {
    StringSink sink;
    AsciiNetlistWriter writer(sink);
    writer.writeHeader("board.net");
    // The fields go in as name, footprint, comment, but the line gives the comment before the
    // footprint: U1, DIP14, 74LS00 becomes U1, a tab, then 74LS00@DIP14.
    writer.writePart({"U1", "DIP14", "74LS00"});
    writer.writePart({"R1", "AXIAL0.4", "10K"});
    writer.beginSignal("VCC");
    writer.writeNode("U1", "14");
    writer.writeNode("R1", "1");
    writer.beginSignal("GND");
    // Five nodes fill a line, which the writer ends itself. The CR LF that opens the end record
    // then shows as an empty line, whereas after VCC's two nodes the CR LF before the next signal
    // only ends their line.
    nodes(writer, 5);
    writer.writeEnd();
    // The writer holds output back, so the sink's bytes can be compared only after a flush.
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(sink.bytes, kHeader +
                              "U1\t74LS00@DIP14\r\n"
                              "R1\t10K@AXIAL0.4\r\n"
                              "\r\n*NET*\r\n*SIGNAL* VCC\r\n"
                              "U1.14 R1.1 \r\n"
                              "*SIGNAL* GND\r\n"
                              "U1.7 U2.7 U3.7 U4.7 U5.7 \r\n"
                              "\r\n*END*     OF ASCII OUTPUT FILE\r\n");
}

// `write` gets a writer whose header is done, and the loop in RecordLayout adds the end record, so
// `body` must include that record. Being a plain function pointer, `write` takes only lambdas that
// capture nothing.
struct Case {
    const char* what;
    void (*write)(AsciiNetlistWriter&);
    std::string body;  // everything after the header
};

const Case kCases[] = {
    {"no parts, no signals", [](AsciiNetlistWriter&) {}, "\r\n*END*     OF ASCII OUTPUT FILE\r\n"},
    {"empty comment",
     [](AsciiNetlistWriter& w) {
         // An empty comment keeps the @, while an empty footprint drops it.
         w.writePart({"R1", "0805", ""});
     },
     "R1\t@0805\r\n\r\n*END*     OF ASCII OUTPUT FILE\r\n"},
    {"empty footprint",
     [](AsciiNetlistWriter& w) {
         w.writePart({"R1", "", "10K"});
     },
     "R1\t10K\r\n\r\n*END*     OF ASCII OUTPUT FILE\r\n"},
    {"signal with no nodes",
     [](AsciiNetlistWriter& w) {
         // NC gets no nodes, yet the CR LF before the next signal is still written and leaves an
         // empty line.
         w.beginSignal("NC");
         w.beginSignal("GND");
     },
     "\r\n*NET*\r\n*SIGNAL* NC\r\n\r\n*SIGNAL* GND\r\n\r\n*END*     OF ASCII OUTPUT FILE\r\n"},
    {"seven nodes wrap after the fifth",
     [](AsciiNetlistWriter& w) {
         w.beginSignal("GND");
         nodes(w, 7);
     },
     "\r\n*NET*\r\n*SIGNAL* GND\r\nU1.7 U2.7 U3.7 U4.7 U5.7 \r\nU6.7 U7.7 \r\n*END*     OF ASCII OUTPUT FILE\r\n"},
    {"part after an open node line opens a new part section",
     [](AsciiNetlistWriter& w) {
         w.beginSignal("VCC");
         nodes(w, 2);
         // The CR LF that opens the section ends VCC's unfinished line. C1 brings the part heading
         // back, C2 follows without one, and the next signal needs a new *NET*.
         w.writePart({"C1", "0603", "100nF"});
         w.writePart({"C2", "0603", "1uF"});
         w.beginSignal("GND");
         nodes(w, 1);
     },
     "\r\n*NET*\r\n*SIGNAL* VCC\r\nU1.7 U2.7 \r\n*PART*       ITEMS\r\nC1\t100nF@0603\r\nC2\t1uF@0603\r\n"
     "\r\n*NET*\r\n*SIGNAL* GND\r\nU1.7 \r\n*END*     OF ASCII OUTPUT FILE\r\n"},
    {"part after a full node line opens a new part section after an empty line",
     [](AsciiNetlistWriter& w) {
         w.beginSignal("GND");
         nodes(w, 5);
         w.writePart({"C1", "0603", "100nF"});
     },
     "\r\n*NET*\r\n*SIGNAL* GND\r\nU1.7 U2.7 U3.7 U4.7 U5.7 \r\n\r\n*PART*       ITEMS\r\nC1\t100nF@0603\r\n"
     "\r\n*END*     OF ASCII OUTPUT FILE\r\n"},
    {"text passes through unchanged",
     [](AsciiNetlistWriter& w) {
         w.writePart({"D/A/C1", "SOT-23 \xCF\x95", "10K 1%"});
         w.beginSignal("S1: AIN1-");
         w.writeNode("Main Arduino", "28-2");
     },
     "D/A/C1\t10K 1%@SOT-23 \xCF\x95\r\n\r\n*NET*\r\n*SIGNAL* S1: AIN1-\r\nMain Arduino.28-2 \r\n"
     "*END*     OF ASCII OUTPUT FILE\r\n"},
};

TEST(AsciiNetlistWriter, RecordLayout) {
    for (const Case& c : kCases) {
        StringSink sink;
        // A fresh writer for each case, because the open section and the nodes on the current line
        // carry over between calls.
        AsciiNetlistWriter writer(sink);
        writer.writeHeader("board.net");
        c.write(writer);
        writer.writeEnd();
        ASSERT_TRUE(writer.flush());
        EXPECT_EQ(sink.bytes, kHeader + c.body) << c.what;
    }
}

// Counts the sink's writes, so that buffering can be seen.
class CountingSink : public StringSink {
public:
    bool write(const char* data, std::size_t size) override {
        ++writes;
        return StringSink::write(data, size);
    }
    int writes = 0;
};

TEST(AsciiNetlistWriter, CollectsOutputIntoLargeWrites) {
    CountingSink sink;
    AsciiNetlistWriter writer(sink, 64);
    writer.writeHeader("board.net");
    // Longer than the 64 given to the writer, so a single record that cannot fit must still come
    // out whole and in order.
    const std::string longFootprint(200, 'F');
    writer.writePart({"R1", longFootprint, "10K"});
    std::string expected = kHeader + "R1\t10K@" + longFootprint + "\r\n";
    for (int i = 0; i < 100; ++i) {
        writer.writePart({"R" + std::to_string(i), "0805", "1K"});
        expected += "R" + std::to_string(i) + "\t1K@0805\r\n";
    }
    writer.writeEnd();
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(sink.bytes, expected + "\r\n*END*     OF ASCII OUTPUT FILE\r\n");
    // The output is 1653 bytes, about 26 blocks of 64. The limit leaves some slack but fails a
    // writer that passes on each of the 100 short records by itself.
    EXPECT_LT(sink.writes, 40);
}

class FullSink : public ByteSink {
public:
    bool write(const char*, std::size_t) override {
        ++writes;
        return false;
    }
    int writes = 0;
};

TEST(AsciiNetlistWriter, RefusedWriteIsKeptAsFailure) {
    FullSink sink;
    AsciiNetlistWriter writer(sink, 16);
    writer.writeHeader("board.net");
    // These calls report nothing themselves: a caller may go on writing after a refusal and ask
    // once at the end.
    for (int i = 0; i < 100; ++i) writer.writePart({"R1", "0805", "1K"});
    EXPECT_TRUE(writer.failed());
    EXPECT_FALSE(writer.flush());
    // Once refused, the sink is not asked again.
    EXPECT_EQ(sink.writes, 1);
}

// A disk that fills while the last block is written: every write was taken, and only finish
// tells that one of them failed. flush must say so, or the run would end with status 0 and a
// truncated output.
TEST(AsciiNetlistWriter, AFinishThatFailsMakesTheFlushFail) {
    class FailingFinish : public StringSink {
    public:
        bool finish() override { return false; }
    };
    FailingFinish sink;
    AsciiNetlistWriter writer(sink, 16);
    writer.writeHeader("board.net");
    writer.writeEnd();
    // Every write was taken, so nothing has failed yet. The failure first shows in the result of
    // flush, which a caller therefore has to check even when failed() is false.
    EXPECT_FALSE(writer.failed());
    EXPECT_FALSE(writer.flush());
}

}  // namespace
}  // namespace tresk
