// Byte classes: the plain rules on a chunk written out by hand, and every vector classifier
// this CPU runs held against the plain one.
#include "netlist/byte_classes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tresk {
namespace {

TEST(ByteClasses, PlainRulesOnOneChunk) {
    std::string chunk("U1-14\nA B-1\tx@y\n--\r\n\0\x1a", 22);
    chunk.resize(kClassChunk, 'z');
    chunk[63] = '\n';
    ByteClasses classes;
    classifyBytesPlain(chunk.data(), 1, &classes);
    auto bits = [](std::initializer_list<int> positions) {
        std::uint64_t word = 0;
        for (int position : positions) word |= std::uint64_t{1} << position;
        return word;
    };
    EXPECT_EQ(classes.lineEnds, bits({5, 15, 19, 63}));
    EXPECT_EQ(classes.dashes, bits({2, 9, 16, 17}));
    EXPECT_EQ(classes.separators, bits({7, 11}));
    EXPECT_EQ(classes.ats, bits({13}));
    EXPECT_EQ(classes.rare, bits({18, 20, 21}));
}

TEST(ByteClasses, EveryClassifierAgreesWithThePlainRules) {
    // Every byte value in every position, and runs of the bytes that count.
    std::string bytes;
    std::uint32_t state = 7;
    for (int i = 0; i < 64 * 1024; ++i) {
        state = state * 1103515245u + 12345u;
        const char counted[] = {'\n', '-', ' ', '\t', '@', '\r', '\0', '\x1a'};
        bytes += (state >> 16) % 3 == 0 ? static_cast<char>(state >> 24) : counted[(state >> 20) % 8];
    }
    const std::size_t chunks = bytes.size() / kClassChunk;
    std::vector<ByteClasses> expected(chunks);
    classifyBytesPlain(bytes.data(), chunks, expected.data());
    for (const Classifier& classifier : classifiers()) {
        std::vector<ByteClasses> got(chunks);
        classifier.classify(bytes.data(), chunks, got.data());
        for (std::size_t i = 0; i < chunks; ++i) {
            ASSERT_EQ(got[i].lineEnds, expected[i].lineEnds) << classifier.name << ", chunk " << i;
            ASSERT_EQ(got[i].dashes, expected[i].dashes) << classifier.name << ", chunk " << i;
            ASSERT_EQ(got[i].separators, expected[i].separators) << classifier.name << ", chunk " << i;
            ASSERT_EQ(got[i].ats, expected[i].ats) << classifier.name << ", chunk " << i;
            ASSERT_EQ(got[i].rare, expected[i].rare) << classifier.name << ", chunk " << i;
        }
    }
    EXPECT_GE(classifiers().size(), 1u);
}

}  // namespace
}  // namespace tresk
