// The UTF-16 decoder: which inputs it decodes, the UTF-8 it gives, and what it cannot decode,
// whatever the sizes of the blocks it reads and of the rooms it fills.
#include "netlist/read/utf16_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace tresk {
namespace {

using Form = Utf16Decoder::Form;

// Splits by shifting, so the bytes come out the same whatever the byte order of the machine. Units
// are not checked, which lets the cases build lone surrogates. A plain literal turned into a view
// stops at its first NUL, so cases with NUL units use the s suffix.
std::string unitsOf(std::u16string_view text, bool bigEndian) {
    std::string bytes;
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xff);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}
std::string le(std::u16string_view text) { return unitsOf(text, false); }
std::string be(std::u16string_view text) { return unitsOf(text, true); }
// U+FEFF in each byte order.
const std::string kLeMark = "\xff\xfe", kBeMark = "\xfe\xff";
// U+FFFD in UTF-8, which the decoder gives for each thing it cannot decode.
const std::string kReplacement = "\xef\xbf\xbd";

// Serves a string at most `most` bytes a read, and then, if asked, fails.
class ChoppedSource : public ByteSource {
public:
    ChoppedSource(std::string bytes, std::size_t most, bool failAtEnd = false)
        : bytes_(std::move(bytes)), most_(most), failAtEnd_(failAtEnd) {}
    // Gives the smallest of the room, `most_` and what is left. The failure comes only once every
    // byte has been served, as a read of its own, so no data is lost with it.
    std::ptrdiff_t read(char* into, std::size_t room) override {
        // Noted before the end is checked, so a read that finds nothing left is listed too.
        intos.push_back(into);
        const std::size_t count = std::min({room, most_, bytes_.size() - at_});
        if (count == 0) return failAtEnd_ ? -1 : 0;
        bytes_.copy(into, count, at_);
        at_ += count;
        return static_cast<std::ptrdiff_t>(count);
    }
    std::vector<const char*> intos;  // where each read was asked to go

private:
    std::string bytes_;
    std::size_t most_, at_ = 0;
    bool failAtEnd_;
};

// The defaults are what an input with nothing undecodable reports: a count of 0 and a first line
// of 0, as real lines count from 1.
struct Decoded {
    std::string text;
    bool failed = false;
    Form form = Form::Undecided;
    std::int64_t undecodable = 0, firstLine = 0;
};

// Everything the decoder gives for `input`, read `room` bytes at a time.
Decoded decodeAll(const std::string& input, std::size_t blockSize, std::size_t room, bool failAtEnd = false) {
    // The same size limits both what the source serves in a read and the block the decoder works
    // with, so a small size really cuts the input into pieces.
    ChoppedSource source(input, blockSize, failAtEnd);
    Utf16Decoder decoder(source, blockSize);
    Decoded decoded;
    std::vector<char> buffer(room);
    for (;;) {
        const std::ptrdiff_t got = decoder.read(buffer.data(), room);
        // Zero is the end and a negative number a failure. Both stop the loop and keep the text so
        // far, so a failure reported too early would show as missing text.
        if (got <= 0) {
            decoded.failed = got < 0;
            break;
        }
        decoded.text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    // Asked only after the last read, since the form is settled and the undecodable characters are
    // counted while the input is being read.
    decoded.form = decoder.form();
    decoded.undecodable = decoder.undecodable();
    decoded.firstLine = decoder.firstUndecodableLine();
    return decoded;
}

TEST(Utf16Decoder, DecodesUtf16AndPassesEverythingElseOn) {
    struct Case {
        const char* what;
        std::string input;
        std::string expected;
        Form form;
        // Cases that decode without loss leave these two out.
        std::int64_t undecodable = 0, firstLine = 0;
    };
    // With its LF this makes 2048 units, 4096 bytes of UTF-16, the longest unmarked first line
    // that is still recognised. The case with one more x puts the LF at unit 2049, and the same
    // kind of text is passed on as bytes.
    const std::string longLine(2047, 'x');
    const std::u16string wideLine(longLine.begin(), longLine.end());
    // ASCII runs long enough for eight units at a time, broken at every alignment.
    std::u16string runs;
    std::string runsUtf8;
    // Runs of 0 to 19 letters, each followed by three units that end it: a two-byte character, a
    // three-byte one and LF. Line i has i + 3 units, so the runs start at units 0, 3, 7, 12, 18
    // and so on, which reaches every position within a group of eight.
    for (int i = 0; i < 20; ++i) {
        runs += std::u16string(static_cast<std::size_t>(i), u'a') + u"\u00e9\u20ac\n";
        runsUtf8 += std::string(static_cast<std::size_t>(i), 'a') + "\u00e9\u20ac\n";
    }
    const Case cases[] = {
        {"little-endian with its mark, which is dropped", kLeMark + le(u"[\r\nR1\r\n"), "[\r\nR1\r\n",
         Form::LittleEndian},
        {"big-endian with its mark", kBeMark + be(u"[\r\nR1\r\n"), "[\r\nR1\r\n", Form::BigEndian},
        {"little-endian without a mark", le(u"[\nR1\n"), "[\nR1\n", Form::LittleEndian},
        {"big-endian without a mark", be(u"[\nR1\n"), "[\nR1\n", Form::BigEndian},
        {"two- and three-byte characters", kLeMark + le(u"\u03a9\u20ac\u00b5"), "\u03a9\u20ac\u00b5",
         Form::LittleEndian},
        {"ASCII runs broken at every alignment, little-endian", kLeMark + le(runs), runsUtf8, Form::LittleEndian},
        {"ASCII runs broken at every alignment, big-endian", kBeMark + be(runs), runsUtf8, Form::BigEndian},
        {"a surrogate pair is one four-byte character", kBeMark + be(u"a\U0001f600b\U0010ffff"),
         "a\U0001f600b\U0010ffff", Form::BigEndian},
        {"a lone high surrogate",
         kLeMark + le(u"a\xd800"
                      u"b"),
         "a" + kReplacement + "b", Form::LittleEndian, 1, 1},
        {"a lone high surrogate at the end", kLeMark + le(u"a\n\xd800"), "a\n" + kReplacement, Form::LittleEndian, 1,
         2},
        {"a lone low surrogate", kBeMark + be(u"[\n\n\xdc00x\n"), "[\n\n" + kReplacement + "x\n", Form::BigEndian, 1,
         3},
        {"a high surrogate before a pair", kLeMark + le(u"\xd800\xd800\xdc00"), kReplacement + "\U00010000",
         Form::LittleEndian, 1, 1},
        // The edges of both surrogate ranges, on either side of a pair: a high surrogate once
        // joined U+E000, the first unit past the low range, into a pair of its own.
        {"the units just outside the surrogates are characters", kBeMark + be(u"\xd7ff\xe000"), "\ud7ff\ue000",
         Form::BigEndian},
        {"a pair at each edge of both ranges", kLeMark + le(u"\xd800\xdc00\xd800\xdfff\xdbff\xdc00\xdbff\xdfff"),
         "\U00010000\U000103ff\U0010fc00\U0010ffff", Form::LittleEndian},
        {"a high surrogate before a unit just outside the low range",
         kLeMark + le(u"\xd800\xe000\n\xdbff\xe000\n\xdbff\xd7ff\n\xd800\xdbff\xdfff"),
         kReplacement + "\ue000\n" + kReplacement + "\ue000\n" + kReplacement + "\ud7ff\n" + kReplacement +
             "\U0010ffff",
         Form::LittleEndian, 4, 1},
        {"a low surrogate at each edge of its range, alone, before another or before a high one",
         kBeMark + be(u"\xdc00\xdfff\n\xdfff\n\xdfff\xd800\xdc00\n\xd7ff\xdc00\xe000\xdfff"),
         kReplacement + kReplacement + "\n" + kReplacement + "\n" + kReplacement + "\U00010000\n\ud7ff" + kReplacement +
             "\ue000" + kReplacement,
         Form::BigEndian, 6, 1},
        {"every undecodable character counted, the first one's line named",
         kLeMark + le(u"[\n\xdc00\n\xdfff\xd83d\n") + "x",
         "[\n" + kReplacement + "\n" + kReplacement + kReplacement + "\n" + kReplacement, Form::LittleEndian, 4, 2},
        {"an odd last byte", kLeMark + le(u"[\n") + "x", "[\n" + kReplacement, Form::LittleEndian, 1, 2},
        {"a mark alone", kLeMark, "", Form::LittleEndian},
        {"a mark and one byte", kBeMark + "x", kReplacement, Form::BigEndian, 1, 1},
        {"a NUL unit is a NUL byte", kLeMark + le(u"a\0b"s), "a\0b"s, Form::LittleEndian},
        // What a Ctrl-Z ends is never read by the line reader, so it is not counted.
        {"undecodable after a Ctrl-Z is not counted", kLeMark + le(u"\xd800\n\x1a\xd800"),
         kReplacement + "\n\x1a" + kReplacement, Form::LittleEndian, 1, 1},
        {"a first line of one code unit is not enough", le(u"[\n"s).substr(0, 2), "[\0"s, Form::Bytes},
        {"a first line of its LF alone is not enough", le(u"\n[\n"), le(u"\n[\n"), Form::Bytes},
        {"a zero low byte in the first line", le(u"[\x0100\n"), le(u"[\x0100\n"), Form::Bytes},
        {"a NUL unit in the first line", le(u"[\0\n"s), le(u"[\0\n"s), Form::Bytes},
        {"byte orders mixed in the first line", le(u"[") + be(u"[\n"), le(u"[") + be(u"[\n"), Form::Bytes},
        {"a first line without LF", le(u"[R1"), le(u"[R1"), Form::Bytes},
        {"a first line of Latin-1 characters", le(u"\u00e9t\u00e9\n"), "\u00e9t\u00e9\n", Form::LittleEndian},
        {"a first line that ends with the last unit of the window", le(wideLine + u"\n"), longLine + "\n",
         Form::LittleEndian},
        {"a first line that ends past the window", le(u"x" + wideLine + u"\n"), le(u"x" + wideLine + u"\n"),
         Form::Bytes},
        {"ASCII", "[\r\nR1\r\n", "[\r\nR1\r\n", Form::Bytes},
        {"UTF-8, its mark kept for the line reader", "\xef\xbb\xbf[\n\u03a9\n", "\xef\xbb\xbf[\n\u03a9\n", Form::Bytes},
        {"an empty input", "", "", Form::Bytes},
        {"one byte", "[", "[", Form::Bytes},
        // The price of the rule: a first line of bytes that alternate with NUL is read as UTF-16.
        {"8-bit text whose first line alternates NUL bytes", "a\0b\0\n\0R1\n"s, "ab\n\u3152" + kReplacement,
         Form::LittleEndian, 1, 2},
    };
    for (const Case& c : cases) {
        // A block of one byte splits every mark, unit and surrogate pair between reads, and 3 and
        // 5 leave half a unit over. The result must not depend on it.
        for (std::size_t blockSize : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{4096},
                                      Utf16Decoder::kDefaultBlockSize}) {
            // Rooms of 1 and 2 are smaller than a three-byte character, so the decoder has to keep
            // the rest for the next read; 7 cuts characters at shifting places.
            for (std::size_t room :
                 {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{65536}}) {
                SCOPED_TRACE(std::string(c.what) + ", block size " + std::to_string(blockSize) + ", room " +
                             std::to_string(room));
                const Decoded decoded = decodeAll(c.input, blockSize, room);
                // Compared as a bool, so a mismatch does not print the text, which runs past 2000
                // characters in the long-line cases. The trace above names the case and sizes
                // instead.
                EXPECT_TRUE(decoded.text == c.expected);
                EXPECT_EQ(decoded.form, c.form);
                EXPECT_EQ(decoded.undecodable, c.undecodable);
                EXPECT_EQ(decoded.firstLine, c.firstLine);
                EXPECT_FALSE(decoded.failed);
            }
        }
    }
}

// An input the first read shows to be no UTF-16 is read straight into the reader's buffer.
TEST(Utf16Decoder, ReadsOtherTextWithoutACopy) {
    // Ten bytes served as 4, 4 and 2. The first four already settle the form: there is no mark,
    // and no NUL beside the first letter.
    ChoppedSource source("[\nR1\n0805\n", 4);
    Utf16Decoder decoder(source);
    char buffer[16];
    // The fourth read finds the end, but it too must reach the source with the caller's own
    // pointer.
    for (char* into : {buffer, buffer + 4, buffer + 8, buffer + 12}) decoder.read(into, 4);
    // Compares addresses, not text: a decoder that went through a block of its own would give the
    // same bytes and still fail here.
    EXPECT_EQ(source.intos, (std::vector<const char*>{buffer, buffer + 4, buffer + 8, buffer + 12}));
    // Only ten bytes were written; the rest of the buffer was never set, hence the explicit
    // length.
    EXPECT_EQ(std::string(buffer, 10), "[\nR1\n0805\n");
}

// A failed read ends the input as a failure, after what was read before it, in every form.
TEST(Utf16Decoder, PassesOnAFailedRead) {
    // The first input ends in a high surrogate still waiting for its partner, and "\xff" is half a
    // mark. The decoder holds something back in both when the failure comes.
    for (const std::string& input : {kLeMark + le(u"[\n\xd800"), be(u"[\n"), "[\n"s, "\xff"s, ""s}) {
        for (std::size_t blockSize : {std::size_t{1}, std::size_t{4096}}) {
            const Decoded decoded = decodeAll(input, blockSize, 7, true);
            EXPECT_TRUE(decoded.failed);
            // The same text as from a source that ends normally: what was held back is still
            // given, the waiting surrogate as a replacement, before the failure is told.
            EXPECT_EQ(decoded.text, decodeAll(input, blockSize, 7).text);
        }
    }
}

}  // namespace
}  // namespace tresk
