// Windows names between UTF-16, as Windows holds them, and the 8-bit text the driver works in.
#pragma once

#include <string>
#include <string_view>

namespace tresk {

// UTF-8 of `text`. A surrogate without its partner, which a Windows file name may hold, gets
// the three-byte form of its own code (as in WTF-8), so that every name converts back whole.
std::string toUtf8(std::u16string_view text);

// The UTF-16 of `text`, the inverse of toUtf8. A byte that starts no valid sequence stands
// for the character of the same number (Latin-1), so that nothing is dropped.
std::u16string toUtf16(std::string_view text);

}  // namespace tresk
