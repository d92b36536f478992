// The byte source of a string.
#include "netlist/read/byte_source.h"

#include <algorithm>
#include <cstring>

namespace tresk {

std::ptrdiff_t MemorySource::read(char* into, std::size_t room) {
    std::size_t count = std::min(room, rest_.size());
    if (count == 0) return 0;
    std::memcpy(into, rest_.data(), count);
    rest_.remove_prefix(count);
    return static_cast<std::ptrdiff_t>(count);
}

}  // namespace tresk
