// Counts of what a conversion wrote, printed in the closing line.
#pragma once

#include <cstdint>

namespace tresk {

// 64-bit so that a netlist of more than two thousand million nodes still counts right.
struct ConversionTotals {
    std::int64_t components = 0;
    std::int64_t nets = 0;
    std::int64_t nodes = 0;
};

}  // namespace tresk
