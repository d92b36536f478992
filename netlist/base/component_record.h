// The three text fields of one component block, as the reader found them.
#pragma once

#include <string_view>

namespace tresk {

// Views of the text, which the reader keeps alive until the part is written.
struct ComponentRecord {
    std::string_view designator;
    std::string_view footprint;
    std::string_view comment;
};

}  // namespace tresk
