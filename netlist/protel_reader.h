// Reads a Protel netlist in one pass and hands each part and net to the PADS writer:
//
//   [            a component block: designator, footprint, comment,
//   U1           three lines that are ignored, and a line opening with "]"
//   DIP14
//   74LS00
//
//
//
//   ]
//   (            a net block: the net name, then one designator-pin node
//   VCC          per line, up to a line opening with ")"
//   U1-14
//   R1-1
//   )
//
// Any other line between blocks is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "byte_buffer.h"
#include "byte_classes.h"
#include "component_record.h"
#include "conversion_totals.h"
#include "pads_reader_limits.h"
#include "pads_writer.h"

namespace tresk {

struct Core;

// Where the reader's bytes come from: a file in the program, a string in tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `room` bytes into `into`: the count, 0 at end of input, or -1 on a read error.
    virtual std::ptrdiff_t read(char* into, std::size_t room) = 0;
};

// Serves the bytes of a string, for tests and in-memory conversion.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : rest_(bytes) {}
    std::ptrdiff_t read(char* into, std::size_t room) override;

private:
    std::string_view rest_;
};

// The complete and partial lines the reader holds, with the classes of their bytes, for code
// that takes many lines at a time. Positions are offsets into `data`.
struct BufferedLines {
    const char* data;
    ClassWords classes;  // read only; word i of each class covers data[64 i, 64 i + 64)
    std::size_t begin;   // the first unread byte, at the start of a line
    std::size_t end;     // one past the last byte read; no line end is at or after it
    std::size_t nul;     // the first NUL at or after begin, or none (-1)
    bool mayHoldCr;      // false when no byte from begin to end is a CR
};

// Splits a byte source into lines, reading it in large blocks. A line ends at LF, and a
// CR just before the LF belongs to the line end; a Ctrl-Z (0x1A) ends the input, as it
// ends a DOS text file. Lines have no length limit: memory grows to the longest line.
// Each block is classified once as it is read (byte_classes.h): line ends come from its
// bit words, not from a search per line.
class LineReader {
public:
    static constexpr std::size_t kDefaultBlockSize = std::size_t{1} << 18;

    explicit LineReader(ByteSource& source, std::size_t blockSize = kDefaultBlockSize);

    // The next line's text, without its line end and cut at its first NUL byte. It points
    // into the buffer and stays valid until a later call refills it (see lineBuffered).
    // False at the end of input, with an empty text, and on every call after that.
    bool next(std::string_view& text);
    // True when the next line is in the buffer already, so that reading it moves nothing:
    // the texts handed out so far stay valid through that read.
    bool lineBuffered() const { return findLineEnd(begin_) != kNone || atEnd_; }
    // True when the input ended because the source failed, not because it was all read.
    bool readFailed() const { return readFailed_; }
    // The number of the line last handed out, counted from 1.
    std::int64_t lineNumber() const { return lineNumber_; }

    // The lines in the buffer, for taking many at once; then `consumed` says how far they
    // were taken: up to `to`, the start of a line before any NUL, `lines` lines in all.
    BufferedLines buffered() const { return {buffer_.data(), classes_, begin_, end_, nul_, mayHoldCr_}; }
    void consumed(std::size_t to, std::int64_t lines) {
        begin_ = to;
        lineNumber_ += lines;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::size_t findLineEnd(std::size_t from) const;
    bool fill();
    void clearPastEnd();
    void allocateClasses(std::size_t words);
    void cutAtNul(std::size_t lineEnd, std::size_t& length);

    ByteSource& source_;
    std::size_t blockSize_;
    ByteBuffer buffer_;  // the bytes read, then room for one whole chunk past them
    // The class words: one for each chunk of the buffer and one more, left unset until
    // classification writes them (clearing them would cost as much as a small conversion);
    // clear past end_.
    std::unique_ptr<std::uint64_t[]> classStore_;
    ClassWords classes_{};
    std::size_t begin_ = 0;    // first unread byte
    std::size_t end_ = 0;      // one past the last byte read
    std::size_t nul_ = kNone;  // first NUL at or after begin_, or none
    std::int64_t lineNumber_ = 0;
    bool mayHoldCr_ = true;  // false when the unread bytes hold no CR
    bool atEnd_ = false;
    bool readFailed_ = false;
};

// The first LF at or after `from`, from the line-end words; kNone when the buffer holds none.
inline std::size_t LineReader::findLineEnd(std::size_t from) const {
    std::size_t word = from / kClassChunk;
    std::uint64_t bits = classes_.lineEnds[word] & (~std::uint64_t{0} << (from % kClassChunk));
    const std::size_t lastWord = end_ / kClassChunk;
    while (bits == 0) {
        if (word >= lastWord) return kNone;
        bits = classes_.lineEnds[++word];
    }
    return word * kClassChunk + static_cast<std::size_t>(__builtin_ctzll(bits));
}

inline bool LineReader::next(std::string_view& text) {
    for (;;) {
        const std::size_t lf = findLineEnd(begin_);
        if (lf != kNone) {
            const char* start = buffer_.data() + begin_;
            std::size_t length = lf - begin_;
            if (length > 0 && start[length - 1] == '\r') --length;
            if (nul_ < lf) cutAtNul(lf, length);
            begin_ = lf + 1;
            ++lineNumber_;
            text = {start, length};
            return true;
        }
        if (atEnd_ || !fill()) break;
    }
    // A last line without LF is still a line; after it there is nothing.
    const std::size_t length = end_ - begin_;
    text = {buffer_.data() + begin_, nul_ < end_ ? nul_ - begin_ : length};
    nul_ = kNone;
    begin_ = end_;
    if (length == 0) return false;
    ++lineNumber_;
    return true;
}

enum class ConversionOutcome { Converted, MalformedComponent, MalformedNet, ReadFailed, WriteFailed };

struct ConversionResult {
    ConversionOutcome outcome = ConversionOutcome::Converted;
    // For a malformed block: the block's text fields as read, then the offending line.
    std::vector<std::string> report;
};

class NetlistReader {
public:
    // How the lines are taken: many at a time by the conversion core wherever they are plain
    // (block_core.h), or every line one by one, which states each rule plainly.
    enum class Pace { Blocks, LineByLine };

    // With Pace::Blocks, `core` is the build of the core to use (block_core.h); none, the
    // best for this CPU.
    NetlistReader(LineReader& lines, AsciiNetlistWriter& writer, ConversionTotals& totals, PadsReaderLimits& limits,
                  Pace pace = Pace::Blocks, const Core* core = nullptr);

    // Converts every block up to the end of input, or up to the first malformed block or
    // failed write. What was converted before a failure stays written. Every record written
    // is also checked against `limits`.
    ConversionResult convert();

private:
    bool readComponent(ConversionResult& result);
    bool readNet(ConversionResult& result);
    bool readNodes(ConversionResult& result);
    void keepAside(ComponentRecord& part);
    bool takeAhead(bool insideNet);

    LineReader& lines_;
    AsciiNetlistWriter& writer_;
    ConversionTotals& totals_;
    PadsReaderLimits& limits_;
    const bool inBlocks_;
    const Core& core_;
    std::string kept_[3];  // a component's fields, when the line buffer must move under them
    std::string netName_;
};

}  // namespace tresk
