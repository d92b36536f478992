// Line splitting: line ends, NUL, Ctrl-Z, long lines, block boundaries, read errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "netlist/read/line_reader.h"

using namespace std::string_literals;

namespace tresk {
namespace {

// Runs one input through a fresh reader and returns copies of its lines, checking the rules that
// hold for every input on the way: the line number equals the count of lines returned so far (0
// before the first), and a refused read empties the text, leaves the number alone and is no read
// failure.
std::vector<std::string> readAll(const std::string& input, std::size_t blockSize) {
    MemorySource source(input);
    LineReader lines(source, blockSize);
    std::vector<std::string> result;
    std::string_view text;
    while (lines.next(text)) {
        result.emplace_back(text);
        EXPECT_EQ(lines.lineNumber(), static_cast<std::int64_t>(result.size()));
    }
    EXPECT_TRUE(text.empty());
    // Reads after the end keep failing with an empty text.
    text = "stale";
    EXPECT_FALSE(lines.next(text));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(lines.lineNumber(), static_cast<std::int64_t>(result.size()));
    EXPECT_FALSE(lines.readFailed());
    return result;
}

// One input and the exact lines it must give, whatever the block size; `what` names the case in a
// failure message.
struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> lines;
};

// Longer than the default block of 256 KiB (262144 bytes), so that this line spans blocks even at
// the largest size tried. It must stay above `kCases`, which copies it during initialization.
const std::string kLongLine(300000, 'x');

// Inputs with a NUL need the `s` suffix, since a plain literal would be cut at the NUL when made a
// string. "\x1a" stands in a literal of its own because a hex escape would take a following "b" or
// "c" as another digit.
const Case kCases[] = {
    {"LF ends a line", "a\nbc\n", {"a", "bc"}},
    {"CR LF ends a line", "a\r\nbc\r\n", {"a", "bc"}},
    {"mixed line ends", "a\r\nb\nc\r\n", {"a", "b", "c"}},
    {"a lone CR is text", "a\rb\n", {"a\rb"}},
    {"only the CR next to LF is dropped", "a\r\r\n", {"a\r"}},
    {"a CR at the very end is text", "a\r", {"a\r"}},
    {"last line without LF", "a\nb", {"a", "b"}},
    {"empty lines", "\n\r\n\n", {"", "", ""}},
    {"empty input", "", {}},
    {"NUL ends the text", "[\0junk\n]\n"s, {"[", "]"}},
    {"NUL first leaves an empty line", "\0abc\nd\n"s, {"", "d"}},
    {"NUL before CR LF", "ab\0\r\n"s, {"ab"}},
    {"Ctrl-Z ends the input",
     "a\n\x1a"
     "b\n",
     {"a"}},
    {"Ctrl-Z inside a line keeps the text before it",
     "ab\x1a"
     "cd\n",
     {"ab"}},
    {"Ctrl-Z first",
     "\x1a"
     "a\n",
     {}},
    {"a long line is read whole", "(\n" + kLongLine + "\n)\n", {"(", kLongLine, ")"}},
    {"a long last line without LF", kLongLine + "\r\n" + kLongLine, {kLongLine, kLongLine}},
};

TEST(LineReader, SplitsLinesAtEveryBlockSize) {
    for (const Case& c : kCases) {
        // Small blocks put the cuts in awkward places: at size 2, "a\r\n" arrives as "a\r" and
        // then "\n", so the CR can't be judged until the next block is read.
        for (std::size_t blockSize :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, LineReader::kDefaultBlockSize}) {
            EXPECT_EQ(readAll(c.input, blockSize), c.lines) << c.what << ", block size " << blockSize;
        }
    }
}

// The block of an input of known size is a power of two of about a 32nd of it, from 32 KiB
// up to the default; an input of unknown size (0) takes the default.
TEST(LineReader, BlockSizeIsInProportionToASmallInput) {
    constexpr std::uint64_t KiB = 1024;
    // The size steps up one byte past each bound: 1 MiB / 32 is exactly 32 KiB, and one byte more
    // takes 64 KiB.
    const std::pair<std::uint64_t, std::size_t> cases[] = {
        {0, LineReader::kDefaultBlockSize},
        {1, 32 * KiB},
        {32 * 32 * KiB, 32 * KiB},
        {32 * 32 * KiB + 1, 64 * KiB},
        {32 * 64 * KiB, 64 * KiB},
        {32 * 128 * KiB + 1, 256 * KiB},
        {32 * 256 * KiB, 256 * KiB},
        {32 * 256 * KiB + 1, LineReader::kDefaultBlockSize},
        {std::uint64_t{1} << 40, LineReader::kDefaultBlockSize},
    };
    static_assert(LineReader::kDefaultBlockSize == 256 * KiB, "the cases above end at the default");
    for (const auto& [inputBytes, blockSize] : cases) {
        EXPECT_EQ(LineReader::blockSizeFor(inputBytes), blockSize) << "input of " << inputBytes << " bytes";
    }
}

// Serves its bytes, then fails.
class FailingSource : public ByteSource {
public:
    explicit FailingSource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::ptrdiff_t read(char* into, std::size_t room) override {
        // The failure comes on the read after the last byte is served, never together with data.
        if (bytes_.empty()) return -1;
        std::size_t count = std::min(room, bytes_.size());
        bytes_.copy(into, count);
        bytes_.erase(0, count);
        return static_cast<std::ptrdiff_t>(count);
    }

private:
    std::string bytes_;
};

// Both complete lines must still come out before the failure, which `next` reports like an end of
// input; only `readFailed` tells the two apart.
TEST(LineReader, ReadErrorEndsTheInputAndIsReported) {
    FailingSource source("a\nb\n");
    LineReader lines(source, 1);
    std::string_view text;
    ASSERT_TRUE(lines.next(text));
    EXPECT_EQ(text, "a");
    ASSERT_TRUE(lines.next(text));
    EXPECT_EQ(text, "b");
    EXPECT_FALSE(lines.next(text));
    EXPECT_TRUE(lines.readFailed());
}

}  // namespace
}  // namespace tresk
