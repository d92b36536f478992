// Splits the input into lines: a line ends at LF (a CR before it belongs to the line end),
// a NUL byte ends a line's text, a Ctrl-Z ends the input, and a byte-order mark is no part
// of the first line. It knows nothing of what the lines hold: the layouts read them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "netlist/base/byte_buffer.h"
#include "netlist/base/misread_tally.h"
#include "netlist/read/byte_classes.h"
#include "netlist/read/byte_source.h"

namespace tresk {

// The complete and partial lines the reader holds, with the classes of their bytes, for code
// that takes many lines at a time. Positions are offsets into `data`.
struct BufferedLines {
    const char* data;
    ClassWords classes;        // read only; word i of each class covers data[64 i, 64 i + 64)
    std::size_t begin;         // the first unread byte, at the start of a line
    std::size_t end;           // one past the last byte read; no line end is at or after it
    std::size_t nul;           // the first NUL at or after begin, or none (-1)
    bool mayHoldCr;            // false when no byte from begin to end is a CR
    std::int64_t linesBefore;  // the lines before begin, so the line at begin is this + 1
};

// What the input loses before its lines are read, or how it is not what tresk reads; told
// to the user after the conversion.
struct InputLosses {
    MisreadTally nulLines;  // lines read whose text a NUL byte ends early
    // The line of the Ctrl-Z that ended the input when more of the file follows it, or 0.
    std::int64_t ctrlZLine = 0;
    // Characters of UTF-16 input that could not be decoded and are read as U+FFFD: a surrogate
    // without its partner, an odd last byte. Its text is left empty.
    MisreadTally undecodable;
    MisreadTally openerLines;            // lines outside a block that begin with "[" or "(" and hold more
};

// Splits a byte source into lines, reading it in large blocks. A line ends at LF, and a
// CR just before the LF belongs to the line end; a Ctrl-Z (0x1A) ends the input, as it
// ends a DOS text file. Lines have no length limit: memory grows to the longest line that
// is kept, while a line that is passed over (skip) costs no more than a block.
// Each block is classified once as it is read (byte_classes.h): line ends come from its
// bit words, not from a search per line.
class LineReader {
public:
    static constexpr std::size_t kDefaultBlockSize = std::size_t{1} << 18;
    // The block for an input of `inputBytes` bytes (0: not known, as of a pipe): a power of
    // two of about a 32nd of it, from 32 KiB up to kDefaultBlockSize, so that the buffer and
    // its classes of a small input take memory in proportion to it. The lines, and what is
    // made of them, are the same for every block size.
    static std::size_t blockSizeFor(std::uint64_t inputBytes);

    explicit LineReader(ByteSource& source, std::size_t blockSize = kDefaultBlockSize);

    // The next line's text, without its line end and cut at its first NUL byte. It points
    // into the buffer and stays valid until a later call refills it (see lineBuffered).
    // False at the end of input, with an empty text, and on every call after that.
    bool next(std::string_view& text);
    // The next line, as next() reads it, for a line whose text is looked at but not kept:
    // `head` is at most its first kSkippedHead bytes, and the rest is passed over as it is read.
    // The texts handed out before may move. The head holds the whole of a character across a
    // warning's cut of kTallyTextRoom bytes (up to three more), so that the cut made of the
    // head is the one made of the whole line.
    static constexpr std::size_t kSkippedHead = kTallyTextRoom + 3;
    bool skip(std::string_view& head);
    // True when the next line begins with `prefix`; it is read in, not taken.
    bool nextLineBeginsWith(std::string_view prefix);
    // True when the next line is in the buffer already, so that reading it moves nothing:
    // the texts handed out so far stay valid through that read.
    bool lineBuffered() const { return findLineEnd(begin_) != kNone || atEnd_; }
    // True when the input ended because the source failed, not because it was all read.
    bool readFailed() const { return readFailed_; }
    // True when the input ended because no memory could be had for a longer line.
    bool outOfMemory() const { return outOfMemory_; }
    // What was lost of the lines read so far: NUL bytes, and a Ctrl-Z with more after it.
    void noteLosses(InputLosses& losses) const;
    // Lists every line that a NUL byte cuts short in `list`, as it is read.
    void listRecords(RecordList* list) {
        nulLines_.list = list;
        nulLines_.listKind = static_cast<int>(WarningKind::NulLines);
    }
    // The number of the line last handed out, counted from 1.
    std::int64_t lineNumber() const { return lineNumber_; }
    // The start of the input's text as read so far, up to kInputStartSize bytes of it: before
    // any Ctrl-Z, and without a UTF-8 byte-order mark. It tells what kind of file an input
    // that holds no netlist is.
    static constexpr std::size_t kInputStartSize = 4096;
    std::string_view inputStart() const;

    // The lines in the buffer, for taking many at once; then `consumed` says how far they
    // were taken: up to `to`, the start of a line before any NUL, `lines` lines in all.
    BufferedLines buffered() const { return {buffer_.data(), classes_, begin_, end_, nul_, mayHoldCr_, lineNumber_}; }
    void consumed(std::size_t to, std::int64_t lines) {
        begin_ = to;
        lineNumber_ += lines;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // A skipped line is held up to this many bytes, or a block when that is more.
    static constexpr std::size_t kPassOverFrom = 4096;
    static constexpr std::size_t kMarkSize = 3;  // a UTF-8 byte-order mark

    std::size_t findLineEnd(std::size_t from) const;
    // Hands out the line that ends at the LF at `lf`.
    void takeLine(std::size_t lf, std::string_view& text);
    // skip() of a line whose end is not in the buffer yet.
    bool skipUnbuffered(std::string_view& head);
    bool fill();
    static ClassWords classWordsIn(std::uint64_t* store, std::size_t words);
    bool growTo(std::size_t capacity);
    void clearPastEnd();
    void cutAtNul(std::size_t lineEnd, std::size_t& length);
    void noteCtrlZ(std::size_t ctrlZ, std::size_t readEnd);
    void reachEnd();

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
    bool outOfMemory_ = false;
    std::string skippedHead_;      // the start of a skipped line longer than the buffer holds
    std::string firstBytes_;       // the first bytes of the input, for its byte-order mark and kind
    bool firstBytesSeen_ = false;  // and whether they have been looked at
    MisreadTally nulLines_;
    bool ctrlZFollowed_ = false;  // a Ctrl-Z ended the input, and more bytes came after it
    bool ctrlZStartsLine_ = false;
    std::int64_t ctrlZLine_ = 0;  // its line, once the lines before it are all read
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

inline void LineReader::takeLine(std::size_t lf, std::string_view& text) {
    const char* start = buffer_.data() + begin_;
    std::size_t length = lf - begin_;
    if (length > 0 && start[length - 1] == '\r') --length;
    ++lineNumber_;
    if (nul_ < lf) cutAtNul(lf, length);
    begin_ = lf + 1;
    text = {start, length};
}

inline bool LineReader::skip(std::string_view& head) {
    // A line in the buffer already is read as any other.
    const std::size_t lf = findLineEnd(begin_);
    if (lf == kNone) return skipUnbuffered(head);
    takeLine(lf, head);
    return true;
}

inline bool LineReader::next(std::string_view& text) {
    for (;;) {
        const std::size_t lf = findLineEnd(begin_);
        if (lf != kNone) {
            takeLine(lf, text);
            return true;
        }
        if (atEnd_ || !fill()) break;
    }
    // A last line without LF is still a line; after it there is nothing. A line cut short
    // for want of memory is not.
    const std::size_t length = outOfMemory_ ? 0 : end_ - begin_;
    text = {buffer_.data() + begin_, nul_ < end_ ? std::min(nul_ - begin_, length) : length};
    const bool cut = nul_ < end_ && length > 0;
    nul_ = kNone;
    begin_ = end_;
    if (length == 0) {
        reachEnd();
        return false;
    }
    ++lineNumber_;
    if (cut) tallyRecord(nulLines_, text, lineNumber_);
    return true;
}

}  // namespace tresk
