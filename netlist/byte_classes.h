// The bytes the conversion looks for, found for a whole block at once: one bit a byte, 64
// bytes to a word, each class in an array of its own. Line ends split the block into lines,
// dashes separate designator and pin, ")" opens a net's closing line, and spaces, TABs and
// "@" are what a PADS reader takes apart (pads_reader_limits.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tresk {

constexpr std::size_t kClassChunk = 64;

// Where each class's words are; word i of each covers the chunk data[64 i, 64 i + 64).
struct ClassWords {
    std::uint64_t* lineEnds;    // LF
    std::uint64_t* dashes;      // "-"
    std::uint64_t* closers;     // ")"
    std::uint64_t* separators;  // space and TAB
    std::uint64_t* ats;         // "@"
};

constexpr std::size_t kClassCount = 5;

// Every class, for code that treats them all alike.
constexpr std::uint64_t* ClassWords::*kEveryClass[kClassCount] = {
    &ClassWords::lineEnds, &ClassWords::dashes, &ClassWords::closers, &ClassWords::separators, &ClassWords::ats};

// The same arrays from word `first` on.
inline ClassWords classWordsFrom(const ClassWords& words, std::size_t first) {
    return {words.lineEnds + first, words.dashes + first, words.closers + first, words.separators + first,
            words.ats + first};
}

// Classifies the `chunks` 64-byte chunks at `data` into `words`, one word of each class a
// chunk, with the widest vector instructions this CPU has (chosen once, at the first call).
// True when the chunks hold a CR, a NUL or a Ctrl-Z, bytes that are searched for only then.
bool classifyBytes(const char* data, std::size_t chunks, const ClassWords& words);

// The same rules, a byte at a time: what the vector code must give, and the code on CPUs
// without it.
bool classifyBytesPlain(const char* data, std::size_t chunks, const ClassWords& words);

struct Classifier {
    const char* name;
    bool (*classify)(const char* data, std::size_t chunks, const ClassWords& words);
};

// Every classifier this build can run on this CPU, the plain one first and the one that
// classifyBytes uses last; for tests that hold them against each other.
std::vector<Classifier> classifiers();

// The classes of the bytes from `from` on, bit i for the byte at from + i. At least the
// first kClassWindow bits are those of the bytes; past them a bit may read as clear. Code
// that judges a line from these bits sees its line end first, and every byte before a line
// end that it sees is among the first kClassWindow.
constexpr std::size_t kClassWindow = 57;

inline std::uint64_t classWindow(const std::uint64_t* words, std::size_t from) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The words lie in memory as one string of bits, so the 8 bytes from the one that holds
    // from's bit hold the next 57 to 64 bits.
    std::uint64_t bits;
    std::memcpy(&bits, reinterpret_cast<const char*>(words) + from / 8, sizeof bits);
    return bits >> (from % 8);
#else
    const std::uint64_t* word = words + from / kClassChunk;
    const unsigned offset = from % kClassChunk;
    return (word[0] >> offset) | (word[1] << 1 << (kClassChunk - 1 - offset));
#endif
}

}  // namespace tresk
