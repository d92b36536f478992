// An independent check of one conversion: a plain model of the block rules over the whole
// input, a small PADS netlist reader for the output, and the equivalences that must hold.
#pragma once

#include <string>
#include <string_view>

namespace tresk_check {

// Converts `input` in memory as the program does and checks the result against the model;
// returns what is wrong, or an empty text when all holds.
std::string checkConversion(std::string_view input);

}  // namespace tresk_check
