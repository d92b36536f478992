// The bytes the conversion looks for, found for a whole block at once: one bit a byte, 64
// bytes to a word. Line ends split the block into lines, dashes separate designator and pin,
// and spaces, TABs and "@" are what a PADS reader takes apart (pads_reader_limits.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tresk {

// Trivial, so that a buffer of them can be left unset until classification writes it; a
// value-initialised one, ByteClasses{}, has no bit set.
struct ByteClasses {
    std::uint64_t lineEnds;    // LF
    std::uint64_t dashes;      // "-"
    std::uint64_t separators;  // space and TAB
    std::uint64_t ats;         // "@"
    std::uint64_t rare;        // control bytes but LF and TAB: CR, NUL, Ctrl-Z among them
};

constexpr std::size_t kClassChunk = 64;

// Classifies the `chunks` 64-byte chunks at `data` into `classes`, one word set a chunk, with
// the widest vector instructions this CPU has (chosen once, at the first call).
void classifyBytes(const char* data, std::size_t chunks, ByteClasses* classes);

// The same rules, a byte at a time: what the vector code must give, and the code on CPUs
// without it.
void classifyBytesPlain(const char* data, std::size_t chunks, ByteClasses* classes);

struct Classifier {
    const char* name;
    void (*classify)(const char* data, std::size_t chunks, ByteClasses* classes);
};

// Every classifier this build can run on this CPU, the plain one first and the one that
// classifyBytes uses last; for tests that hold them against each other.
std::vector<Classifier> classifiers();

}  // namespace tresk
