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
#include <string>
#include <string_view>
#include <vector>

#include "byte_buffer.h"
#include "component_record.h"
#include "conversion_totals.h"
#include "pads_reader_limits.h"
#include "pads_writer.h"

namespace tresk {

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

// Splits a byte source into lines, reading it in large blocks. A line ends at LF, and a
// CR just before the LF belongs to the line end; a Ctrl-Z (0x1A) ends the input, as it
// ends a DOS text file. Lines have no length limit: memory grows to the longest line.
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
    bool lineBuffered() { return mask_ != 0 || findLineEnd() || atEnd_; }
    // True when the input ended because the source failed, not because it was all read.
    bool readFailed() const { return readFailed_; }
    // The number of the line last handed out, counted from 1.
    std::int64_t lineNumber() const { return lineNumber_; }

private:
    bool findLineEnd();
    bool nextAfterChunk(std::string_view& text);
    bool fill();
    void cutAtNul(std::size_t lineEnd, std::size_t& length);

    ByteSource& source_;
    std::size_t blockSize_;
    ByteBuffer buffer_;                               // the bytes read, then room for one whole chunk past them
    std::size_t begin_ = 0;                           // first unread byte
    std::size_t end_ = 0;                             // one past the last byte read
    std::size_t chunk_ = 0;                           // start of the 64-byte chunk that mask_ describes
    std::uint64_t mask_ = 0;                          // one bit for each LF in that chunk not yet taken
    std::size_t nul_ = static_cast<std::size_t>(-1);  // first NUL at or after begin_, or none
    std::int64_t lineNumber_ = 0;
    bool atEnd_ = false;
    bool readFailed_ = false;
};

// Line ends are found a chunk at a time and taken from the chunk's mask one by one, so a
// short line costs a few instructions instead of a search of its own.
inline bool LineReader::next(std::string_view& text) {
    if (mask_ == 0) return nextAfterChunk(text);
    const std::size_t lf = chunk_ + static_cast<std::size_t>(__builtin_ctzll(mask_));
    mask_ &= mask_ - 1;
    const char* start = buffer_.data() + begin_;
    std::size_t length = lf - begin_;
    if (length > 0 && start[length - 1] == '\r') --length;
    if (nul_ < lf) cutAtNul(lf, length);
    begin_ = lf + 1;
    ++lineNumber_;
    text = {start, length};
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
    NetlistReader(LineReader& lines, AsciiNetlistWriter& writer, ConversionTotals& totals, PadsReaderLimits& limits);

    // Converts every block up to the end of input, or up to the first malformed block or
    // failed write. What was converted before a failure stays written. Every record written
    // is also checked against `limits`.
    ConversionResult convert();

private:
    bool readComponent(ConversionResult& result);
    bool readNet(ConversionResult& result);
    void keepAside(ComponentRecord& part);

    LineReader& lines_;
    AsciiNetlistWriter& writer_;
    ConversionTotals& totals_;
    PadsReaderLimits& limits_;
    std::string kept_[3];  // a component's fields, when the line buffer must move under them
    std::string netName_;
};

}  // namespace tresk
