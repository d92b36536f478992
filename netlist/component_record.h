// The three text fields of one component block, as the reader found them.
#pragma once

#include <string>

namespace tresk {

struct ComponentRecord {
    std::string designator;
    std::string footprint;
    std::string comment;
};

}  // namespace tresk
