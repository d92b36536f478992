// UTF-16 and UTF-8 conversion of names.
#include "utf16_text.h"

namespace tresk {

namespace {

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A surrogate code gets no case of its own here and takes the three-byte branch, which is how
// toUtf8 keeps an unpaired one: 0xD800 becomes ED A0 80.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
    } else {
        // What is left fits in 20 bits, ten for each unit: 0x1F600 becomes 0xF600, whose upper
        // part 0x3D gives 0xD83D and whose lower part 0x200 gives 0xDE00.
        code -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (code >> 10));
        out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
}

// The code of the UTF-8 sequence at `text[at]`, moving `at` past it; 0xFFFFFFFF when the
// bytes there are no sequence.
char32_t decodeUtf8(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return 0xFFFFFFFF;
    // The mask drops the length bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. E2 82 AC starts as 2, grows to 0x82 and ends as 0x20AC.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0xFFFFFFFF;
        code = (code << 6) | (next & 0x3F);
    }
    // The shortest form only, and nothing past the last code.
    static constexpr char32_t kFirstOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
    // E0 80 80 comes to 0, below 0x800, and is refused. Surrogate codes pass, so toUtf16 can take
    // back what toUtf8 wrote for an unpaired one.
    if (code < kFirstOfLength[length] || code > 0x10FFFF) return 0xFFFFFFFF;
    // `at` moves only on success; after a failure toUtf16 steps over the one bad byte itself.
    at += length;
    return code;
}

}  // namespace

std::string toUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // `++i` takes the low unit as well, so the loop does not see it again. D83D DE00 gives
            // 0x10000 + 0xF400 + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        appendUtf8(out, unit);
    }
    return out;
}

std::u16string toUtf16(std::string_view text) {
    std::u16string out;
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = decodeUtf8(text, at);
        // Exactly one byte is used up, so the loop always advances, and the byte after it is tried
        // as a new lead. A lone E9 becomes U+00E9.
        if (code == 0xFFFFFFFF) code = static_cast<unsigned char>(text[at++]);
        appendUtf16(out, code);
    }
    return out;
}

}  // namespace tresk
