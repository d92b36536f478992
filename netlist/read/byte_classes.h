// The bytes the conversion looks for, found for a whole block at once: one bit a byte, 64
// bytes to a word, each class in an array of its own. Line ends split the block into lines,
// dashes separate designator and pin, ")" opens a net's closing line, and spaces, TABs, "@",
// "." and "*" are what a PADS reader takes apart or for a keyword, and bytes above 0x7F what
// it reads as code page 936 (pads_reader_limits.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define TRESK_X86_64 1
#define TRESK_SSE2 1
#elif defined(__wasm_simd128__) && defined(__SSE2__)
// WebAssembly SIMD, onto which emscripten's own SSE2 header maps the SSE2 code.
#include <emmintrin.h>
#define TRESK_SSE2 1
#endif

namespace tresk {

constexpr std::size_t kClassChunk = 64;

// Where each class's words are; word i of each covers the chunk data[64 i, 64 i + 64).
struct ClassWords {
    std::uint64_t* lineEnds;    // LF
    std::uint64_t* dashes;      // "-"
    std::uint64_t* closers;     // ")"
    std::uint64_t* separators;  // space and TAB
    std::uint64_t* ats;         // "@"
    std::uint64_t* marks;       // "." and "*"
    std::uint64_t* beyond;      // bytes above 0x7F, beyond ASCII
};

constexpr std::size_t kClassCount = 7;

// Every class, for code that treats them all alike.
constexpr std::uint64_t* ClassWords::*kEveryClass[kClassCount] = {
    &ClassWords::lineEnds, &ClassWords::dashes, &ClassWords::closers, &ClassWords::separators,
    &ClassWords::ats,      &ClassWords::marks,  &ClassWords::beyond};

// The same arrays from word `first` on.
inline ClassWords classWordsFrom(const ClassWords& words, std::size_t first) {
    return {words.lineEnds + first, words.dashes + first, words.closers + first, words.separators + first,
            words.ats + first,      words.marks + first,  words.beyond + first};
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

// The classes of the bytes from `from` on, bit i for the byte at from + i; the words must go
// on one word past the one that holds `from`. At least the first kClassWindow bits are those
// of the bytes; past them a bit may read as clear, never as set. So code that judges a line
// only once it sees the line's end judges every byte of the line by its own bit.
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

// Copies the 64 bytes at `in` to `out`, each LF as `lineEndAs` and each byte at a bit of
// `marked` as `markedAs`: how a run of node lines becomes PADS text at once. One recoder for
// each instruction set, chosen by the build of the conversion core that inlines it
// (block_core.cpp); the plain one states the rule.
struct PlainRecoder {
    static void recode(const char* in, std::uint64_t marked, char markedAs, char lineEndAs, char* out) {
        for (std::size_t i = 0; i < kClassChunk; ++i) {
            out[i] = (marked >> i & 1) != 0 ? markedAs : in[i] == '\n' ? lineEndAs : in[i];
        }
    }
};

#ifdef TRESK_SSE2

// The bits of `marked`, 16 at a time, as byte masks: each of the bits' two bytes spread over
// eight bytes, and each of those eight tested for its own bit.
struct Sse2Recoder {
    static void recode(const char* in, std::uint64_t marked, char markedAs, char lineEndAs, char* out) {
        const __m128i bitOfByte = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201));
        for (int part = 0; part < 4; ++part) {
            __m128i spread = _mm_cvtsi32_si128(static_cast<int>(marked >> (16 * part) & 0xffff));
            spread = _mm_unpacklo_epi8(spread, spread);
            spread = _mm_unpacklo_epi16(spread, spread);
            spread = _mm_unpacklo_epi32(spread, spread);
            const __m128i isMarked = _mm_cmpeq_epi8(_mm_and_si128(spread, bitOfByte), bitOfByte);
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + part);
            const __m128i isLineEnd = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
            bytes =
                _mm_or_si128(_mm_andnot_si128(isLineEnd, bytes), _mm_and_si128(isLineEnd, _mm_set1_epi8(lineEndAs)));
            bytes = _mm_or_si128(_mm_andnot_si128(isMarked, bytes), _mm_and_si128(isMarked, _mm_set1_epi8(markedAs)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + part, bytes);
        }
    }
};

#endif

#ifdef TRESK_X86_64

// The same, 32 at a time: a byte shuffle gives each byte the one of the four that holds its bit.
struct Avx2Recoder {
    __attribute__((target("avx2"))) static void recode(const char* in, std::uint64_t marked, char markedAs,
                                                       char lineEndAs, char* out) {
        const __m256i byteOfBit = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,  //
                                                   2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
        const __m256i bitOfByte = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201));
        for (int half = 0; half < 2; ++half) {
            const __m256i spread = _mm256_shuffle_epi8(
                _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(marked >> (32 * half)))), byteOfBit);
            const __m256i isMarked = _mm256_cmpeq_epi8(_mm256_and_si256(spread, bitOfByte), bitOfByte);
            __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in) + half);
            bytes = _mm256_blendv_epi8(bytes, _mm256_set1_epi8(lineEndAs),
                                       _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')));
            bytes = _mm256_blendv_epi8(bytes, _mm256_set1_epi8(markedAs), isMarked);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out) + half, bytes);
        }
    }
};

#endif

}  // namespace tresk
