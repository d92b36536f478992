// UTF-8 as the console shows it: a character is one code point up to U+10FFFF, no surrogate,
// in its shortest form; any other byte is no part of a character.
#pragma once

#include <cstddef>
#include <string_view>

namespace tresk {

// The number of bytes of the UTF-8 character that `text` begins with; 0 when it begins with
// none: empty text, a byte that leads no character (a continuation byte, C0, C1, F5 to FF),
// an overlong form, a surrogate, a code point above U+10FFFF, or a character cut short by the
// end of `text`.
std::size_t utf8CharacterSize(std::string_view text);

}  // namespace tresk
