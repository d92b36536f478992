// Byte classification: SSE2 on every x86-64, AVX2 where the CPU has it, plain C++ elsewhere.
#include "netlist/read/byte_classes.h"

namespace tresk {

namespace {

constexpr char kCtrlZ = '\x1a';

}  // namespace

bool classifyBytesPlain(const char* data, std::size_t chunks, const ClassWords& words) {
    bool rare = false;
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        std::uint64_t lineEnds = 0, dashes = 0, closers = 0, separators = 0, ats = 0, marks = 0, beyond = 0;
        for (std::size_t i = 0; i < kClassChunk; ++i) {
            const char c = data[chunk * kClassChunk + i];
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (c == '\n') lineEnds |= bit;
            if (c == '-') dashes |= bit;
            if (c == ')') closers |= bit;
            if (c == ' ' || c == '\t') separators |= bit;
            if (c == '@') ats |= bit;
            if (c == '.' || c == '*') marks |= bit;
            if (static_cast<unsigned char>(c) > 0x7f) beyond |= bit;
            if (c == '\r' || c == '\0' || c == kCtrlZ) rare = true;
        }
        words.lineEnds[chunk] = lineEnds;
        words.dashes[chunk] = dashes;
        words.closers[chunk] = closers;
        words.separators[chunk] = separators;
        words.ats[chunk] = ats;
        words.marks[chunk] = marks;
        words.beyond[chunk] = beyond;
    }
    return rare;
}

#ifdef TRESK_SSE2

namespace {

// Four 16-byte compares for each class, their byte masks joined into 64-bit words.
bool classifySse2(const char* data, std::size_t chunks, const ClassWords& into) {
    const ClassWords words = into;
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i dash = _mm_set1_epi8('-');
    const __m128i closer = _mm_set1_epi8(')');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i at = _mm_set1_epi8('@');
    const __m128i dot = _mm_set1_epi8('.');
    const __m128i star = _mm_set1_epi8('*');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i nul = _mm_setzero_si128();
    const __m128i ctrlZ = _mm_set1_epi8(kCtrlZ);
    __m128i rare = _mm_setzero_si128();
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        std::uint64_t lineEnds = 0, dashes = 0, closers = 0, separators = 0, ats = 0, marks = 0, beyond = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + chunk * kClassChunk) + part);
            auto bits = [&](__m128i found) {
                return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(found))} << (16 * part);
            };
            lineEnds |= bits(_mm_cmpeq_epi8(bytes, lf));
            dashes |= bits(_mm_cmpeq_epi8(bytes, dash));
            closers |= bits(_mm_cmpeq_epi8(bytes, closer));
            separators |= bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab)));
            ats |= bits(_mm_cmpeq_epi8(bytes, at));
            marks |= bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, dot), _mm_cmpeq_epi8(bytes, star)));
            // A byte's top bit is what the byte mask takes: it is set above 0x7F.
            beyond |= bits(bytes);
            rare = _mm_or_si128(rare, _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, nul)));
            rare = _mm_or_si128(rare, _mm_cmpeq_epi8(bytes, ctrlZ));
        }
        words.lineEnds[chunk] = lineEnds;
        words.dashes[chunk] = dashes;
        words.closers[chunk] = closers;
        words.separators[chunk] = separators;
        words.ats[chunk] = ats;
        words.marks[chunk] = marks;
        words.beyond[chunk] = beyond;
    }
    return _mm_movemask_epi8(rare) != 0;
}

}  // namespace

#endif

#ifdef TRESK_X86_64

namespace {

// The bytes of a chunk's two halves found, as the chunk's word: each half's 32 bits are
// stored as they come, the low half first (x86-64 is little-endian).
__attribute__((target("avx2"))) void storeBits(std::uint64_t* word, __m256i lowFound, __m256i highFound) {
    const std::uint32_t halves[2] = {static_cast<std::uint32_t>(_mm256_movemask_epi8(lowFound)),
                                     static_cast<std::uint32_t>(_mm256_movemask_epi8(highFound))};
    std::memcpy(word, halves, sizeof halves);
}

// The bytes that equal what they look up in `table` by their low four bits.
__attribute__((target("avx2"))) __m256i inTable(__m256i table, __m256i bytes) {
    return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, bytes), bytes);
}

// The same with 32-byte compares, two to a chunk. Space and TAB, and CR, NUL and Ctrl-Z,
// are each found with one table lookup by the low four bits of the byte: the table holds,
// for those four bits, the one byte of the class that has them, so a byte equal to its
// lookup is in the class.
__attribute__((target("avx2"))) bool classifyAvx2(const char* data, std::size_t chunks, const ClassWords& into) {
    const ClassWords words = into;  // a copy, which the stores cannot change under the loop
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i dash = _mm256_set1_epi8('-');
    const __m256i closer = _mm256_set1_epi8(')');
    const __m256i at = _mm256_set1_epi8('@');
    const __m256i dot = _mm256_set1_epi8('.');
    const __m256i star = _mm256_set1_epi8('*');
    const char x = '\x80';  // equal to no byte: those under 0x80 differ, those over look up 0
    const __m256i separatorTable = _mm256_setr_epi8(' ', x, x, x, x, x, x, x, x, '\t', x, x, x, x, x, x,  //
                                                    ' ', x, x, x, x, x, x, x, x, '\t', x, x, x, x, x, x);
    const __m256i rareTable = _mm256_setr_epi8('\0', x, x, x, x, x, x, x, x, x, kCtrlZ, x, x, '\r', x, x,  //
                                               '\0', x, x, x, x, x, x, x, x, x, kCtrlZ, x, x, '\r', x, x);
    __m256i rare = _mm256_setzero_si256();
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        const auto* in = reinterpret_cast<const __m256i*>(data + chunk * kClassChunk);
        const __m256i low = _mm256_loadu_si256(in);
        const __m256i high = _mm256_loadu_si256(in + 1);
        storeBits(words.lineEnds + chunk, _mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(high, lf));
        storeBits(words.dashes + chunk, _mm256_cmpeq_epi8(low, dash), _mm256_cmpeq_epi8(high, dash));
        storeBits(words.closers + chunk, _mm256_cmpeq_epi8(low, closer), _mm256_cmpeq_epi8(high, closer));
        storeBits(words.separators + chunk, inTable(separatorTable, low), inTable(separatorTable, high));
        storeBits(words.ats + chunk, _mm256_cmpeq_epi8(low, at), _mm256_cmpeq_epi8(high, at));
        storeBits(words.marks + chunk, _mm256_or_si256(_mm256_cmpeq_epi8(low, dot), _mm256_cmpeq_epi8(low, star)),
                  _mm256_or_si256(_mm256_cmpeq_epi8(high, dot), _mm256_cmpeq_epi8(high, star)));
        storeBits(words.beyond + chunk, low, high);
        rare = _mm256_or_si256(rare, _mm256_or_si256(inTable(rareTable, low), inTable(rareTable, high)));
    }
    return !_mm256_testz_si256(rare, rare);
}

bool hasAvx2() { return __builtin_cpu_supports("avx2"); }

}  // namespace

bool classifyBytes(const char* data, std::size_t chunks, const ClassWords& words) {
    static const auto classify = hasAvx2() ? classifyAvx2 : classifySse2;
    return classify(data, chunks, words);
}

std::vector<Classifier> classifiers() {
    std::vector<Classifier> all{{"plain", classifyBytesPlain}, {"SSE2", classifySse2}};
    if (hasAvx2()) all.push_back({"AVX2", classifyAvx2});
    return all;
}

#elif defined(TRESK_SSE2)

bool classifyBytes(const char* data, std::size_t chunks, const ClassWords& words) {
    return classifySse2(data, chunks, words);
}

std::vector<Classifier> classifiers() { return {{"plain", classifyBytesPlain}, {"SSE2", classifySse2}}; }

#else

bool classifyBytes(const char* data, std::size_t chunks, const ClassWords& words) {
    return classifyBytesPlain(data, chunks, words);
}

std::vector<Classifier> classifiers() { return {{"plain", classifyBytesPlain}}; }

#endif

}  // namespace tresk
