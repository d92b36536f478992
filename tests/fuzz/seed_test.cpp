// The fuzzer's seeds and past findings, checked in the ordinary test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "conversion_check.h"

namespace fs = std::filesystem;

namespace {

// Reads each regular file below the four directories byte for byte and passes it to
// checkConversion, whose empty result means that all held. EXPECT_EQ lets the run go on after a
// failure, so one run names every failing file.
TEST(ConversionCheck, HoldsForSeedsFindingsExamplesAndRealNetlists) {
    int inputs = 0;
    for (const char* dir : {TRESK_FUZZ_SEEDS, TRESK_FUZZ_REGRESSIONS, TRESK_EXAMPLES, TRESK_CORPUS}) {
        // Without this a missing directory would make the iterator throw and end the test.
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            // Text mode on Windows would turn CR LF into LF before the check saw it.
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            // An empty file sets failbit on `bytes`, but str() still gives "", so empty input is
            // checked too.
            bytes << in.rdbuf();
            EXPECT_EQ(tresk_check::checkConversion(bytes.str()), "") << entry.path();
            ++inputs;
        }
    }
    // Keeps the test from passing on nothing when directories are missing; the count is over all
    // four together.
    EXPECT_GT(inputs, 10);
}

// The check's reading of console text, on its own: a checker that took a longer form, a
// surrogate, a cut character or a C1 control for text would pass every console that holds one.
TEST(ConversionCheck, ConsoleTextIsWholeUtf8ThatSteersNoTerminal) {
    // The literal is split before F because a hex escape would take it as a further digit.
    const std::pair<const char*, std::string> good[] = {
        {"nothing", ""},
        {"ASCII, TAB and CR LF", "Warning: x\t\"y\"\r\n"},
        {"a byte escaped", "R\\xC0\\xFF1"},
        {"two-byte characters from U+00A0", "\xc2\xa0 100\xc2\xb5" "F \xdf\xbf"},
        {"three-byte characters beside the surrogates", "\xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbd"},
        {"four-byte characters up to U+10FFFF", "\xf0\x90\x80\x80 \xf4\x8f\xbf\xbf"},
    };
    // The NUL row gives its length, or the string would end at "a" and be good text. The longer
    // forms sit just below each limit: E0 9F BF would decode to U+07FF, which fits two bytes.
    const std::pair<const char*, std::string> bad[] = {
        {"NUL", std::string("a\0b", 3)},
        {"ESC", "\x1b[2J"},
        {"a lone CR is allowed, BEL is not", "\r\x07"},
        {"DEL", "\x7f"},
        {"C1 controls", "\xc2\x85"},
        {"the last C1 control", "\xc2\x9f"},
        {"a continuation byte alone", "\x80"},
        {"a lead byte at the end", "ab\xc2"},
        {"a three-byte character cut", "\xe7\x94"},
        {"a lead byte before ASCII", "\xe7\x94" "A"},
        {"a two-byte longer form", "\xc1\xbf"},
        {"a three-byte longer form", "\xe0\x9f\xbf"},
        {"a four-byte longer form", "\xf0\x8f\xbf\xbf"},
        {"the first surrogate", "\xed\xa0\x80"},
        {"the last surrogate", "\xed\xbf\xbf"},
        {"above U+10FFFF", "\xf4\x90\x80\x80"},
        {"a five-byte lead", "\xf8\x88\x80\x80\x80"},
        {"a six-byte lead", "\xfc\x84\x80\x80\x80\x80"},
        {"a byte that is never UTF-8", "\xff"},
    };
    // The label names the failing row, and the rows after it still run.
    for (const auto& [what, text] : good) EXPECT_TRUE(tresk_check::isConsoleText(text)) << what;
    for (const auto& [what, text] : bad) EXPECT_FALSE(tresk_check::isConsoleText(text)) << what;
}

}  // namespace
