// An independent check of one conversion: a plain model of the block rules over the whole
// input, a small PADS netlist reader for the output, and the equivalences that must hold.
#pragma once

#include <string>
#include <string_view>

namespace tresk_check {

// Converts `input` in memory as the program does and checks the result against the model;
// returns what is wrong, or an empty text when all holds.
std::string checkConversion(std::string_view input);

// True when `text` is UTF-8 that steers no terminal: whole characters, by this check's own
// reading of UTF-8 (no longer form than a code point needs, no surrogate, nothing above
// U+10FFFF), and of the control characters (C0, DEL and C1) only TAB, CR and LF. The console
// and the list of every conversion checked must be such text.
bool isConsoleText(std::string_view text);

}  // namespace tresk_check
