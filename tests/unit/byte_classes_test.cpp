// Byte classes: the plain rules on a chunk written out by hand, every vector classifier this
// CPU runs held against the plain one, and the windows read across words.
#include "netlist/read/byte_classes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tresk {
namespace {

// Room for the words of `chunks` chunks and one clear word more in each class.
struct Words {
    // Both sizes come from `chunks`, so the vector is zeroed and at its full length before the
    // body takes pointers into it.
    explicit Words(std::size_t chunks) : store(kClassCount * (chunks + 1)), count(chunks + 1) {
        // Class k starts at word k * count: for one chunk count is 2, so the classes start at
        // words 0, 2, 4 and so on, each followed by its clear word.
        for (std::size_t k = 0; k < kClassCount; ++k) classes.*kEveryClass[k] = store.data() + k * count;
    }
    std::vector<std::uint64_t> store;
    std::size_t count;
    // Points into `store`, so a copied Words would still point at the words of the one it was
    // copied from.
    ClassWords classes{};
};

// Positions must lie in 0 to 63, as a wider shift is undefined; bits({0, 2}) is 5.
std::uint64_t bits(std::initializer_list<int> positions) {
    std::uint64_t word = 0;
    for (int position : positions) word |= std::uint64_t{1} << position;
    return word;
}

TEST(ByteClasses, PlainRulesOnOneChunk) {
    // The length is given so that byte positions can be counted off: the first line end is byte 5,
    // the last "." byte 24.
    std::string chunk("U1-14\nA B-1\tx@y\n--\r\n(x)*.", 25);
    chunk.resize(kClassChunk, 'z');
    // The last byte of the chunk tests the top bit of the word.
    chunk[63] = '\n';
    Words words(1);
    // True because of the CR at byte 18, which sets no bit in the words checked below.
    EXPECT_TRUE(classifyBytesPlain(chunk.data(), 1, words.classes));
    EXPECT_EQ(words.classes.lineEnds[0], bits({5, 15, 19, 63}));
    EXPECT_EQ(words.classes.dashes[0], bits({2, 9, 16, 17}));
    EXPECT_EQ(words.classes.closers[0], bits({22}));
    EXPECT_EQ(words.classes.separators[0], bits({7, 11}));
    EXPECT_EQ(words.classes.ats[0], bits({13}));
    EXPECT_EQ(words.classes.marks[0], bits({23, 24}));
}

TEST(ByteClasses, RareBytesAreCrNulAndCtrlZ) {
    for (const char rare : {'\r', '\0', '\x1a'}) {
        std::string chunk(kClassChunk, 'a');
        chunk[40] = rare;
        Words words(1);
        EXPECT_TRUE(classifyBytesPlain(chunk.data(), 1, words.classes)) << int{rare};
    }
    std::string others(kClassChunk, 'a');
    // The values pile up in one chunk, each at c % kClassChunk: 200 lands on byte 8. NUL is left
    // out by starting at 1.
    for (int c = 1; c < 256; ++c) {
        if (c != '\r' && c != '\x1a') others[static_cast<std::size_t>(c) % kClassChunk] = static_cast<char>(c);
        Words words(1);
        EXPECT_FALSE(classifyBytesPlain(others.data(), 1, words.classes)) << c;
    }
}

TEST(ByteClasses, EveryClassifierAgreesWithThePlainRules) {
    // Every byte value in every position, and runs of the bytes that count.
    std::string bytes;
    std::uint32_t state = 7;
    for (int i = 0; i < 64 * 1024; ++i) {
        // A fixed seed gives the same bytes on every run, so a failure can be repeated.
        state = state * 1103515245u + 12345u;
        const char counted[] = {'\n', '-', ')', ' ', '\t', '@', '.', '*', '\r', '\0', '\x1a', '\x7f'};
        bytes += (state >> 16) % 3 == 0 ? static_cast<char>(state >> 24) : counted[(state >> 20) % 10];
    }
    const std::size_t chunks = bytes.size() / kClassChunk;
    Words expected(chunks);
    classifyBytesPlain(bytes.data(), chunks, expected.classes);
    for (const Classifier& classifier : classifiers()) {
        Words got(chunks);
        classifier.classify(bytes.data(), chunks, got.classes);
        for (std::size_t k = 0; k < kClassCount; ++k) {
            for (std::size_t i = 0; i < chunks; ++i) {
                ASSERT_EQ((got.classes.*kEveryClass[k])[i], (expected.classes.*kEveryClass[k])[i])
                    << classifier.name << ", class " << k << ", chunk " << i;
            }
        }
        // One rare byte among many chunks is found wherever it is, and none when there is none.
        for (const std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{32}, bytes.size() - 1}) {
            // Made anew for each position, so that the chunk run holds exactly one rare byte.
            std::string plain(bytes.size(), 'a');
            EXPECT_FALSE(classifier.classify(plain.data(), chunks, got.classes)) << classifier.name;
            plain[at] = '\x1a';
            EXPECT_TRUE(classifier.classify(plain.data(), chunks, got.classes)) << classifier.name << ", at " << at;
        }
    }
    // With an empty list the loop above would pass without checking anything.
    EXPECT_GE(classifiers().size(), 1u);
}

TEST(ByteClasses, EveryRecoderAgreesWithThePlainRule) {
    std::uint32_t state = 11;
    auto next = [&state] { return state = state * 1103515245u + 12345u; };
    for (int round = 0; round < 2000; ++round) {
        char in[kClassChunk];
        for (char& c : in) c = next() % 4 == 0 ? '\n' : static_cast<char>(next() >> 24);
        const std::uint64_t marked = std::uint64_t{next()} << 32 | next();
        char expected[kClassChunk];
        PlainRecoder::recode(in, marked, '.', ' ', expected);
        for (std::size_t i = 0; i < kClassChunk; ++i) {
            // A mark wins over a line end: a marked '\n' becomes '.', an unmarked one ' ', and
            // other unmarked bytes stay.
            const char want = (marked >> i & 1) != 0 ? '.' : in[i] == '\n' ? ' ' : in[i];
            // The plain result is proved first, since the vector recoders are then compared with
            // it.
            ASSERT_EQ(expected[i], want) << "plain, byte " << i;
        }
#ifdef TRESK_X86_64
        char got[kClassChunk];
        Sse2Recoder::recode(in, marked, '.', ' ', got);
        ASSERT_EQ(std::string(got, kClassChunk), std::string(expected, kClassChunk)) << "SSE2, round " << round;
        // AVX2 must be asked for at run time, while SSE2 belongs to every x86-64 CPU.
        if (__builtin_cpu_supports("avx2")) {
            Avx2Recoder::recode(in, marked, '.', ' ', got);
            ASSERT_EQ(std::string(got, kClassChunk), std::string(expected, kClassChunk)) << "AVX2, round " << round;
        }
#endif
    }
}

TEST(ByteClasses, WindowsReadTheBitsFromAnyByteOn) {
    // The fourth word is there for windows that start near the end of the third and run past it.
    std::vector<std::uint64_t> words = {0x8000000000000001, 0x0123456789abcdef, 0xfedcba9876543210, 0};
    for (std::size_t from = 0; from < 3 * kClassChunk; ++from) {
        const std::uint64_t got = classWindow(words.data(), from);
        for (std::size_t i = 0; i < kClassWindow; ++i) {
            const std::size_t bit = from + i;
            // From byte 63, i = 1 is bit 64, which is bit 0 of words[1].
            ASSERT_EQ(got >> i & 1, words[bit / kClassChunk] >> bit % kClassChunk & 1) << from << "+" << i;
        }
    }
}

}  // namespace
}  // namespace tresk
