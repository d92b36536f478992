// Protel netlist reader.
#include "protel_reader.h"

#include <algorithm>
#include <cstring>

namespace tresk {

namespace {

constexpr char kCtrlZ = '\x1a';
constexpr int kIgnoredComponentLines = 3;

std::string_view cutAtNul(std::string_view text) {
    const void* nul = std::memchr(text.data(), '\0', text.size());
    return nul ? text.substr(0, static_cast<const char*>(nul) - text.data()) : text;
}

}  // namespace

std::ptrdiff_t MemorySource::read(char* into, std::size_t room) {
    std::size_t count = std::min(room, rest_.size());
    if (count == 0) return 0;
    std::memcpy(into, rest_.data(), count);
    rest_.remove_prefix(count);
    return static_cast<std::ptrdiff_t>(count);
}

LineReader::LineReader(ByteSource& source, std::size_t blockSize)
    : source_(source), blockSize_(blockSize == 0 ? 1 : blockSize), buffer_(blockSize_) {}

bool LineReader::next(std::string_view& text) {
    for (;;) {
        const char* unread = buffer_.data() + begin_;
        std::size_t length = end_ - begin_;
        if (const void* lf = std::memchr(unread + scanned_, '\n', length - scanned_)) {
            std::size_t lineLength = static_cast<const char*>(lf) - unread;
            begin_ += lineLength + 1;
            scanned_ = 0;
            if (lineLength > 0 && unread[lineLength - 1] == '\r') --lineLength;
            text = cutAtNul({unread, lineLength});
            return true;
        }
        scanned_ = length;
        if (!atEnd_ && fill()) continue;
        // A last line without LF is still a line; after it there is nothing.
        unread = buffer_.data() + begin_;
        length = end_ - begin_;
        begin_ = end_;
        scanned_ = 0;
        text = cutAtNul({unread, length});
        return length > 0;
    }
}

// Reads one more block behind the unread bytes, moving them to the front and growing the
// buffer when a line does not fit. False when the input has ended.
bool LineReader::fill() {
    std::size_t unread = end_ - begin_;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, unread);
        begin_ = 0;
        end_ = unread;
    }
    if (buffer_.size() - end_ < blockSize_) buffer_.resize(std::max(buffer_.size() * 2, end_ + blockSize_));
    std::ptrdiff_t count = source_.read(buffer_.data() + end_, buffer_.size() - end_);
    if (count <= 0) {
        atEnd_ = true;
        readFailed_ = count < 0;
        return false;
    }
    char* fresh = buffer_.data() + end_;
    end_ += static_cast<std::size_t>(count);
    if (const void* ctrlZ = std::memchr(fresh, kCtrlZ, static_cast<std::size_t>(count))) {
        end_ = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - buffer_.data());
        atEnd_ = true;
    }
    return true;
}

NetlistReader::NetlistReader(LineReader& lines, AsciiNetlistWriter& writer, ConversionTotals& totals)
    : lines_(lines), writer_(writer), totals_(totals) {}

ConversionResult NetlistReader::convert() {
    ConversionResult result;
    std::string_view line;
    while (lines_.next(line) && !writer_.failed()) {
        bool blockClosed = true;
        if (line == "[") {
            blockClosed = readComponent(result);
        } else if (line == "(") {
            blockClosed = readNet(result);
        }
        if (!blockClosed) break;
    }
    // A failed read or write explains a block cut short better than the block does.
    if (lines_.readFailed()) {
        result = {ConversionOutcome::ReadFailed, {}};
    } else if (writer_.failed()) {
        result = {ConversionOutcome::WriteFailed, {}};
    }
    return result;
}

// "[", designator, footprint, comment, 3 ignored lines, "]"
bool NetlistReader::readComponent(ConversionResult& result) {
    std::string_view line;
    lines_.next(line);
    record_.designator.assign(line);
    lines_.next(line);
    record_.footprint.assign(line);
    lines_.next(line);
    record_.comment.assign(line);
    for (int i = 0; i < kIgnoredComponentLines; ++i) lines_.next(line);
    // Past the end of input the line reads empty, so an unclosed block is caught here too.
    lines_.next(line);
    if (line.empty() || line.front() != ']') {
        result = {ConversionOutcome::MalformedComponent,
                  {record_.designator, record_.footprint, record_.comment, std::string(line)}};
        return false;
    }
    writer_.writePart(record_);
    ++totals_.components;
    return true;
}

// "(", net name, nodes such as U1-14 one per line, ")"
bool NetlistReader::readNet(ConversionResult& result) {
    std::string_view line;
    if (!lines_.next(line)) {
        result = {ConversionOutcome::MalformedNet, {"", ""}};
        return false;
    }
    netName_.assign(line);
    writer_.beginSignal(netName_);
    ++totals_.nets;
    for (;;) {
        if (!lines_.next(line)) {
            result = {ConversionOutcome::MalformedNet, {netName_, ""}};
            return false;
        }
        if (!line.empty() && line.front() == ')') return true;
        std::size_t dash = line.find('-');
        if (dash == std::string_view::npos) {
            result = {ConversionOutcome::MalformedNet, {netName_, std::string(line)}};
            return false;
        }
        ++totals_.nodes;
        writer_.writeNode(line.substr(0, dash), line.substr(dash + 1));
        if (writer_.failed()) return true;
    }
}

}  // namespace tresk
