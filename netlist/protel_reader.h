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
#include <string>
#include <string_view>
#include <vector>

#include "component_record.h"
#include "conversion_totals.h"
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

    // The next line's text, without its line end and cut at its first NUL byte; it stays
    // valid until the next call. False at the end of input, with an empty text, and on
    // every call after that.
    bool next(std::string_view& text);
    // True when the input ended because the source failed, not because it was all read.
    bool readFailed() const { return readFailed_; }

private:
    bool fill();

    ByteSource& source_;
    std::size_t blockSize_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;    // first unread byte
    std::size_t end_ = 0;      // one past the last byte read
    std::size_t scanned_ = 0;  // unread bytes already known to hold no LF
    bool atEnd_ = false;
    bool readFailed_ = false;
};

enum class ConversionOutcome { Converted, MalformedComponent, MalformedNet, ReadFailed, WriteFailed };

struct ConversionResult {
    ConversionOutcome outcome = ConversionOutcome::Converted;
    // For a malformed block: the block's text fields as read, then the offending line.
    std::vector<std::string> report;
};

class NetlistReader {
public:
    NetlistReader(LineReader& lines, AsciiNetlistWriter& writer, ConversionTotals& totals);

    // Converts every block up to the end of input, or up to the first malformed block or
    // failed write. What was converted before a failure stays written.
    ConversionResult convert();

private:
    bool readComponent(ConversionResult& result);
    bool readNet(ConversionResult& result);

    LineReader& lines_;
    AsciiNetlistWriter& writer_;
    ConversionTotals& totals_;
    ComponentRecord record_;
    std::string netName_;
};

}  // namespace tresk
