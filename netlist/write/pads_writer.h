// Writes a PADS ASCII netlist, one record at a time, in the order it is called:
//
//   !PADS-POWERPCB-V2005.0-MILS-250L-CP936! NETLIST FILE FROM PADS LOGIC V2005.0
//   *REMARK* board.net
//
//   *PART*       ITEMS
//   U1<TAB>74LS00@DIP14
//
//   *NET*
//   *SIGNAL* VCC
//   U1.14 R1.1
//
//   *END*     OF ASCII OUTPUT FILE
//
// Every line ends in CR LF, and every node is followed by a space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "netlist/base/byte_buffer.h"
#include "netlist/base/component_record.h"

namespace tresk {

// Where the writer's bytes go: a file in the program, a string in tests.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Takes all `size` bytes to write; false when they, or bytes taken before them, could
    // not all be written. A sink may still be writing them when it returns, so they must
    // stay as they are until its next call to write or finish returns.
    virtual bool write(const char* data, std::size_t size) = 0;
    // Returns once every byte taken is written; false when any could not be.
    virtual bool finish() { return true; }
};

// Collects everything written to it, for tests and in-memory conversion.
class StringSink : public ByteSink {
public:
    bool write(const char* data, std::size_t size) override;
    std::string bytes;
};

class AsciiNetlistWriter {
    static constexpr int kNodesPerLine = 5;

public:
    static constexpr std::size_t kDefaultBufferSize = std::size_t{1} << 20;
    // The buffer for the output of an input of `inputBytes` bytes (0: not known): a power of
    // two of about a 16th of it, from 64 KiB up to kDefaultBufferSize, so that the two buffers
    // of a small output take memory in proportion to it.
    static std::size_t bufferSizeFor(std::uint64_t inputBytes);

    // Output is collected in a buffer of `bufferSize` bytes and handed to `sink` when full,
    // and then collected in a second one while the sink may still be writing the first; a
    // single record longer than that grows the buffer.
    explicit AsciiNetlistWriter(ByteSink& sink, std::size_t bufferSize = kDefaultBufferSize);
    // The sink may still be writing from a buffer, which goes with the writer: it is waited for.
    ~AsciiNetlistWriter() { sink_.finish(); }
    AsciiNetlistWriter(const AsciiNetlistWriter&) = delete;
    AsciiNetlistWriter& operator=(const AsciiNetlistWriter&) = delete;

    // Identification line, remark line with the input path as typed, part-section title.
    void writeHeader(std::string_view inputPath);
    // One part line: designator, TAB, comment, and "@" footprint unless it is empty.
    // After any signal it first opens a new part section, so that no part lands in a net.
    void writePart(const ComponentRecord& part);
    // A signal title; the line end before it closes the previous node line. The first signal
    // after a part section opens the net section with a "*NET*" line.
    void beginSignal(std::string_view netName);
    // One node, written designator "." pin and a space; every fifth node ends the line.
    void writeNode(std::string_view designator, std::string_view pin);

    // Many records written as the three operations above write them, with one room check for
    // all of them: the conversion core writes a stretch of plain records through this. Their
    // texts lie in the line reader's buffer (BufferedLines), which may be read up to
    // kReadableAfterText bytes past a text's start, so that a short text is one fixed copy.
    static constexpr std::size_t kReadableAfterText = 16;
    class Stretch {
    public:
        void part(const ComponentRecord& part) {
            if (!inPartSection_) {
                out_ = copy(out_, kPartSectionOpening);
                inPartSection_ = true;
            }
            out_ = copy(out_, part.designator);
            *out_++ = '\t';
            out_ = copy(out_, part.comment);
            if (!part.footprint.empty()) {
                *out_++ = '@';
                out_ = copy(out_, part.footprint);
            }
            out_ = copy(out_, kLineEnd);
        }
        void signal(std::string_view netName) {
            out_ = copy(out_, inPartSection_ ? kNetSectionOpening : kSignalOpening);
            out_ = copy(out_, netName);
            out_ = copy(out_, kLineEnd);
            inPartSection_ = false;
            nodesLeftOnLine_ = kNodesPerLine;
        }
        // One node of `size` bytes with the dash between designator and pin at `dash`.
        void node(const char* text, std::size_t size, std::size_t dash) {
            char* dot = out_ + dash;
            out_ = copy(out_, {text, size});
            *dot = '.';
            *out_++ = ' ';
            if (--nodesLeftOnLine_ == 0) {
                out_ = copy(out_, kLineEnd);
                nodesLeftOnLine_ = kNodesPerLine;
            }
        }

        // Whole node lines, the `size` bytes at `text`, at most kNodeRun: their LFs at the
        // bits of `lineEnds` and the dash of each node at the bits of `dashes`. Written as node()
        // writes each of them, by a recoder (byte_classes.h) that turns all their LFs and dashes
        // at once; `text` may be read kNodeRun bytes from its start.
        template <class Recoder>
        void nodeLines(const char* text, std::size_t size, std::uint64_t lineEnds, std::uint64_t dashes) {
            char* const run = out_;
            Recoder::recode(text, dashes, '.', ' ', run);
            int nodes = __builtin_popcountll(lineEnds);
            std::size_t moved = 0;  // by the line ends put in so far
            while (nodes >= nodesLeftOnLine_) {
                std::uint64_t lastOnLine = lineEnds;
                for (int i = 1; i < nodesLeftOnLine_; ++i) lastOnLine &= lastOnLine - 1;
                // What follows the line's last node moves on to make room for the line end.
                char* const lineEnd = run + moved + static_cast<unsigned>(__builtin_ctzll(lastOnLine)) + 1;
                char moving[kNodeRun];
                std::memcpy(moving, lineEnd, kNodeRun);
                std::memcpy(lineEnd + kLineEnd.size(), moving, kNodeRun);
                std::memcpy(lineEnd, kLineEnd.data(), kLineEnd.size());
                moved += kLineEnd.size();
                lineEnds = lastOnLine & (lastOnLine - 1);
                nodes -= nodesLeftOnLine_;
                nodesLeftOnLine_ = kNodesPerLine;
            }
            out_ = run + moved + size;
            nodesLeftOnLine_ -= nodes;
        }
        static constexpr std::size_t kNodeRun = 64;

    private:
        friend class AsciiNetlistWriter;
        Stretch(char* out, int nodesLeftOnLine, bool inPartSection)
            : out_(out), nodesLeftOnLine_(nodesLeftOnLine), inPartSection_(inPartSection) {}
        static char* copy(char* out, std::string_view text) {
            if (text.size() <= kReadableAfterText) {
                std::memcpy(out, text.data(), kReadableAfterText);
            } else {
                std::memcpy(out, text.data(), text.size());
            }
            return out + text.size();
        }
        char* out_;
        int nodesLeftOnLine_;
        bool inPartSection_;
    };
    // A stretch takes up to stretchInput() bytes of Protel text, so that its records fill
    // a quarter of the output buffer at most, and then one record or window of at most
    // kStretchOvershoot bytes more.
    static constexpr std::size_t kStretchOvershoot = 128;
    std::size_t stretchInput() const { return buffer_.size() / (4 * kLongestGrowth); }
    Stretch beginStretch(std::size_t inputBytes);
    void endStretch(const Stretch& stretch);

    // The end marker, on a line of its own after an empty line or the last node line.
    void writeEnd();

    // Hands everything still buffered to the sink and waits until it is written; false
    // once any write has failed.
    bool flush();
    // True once the sink has refused a write; later output is dropped.
    bool failed() const { return failed_; }

private:
    // PADS tools read these files as DOS text. The texts that a stretch writes are padded to
    // at least kReadableAfterText bytes, so that it copies them as it copies a field.
    static constexpr std::string_view kLineEnd{"\r\n\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 2};
    static constexpr std::string_view kPartTitle = "*PART*       ITEMS";
    static constexpr std::string_view kPartSectionOpening = "\r\n*PART*       ITEMS\r\n";
    static constexpr std::string_view kSignalTitle = "*SIGNAL* ";
    static constexpr std::string_view kSignalOpening{"\r\n*SIGNAL* \0\0\0\0\0", 11};
    // PADS readers take signals only inside a net section, which this line opens.
    static constexpr std::string_view kNetTitle = "*NET*";
    static constexpr std::string_view kNetSectionOpening = "\r\n*NET*\r\n*SIGNAL* ";
    // No record is more than four times as long as its Protel text: a part after a signal
    // gets a section title of 22 bytes for its 17 or more, a net a title of 13 bytes and
    // more for its 5 or more. The "*NET*" line of 7 bytes comes once after each part, whose
    // part line is at least 6 bytes shorter than its block.
    static constexpr std::size_t kLongestGrowth = 4;

    char* reserve(std::size_t size);
    void makeRoom(std::size_t size);
    void handOver();
    void commit(const char* end);
    void put(std::initializer_list<std::string_view> pieces);

    ByteSink& sink_;
    ByteBuffer buffer_;  // the one being filled
    ByteBuffer spare_;   // the one the sink may still be writing
    std::size_t used_ = 0;
    bool failed_ = false;
    bool inPartSection_ = true;
    int nodesLeftOnLine_ = kNodesPerLine;  // nodes still to come before the node line ends
};

}  // namespace tresk
