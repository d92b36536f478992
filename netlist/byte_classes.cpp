// Byte classification: SSE2 on every x86-64, AVX2 where the CPU has it, plain C++ elsewhere.
#include "byte_classes.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
// Selects the vector half below; without it, classifyBytes and classifiers come from the #else
// branch and use the plain loop alone.
#define TRESK_X86_64 1
#endif

namespace tresk {

// Reads chunks * kClassChunk bytes from `data` and fills one ByteClasses per chunk, so both arrays
// must be that long; with zero chunks nothing is touched. The vector versions must give the same
// words bit for bit.
void classifyBytesPlain(const char* data, std::size_t chunks, ByteClasses* classes) {
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        ByteClasses words{};
        for (std::size_t i = 0; i < kClassChunk; ++i) {
            const char c = data[chunk * kClassChunk + i];
            // Bit i stands for byte i of the chunk: a dash at offset 5 sets 0x20 in `dashes`. The
            // constant is 64 bits wide because i goes past 31.
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (c == '\n') words.lineEnds |= bit;
            if (c == '-') words.dashes |= bit;
            if (c == ' ' || c == '\t') words.separators |= bit;
            if (c == '@') words.ats |= bit;
            // The cast matters where char is signed: 0xC3 would be negative there and pass as
            // below 0x20. CR and NUL count as rare.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') words.rare |= bit;
        }
        classes[chunk] = words;
    }
}

#ifdef TRESK_X86_64

namespace {

// Four 16-byte compares for each class, their byte masks joined into 64-bit words.
void classifySse2(const char* data, std::size_t chunks, ByteClasses* classes) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i dash = _mm_set1_epi8('-');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i at = _mm_set1_epi8('@');
    const __m128i lastControl = _mm_set1_epi8(0x1f);
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        ByteClasses words{};
        for (int part = 0; part < 4; ++part) {
            // An unaligned load, so `data` may start at any address.
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + chunk * kClassChunk) + part);
            auto bits = [&](__m128i found) {
                // Widened before the shift, which reaches 48: a match at byte 5 of part 2 becomes
                // bit 37.
                return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(found))} << (16 * part);
            };
            words.lineEnds |= bits(_mm_cmpeq_epi8(bytes, lf));
            words.dashes |= bits(_mm_cmpeq_epi8(bytes, dash));
            words.separators |= bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab)));
            words.ats |= bits(_mm_cmpeq_epi8(bytes, at));
            // The unsigned minimum with 0x1f leaves a byte unchanged just when it is at most 0x1f:
            // 0x0D stays and matches, 0x41 and 0xC3 become 0x1f and do not.
            words.rare |= bits(_mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes));
        }
        // Control bytes up to 0x1f, but LF and TAB, which have their classes.
        words.rare &= ~(words.lineEnds | words.separators);
        classes[chunk] = words;
    }
}

// The low half gives bits 0 to 31, the high half 32 to 63. The casts to 32 unsigned bits keep a
// match at byte 31, the mask's sign bit, from spreading over the upper half.
__attribute__((target("avx2"))) std::uint64_t joinedBits(__m256i lowFound, __m256i highFound) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(lowFound))} |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(highFound))} << 32;
}

// The same with 32-byte compares, two to a chunk.
__attribute__((target("avx2"))) void classifyAvx2(const char* data, std::size_t chunks, ByteClasses* classes) {
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i dash = _mm256_set1_epi8('-');
    const __m256i space = _mm256_set1_epi8(' ');
    const __m256i tab = _mm256_set1_epi8('\t');
    const __m256i at = _mm256_set1_epi8('@');
    const __m256i lastControl = _mm256_set1_epi8(0x1f);
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        const auto* in = reinterpret_cast<const __m256i*>(data + chunk * kClassChunk);
        const __m256i low = _mm256_loadu_si256(in);
        const __m256i high = _mm256_loadu_si256(in + 1);
        ByteClasses words{};
        words.lineEnds = joinedBits(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(high, lf));
        words.dashes = joinedBits(_mm256_cmpeq_epi8(low, dash), _mm256_cmpeq_epi8(high, dash));
        words.separators = joinedBits(_mm256_or_si256(_mm256_cmpeq_epi8(low, space), _mm256_cmpeq_epi8(low, tab)),
                                      _mm256_or_si256(_mm256_cmpeq_epi8(high, space), _mm256_cmpeq_epi8(high, tab)));
        words.ats = joinedBits(_mm256_cmpeq_epi8(low, at), _mm256_cmpeq_epi8(high, at));
        words.rare = joinedBits(_mm256_cmpeq_epi8(_mm256_min_epu8(low, lastControl), low),
                                _mm256_cmpeq_epi8(_mm256_min_epu8(high, lastControl), high));
        // LF and TAB also passed the minimum test, so they are taken out here; space never passed
        // it.
        words.rare &= ~(words.lineEnds | words.separators);
        classes[chunk] = words;
    }
}

// Guards classifyAvx2, whose instructions a CPU without AVX2 cannot execute.
bool hasAvx2() { return __builtin_cpu_supports("avx2"); }

}  // namespace

void classifyBytes(const char* data, std::size_t chunks, ByteClasses* classes) {
    // Chosen on the first call and kept, so later calls cost no CPU query.
    static const auto classify = hasAvx2() ? classifyAvx2 : classifySse2;
    classify(data, chunks, classes);
}

// Lists just the versions this CPU can run, so a caller may call each one.
std::vector<Classifier> classifiers() {
    std::vector<Classifier> all{{"plain", classifyBytesPlain}, {"SSE2", classifySse2}};
    if (hasAvx2()) all.push_back({"AVX2", classifyAvx2});
    return all;
}

#else

void classifyBytes(const char* data, std::size_t chunks, ByteClasses* classes) {
    classifyBytesPlain(data, chunks, classes);
}

std::vector<Classifier> classifiers() { return {{"plain", classifyBytesPlain}}; }

#endif

}  // namespace tresk
