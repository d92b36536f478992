// Names between UTF-16 and UTF-8: every UTF-16 name, even one Windows accepts but Unicode
// does not (a lone surrogate), comes back whole.
#include "app/utf16_text.h"

#include <gtest/gtest.h>

namespace tresk {
namespace {

TEST(Utf16Text, ConvertsAndComesBackWhole) {
    struct Case {
        const char* what;
        std::u16string utf16;
        std::string utf8;
    };
    // A lone surrogate is written in the three-byte pattern as if it were a character: 0xD83D
    // gives ED A0 BD. A proper pair must become one four-byte character instead, or the way back
    // would not match.
    const Case cases[] = {
        {"ASCII", u"board.net", "board.net"},
        {"Latin-1", u"caf\u00e9", "caf\xc3\xa9"},
        {"Cyrillic", u"\u043f\u043b\u0430\u0442\u0430", "\xd0\xbf\xd0\xbb\xd0\xb0\xd1\x82\xd0\xb0"},
        {"Chinese", u"\u677f\u5b50", "\xe6\x9d\xbf\xe5\xad\x90"},
        {"an emoji, a surrogate pair", u"\U0001F600.net", "\xf0\x9f\x98\x80.net"},
        {"a lone high surrogate", std::u16string{u'a', char16_t(0xD83D), u'b'},
         "a\xed\xa0\xbd"
         "b"},
        {"a lone low surrogate at the end", std::u16string{u'a', char16_t(0xDE00)}, "a\xed\xb8\x80"},
        // The edges of both surrogate ranges, on either side of a pair.
        {"the lowest pair", std::u16string{char16_t(0xD800), char16_t(0xDC00)}, "\xf0\x90\x80\x80"},
        {"the highest pair", std::u16string{char16_t(0xDBFF), char16_t(0xDFFF)}, "\xf4\x8f\xbf\xbf"},
        {"a high surrogate before U+E000", std::u16string{char16_t(0xD800), char16_t(0xE000)},
         "\xed\xa0\x80\xee\x80\x80"},
        {"U+D7FF before a low surrogate", std::u16string{char16_t(0xD7FF), char16_t(0xDC00)},
         "\xed\x9f\xbf\xed\xb0\x80"},
        {"two high surrogates", std::u16string{char16_t(0xDBFF), char16_t(0xDBFF)}, "\xed\xaf\xbf\xed\xaf\xbf"},
        {"empty", u"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toUtf8(c.utf16), c.utf8) << c.what;
        // Both directions are checked from the table, so two errors that cancel out in a round
        // trip still show.
        EXPECT_EQ(toUtf16(c.utf8), c.utf16) << c.what;
    }
}

// Each byte of a sequence that does not decode becomes the unit of the same number, not just the
// first byte. E6 wants two more bytes and gets one, so both E6 and 9D stand alone. F4 90 80 80
// would be 0x110000, one past U+10FFFF.
TEST(Utf16Text, BytesThatAreNoUtf8KeepTheirNumbers) {
    EXPECT_EQ(toUtf16("caf\xe9"), u"caf\u00e9");
    EXPECT_EQ(toUtf16("\xc0\xaf"), u"\u00c0\u00af") << "an overlong form";
    EXPECT_EQ(toUtf16("\xe6\x9d"), u"\u00e6\u009d") << "a sequence cut short";
    EXPECT_EQ(toUtf16("\xf4\x90\x80\x80"), u"\u00f4\u0090\u0080\u0080") << "past the last code";
}

}  // namespace
}  // namespace tresk
