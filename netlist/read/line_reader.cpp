// The line reader.
#include "netlist/read/line_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tresk {

namespace {

constexpr char kCtrlZ = '\x1a';
constexpr std::string_view kUtf8Mark = "\xef\xbb\xbf";
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The bits of the first `count` bytes of a chunk.
std::uint64_t firstBits(std::size_t count) {
    return count >= kClassChunk ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

std::size_t findByte(const char* data, std::size_t from, std::size_t to, char byte) {
    const void* found = std::memchr(data + from, byte, to - from);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : kNone;
}

}  // namespace

std::size_t LineReader::blockSizeFor(std::uint64_t inputBytes) {
    if (inputBytes == 0) return kDefaultBlockSize;
    std::size_t size = std::size_t{1} << 15;
    while (size < kDefaultBlockSize && 32 * std::uint64_t{size} < inputBytes) size *= 2;
    return size;
}

LineReader::LineReader(ByteSource& source, std::size_t blockSize)
    : source_(source), blockSize_(blockSize == 0 ? 1 : blockSize), buffer_(blockSize_ + kClassChunk) {
    const std::size_t words = blockSize_ / kClassChunk + 2;
    classStore_.reset(new std::uint64_t[kClassCount * words]);
    classes_ = classWordsIn(classStore_.get(), words);
    for (std::uint64_t* ClassWords::*kind : kEveryClass) (classes_.*kind)[0] = (classes_.*kind)[1] = 0;
}

// The class arrays in `store`, `words` words each, one after another.
ClassWords LineReader::classWordsIn(std::uint64_t* store, std::size_t words) {
    ClassWords classes{};
    for (std::uint64_t* ClassWords::*kind : kEveryClass) {
        classes.*kind = store;
        store += words;
    }
    return classes;
}

// Makes room for `capacity` bytes and their classes, keeping those read; false, with nothing
// changed, when the memory cannot be had.
bool LineReader::growTo(std::size_t capacity) {
    const std::size_t words = capacity / kClassChunk + 2;
    std::unique_ptr<std::uint64_t[]> store(new (std::nothrow) std::uint64_t[kClassCount * words]);
    if (!store) return false;
    try {
        buffer_.grow(capacity + kClassChunk, end_);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const ClassWords classes = classWordsIn(store.get(), words);
    for (std::uint64_t* ClassWords::*kind : kEveryClass) {
        std::memcpy(classes.*kind, classes_.*kind, (end_ / kClassChunk + 2) * sizeof(std::uint64_t));
    }
    classStore_ = std::move(store);
    classes_ = classes;
    return true;
}

// A NUL ends the text of the line that holds it, the line from begin_ to `lineEnd`; the
// search for the next NUL goes on after the line.
void LineReader::cutAtNul(std::size_t lineEnd, std::size_t& length) {
    length = std::min(length, nul_ - begin_);
    tallyRecord(nulLines_, {buffer_.data() + begin_, length}, lineNumber_);
    nul_ = findByte(buffer_.data(), lineEnd + 1, end_, '\0');
}

// A Ctrl-Z at `ctrlZ` ends the input; the bytes read went on to `readEnd`. Whether the file
// holds more after it is worth one more read to know, so that the user can be told.
void LineReader::noteCtrlZ(std::size_t ctrlZ, std::size_t readEnd) {
    ctrlZStartsLine_ = ctrlZ == begin_ || buffer_.data()[ctrlZ - 1] == '\n';
    char after;
    ctrlZFollowed_ = ctrlZ + 1 < readEnd || source_.read(&after, 1) > 0;
}

// The reading has met the end of input: a Ctrl-Z with more after it now has its line, one
// after the last when the Ctrl-Z starts a line of its own.
void LineReader::reachEnd() {
    if (ctrlZFollowed_ && ctrlZLine_ == 0) ctrlZLine_ = lineNumber_ + (ctrlZStartsLine_ ? 1 : 0);
}

void LineReader::noteLosses(InputLosses& losses) const {
    losses.nulLines = nulLines_;
    losses.ctrlZLine = ctrlZLine_;
    // A conversion that stops at a line the Ctrl-Z cut short (a malformed block) has read up
    // to the Ctrl-Z as well, though not to the end: that line is the Ctrl-Z's.
    if (ctrlZFollowed_ && ctrlZLine_ == 0 && !ctrlZStartsLine_ && begin_ >= end_) losses.ctrlZLine = lineNumber_;
}

std::string_view LineReader::inputStart() const {
    std::string_view start = firstBytes_;
    start = start.substr(0, start.find(kCtrlZ));
    if (start.substr(0, kMarkSize) == kUtf8Mark) start.remove_prefix(kMarkSize);
    return start;
}

bool LineReader::nextLineBeginsWith(std::string_view prefix) {
    while (end_ - begin_ < prefix.size() && findLineEnd(begin_) == kNone && !atEnd_) fill();
    return end_ - begin_ >= prefix.size() && std::memcmp(buffer_.data() + begin_, prefix.data(), prefix.size()) == 0;
}

bool LineReader::skipUnbuffered(std::string_view& head) {
    // A line that ends within a block (or 4 KiB, when blocks are smaller) is read as any other;
    // one that fills that much without ending is passed over.
    const std::size_t passOverFrom = std::max(blockSize_, kPassOverFrom);
    while (findLineEnd(begin_) == kNone && !atEnd_ && end_ - begin_ < passOverFrom) fill();
    if (findLineEnd(begin_) != kNone || atEnd_) return next(head);

    // Its head is kept aside, and the rest is let go a block at a time up to its LF.
    const std::size_t headEnd = std::min({begin_ + kSkippedHead, nul_, end_});
    skippedHead_.assign(buffer_.data() + begin_, headEnd - begin_);
    bool holdsNul = nul_ < end_;
    std::size_t lf = kNone;
    while (lf == kNone) {
        begin_ = end_ = 0;
        nul_ = kNone;
        clearPastEnd();
        if (atEnd_ || !fill()) break;
        lf = findLineEnd(0);
        holdsNul = holdsNul || nul_ < std::min(lf, end_);
    }
    // Without an LF the line ends the input, as a last line without one does.
    begin_ = lf == kNone ? end_ : lf + 1;
    if (nul_ < begin_) nul_ = findByte(buffer_.data(), begin_, end_, '\0');
    ++lineNumber_;
    if (holdsNul) tallyRecord(nulLines_, skippedHead_, lineNumber_);
    head = skippedHead_;
    return true;
}

// Nothing past end_ counts: the bits of the bytes there (whatever the buffer held) go, and the
// word after the last, which a window from near the end reads too, is clear.
void LineReader::clearPastEnd() {
    const std::size_t last = end_ / kClassChunk;
    for (std::uint64_t* ClassWords::*kind : kEveryClass) {
        std::uint64_t* words = classes_.*kind;
        // A last word that classification did not reach is cleared whole.
        words[last] = end_ % kClassChunk == 0 ? 0 : words[last] & firstBits(end_ % kClassChunk);
        words[last + 1] = 0;
    }
}

// Reads one more block behind the unread bytes, moving them to the front and growing the
// buffer when a line does not fit, and classifies the bytes read. False when the input has
// ended.
bool LineReader::fill() {
    // The unread bytes move from the start of their chunk, so that their classes move
    // with them as whole words.
    const std::size_t keep = begin_ / kClassChunk * kClassChunk;
    if (keep > 0) {
        std::memmove(buffer_.data(), buffer_.data() + keep, end_ - keep);
        for (std::uint64_t* ClassWords::*kind : kEveryClass) {
            std::uint64_t* words = classes_.*kind;
            std::memmove(words, words + keep / kClassChunk, ((end_ - keep) / kClassChunk + 1) * sizeof *words);
            // The word after the last stays clear, even when nothing more is read.
            words[(end_ - keep) / kClassChunk + 1] = 0;
        }
        if (nul_ != kNone) nul_ -= keep;
        begin_ -= keep;
        end_ -= keep;
    }
    std::size_t capacity = buffer_.size() - kClassChunk;
    if (capacity - end_ < blockSize_) {
        capacity = std::max(capacity * 2, end_ + blockSize_);
        if (!growTo(capacity)) {
            atEnd_ = true;
            outOfMemory_ = true;
            return false;
        }
    }
    std::ptrdiff_t count = source_.read(buffer_.data() + end_, capacity - end_);
    if (count <= 0) {
        atEnd_ = true;
        readFailed_ = count < 0;
        return false;
    }
    const std::size_t fresh = end_;
    end_ += static_cast<std::size_t>(count);
    if (firstBytes_.size() < kInputStartSize) {
        firstBytes_.append(buffer_.data() + fresh, std::min(kInputStartSize - firstBytes_.size(), end_ - fresh));
    }
    // The chunk that `fresh` falls in is classified again, whole, and the bytes after the
    // last one read, up to the end of its chunk, are given a value of no class first.
    const std::size_t firstChunk = fresh / kClassChunk;
    const std::size_t lastChunk = (end_ + kClassChunk - 1) / kClassChunk;
    std::memset(buffer_.data() + end_, 'x', lastChunk * kClassChunk - end_);
    const bool rare = classifyBytes(buffer_.data() + firstChunk * kClassChunk, lastChunk - firstChunk,
                                    classWordsFrom(classes_, firstChunk));
    clearPastEnd();
    // CR, NUL and Ctrl-Z are searched for only in blocks that hold one of them.
    const bool keptCr = mayHoldCr_ && findByte(buffer_.data(), begin_, fresh, '\r') != kNone;
    mayHoldCr_ = keptCr;
    // Once the bytes kept from before are searched, and before a Ctrl-Z is placed: a UTF-8
    // byte-order mark, as some Windows tools write, is no part of the first line. The line is
    // still there whole: the mark holds no LF.
    if (!firstBytesSeen_ && firstBytes_.size() >= kMarkSize) {
        firstBytesSeen_ = true;
        if (firstBytes_.compare(0, kMarkSize, kUtf8Mark) == 0 && begin_ == 0) begin_ = kMarkSize;
    }
    if (rare) {
        std::size_t ctrlZ = findByte(buffer_.data(), fresh, end_, kCtrlZ);
        if (ctrlZ != kNone) {
            noteCtrlZ(ctrlZ, end_);
            end_ = ctrlZ;
            atEnd_ = true;
            clearPastEnd();
        }
        if (nul_ == kNone) nul_ = findByte(buffer_.data(), fresh, end_, '\0');
        mayHoldCr_ = keptCr || findByte(buffer_.data(), fresh, end_, '\r') != kNone;
    }
    return true;
}

}  // namespace tresk
