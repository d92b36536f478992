// How a PADS netlist begins, whoever wrote it.
#pragma once

#include <cstddef>
#include <string_view>

namespace tresk {

// True when `firstBytes`, the start of a file, is the start of a PADS netlist: its first line
// begins "!PADS" (tresk's own and PADS Logic's) or "*PADS" (other writers').
constexpr std::size_t kPadsSignatureSize = 5;
inline bool beginsLikePadsNetlist(std::string_view firstBytes) {
    return firstBytes.size() >= kPadsSignatureSize && firstBytes.substr(1, 4) == "PADS" &&
           (firstBytes[0] == '!' || firstBytes[0] == '*');
}

}  // namespace tresk
