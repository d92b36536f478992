// The fuzzer's seeds and past findings, checked in the ordinary test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "conversion_check.h"

namespace fs = std::filesystem;

namespace {

TEST(ConversionCheck, HoldsForSeedsFindingsExamplesAndRealNetlists) {
    int inputs = 0;
    for (const char* dir : {TRESK_FUZZ_SEEDS, TRESK_FUZZ_REGRESSIONS, TRESK_EXAMPLES, TRESK_CORPUS}) {
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            EXPECT_EQ(tresk_check::checkConversion(bytes.str()), "") << entry.path();
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 10);
}

}  // namespace
