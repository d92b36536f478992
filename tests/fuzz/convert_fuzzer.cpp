// libFuzzer entry: every input goes through the conversion and its independent check.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "conversion_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = tresk_check::checkConversion({reinterpret_cast<const char*>(data), size});
    if (!problem.empty()) {
        std::fprintf(stderr, "conversion check failed: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
