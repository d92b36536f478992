// A table of names of one kind, each kept once as its upper-case bytes (PADS keeps names in
// upper case): ASCII letters folded, every other byte exact. A name is folded once, into the
// words it is compared from; a hash of those words only says where to look, the bytes decide.
//
//   "r12" -> the word 'R','1','2',0,0,0,0,0 in the slot itself
//   "a-very-long-net-name" -> its bytes as read in the arena, the slot holding where, and
//                             folded a word at a time wherever they are compared
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tresk {

// Names of up to this many bytes are kept in their slot, as one word.
constexpr std::size_t kShortName = 8;

// The eight bytes of `word` with their ASCII lower-case letters in upper case, all at once: a
// byte under 0x80 is a letter a-z when adding 0x1F sets its top bit and adding 0x05 does not.
// The sums are of the low seven bits, so that no byte carries into the next.
inline std::uint64_t upperCase(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const std::uint64_t low = word & 0x7F * kOnes;
    const std::uint64_t letters = (low + 0x1F * kOnes) & ~(low + 0x05 * kOnes) & ~word & 0x80 * kOnes;
    return word - (letters >> 2);
}

// Exactly the `size` bytes at `at` (at most 8) as the low bytes of a word, zero above them:
// two loads that overlap, so that nothing past the name is read.
inline std::uint64_t loadWord(const char* at, std::size_t size) {
    if (size >= 4) {
        std::uint32_t first, last;
        std::memcpy(&first, at, 4);
        std::memcpy(&last, at + size - 4, 4);
        return first | std::uint64_t{last} << (8 * (size - 4));
    }
    if (size == 0) return 0;
    const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i); };
    return byte(0) | byte(size / 2) | byte(size - 1);
}

// The hash of a short name's folded word: a multiply, a shift and a multiply, whose top bits,
// which place the slot, depend on every byte.
inline std::uint64_t hashOfShort(std::uint64_t word, std::size_t size) {
    std::uint64_t hash = (word + size) * 0x9E3779B97F4A7C15u;
    hash ^= hash >> 29;
    return hash * 0xBF58476D1CE4E5B9u;
}

// A name folded to upper case, ready to be looked for: a short one as its word, a longer one
// by its bytes as read, folded a word at a time wherever it is hashed, compared or kept.
struct FoldedName {
    std::uint64_t word = 0;  // a short name's folded bytes, zero past them
    std::uint64_t hash = 0;
    std::uint32_t size = 0;
    std::uint32_t code = 1;       // its size code in a slot (NameSlot::meta)
    const char* bytes = nullptr;  // a long name's bytes as read

    bool isShort() const { return size <= kShortName; }
};

// `name`, of at most kShortName bytes, folded.
inline FoldedName foldShort(const char* name, std::size_t size) {
    FoldedName folded;
    folded.word = upperCase(loadWord(name, size));
    folded.size = static_cast<std::uint32_t>(size);
    folded.code = folded.size + 1;
    folded.hash = hashOfShort(folded.word, size);
    return folded;
}

// The word of the 8 bytes at `at`.
inline std::uint64_t wordAt(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

// `hash` with the folded `word` mixed into it.
inline std::uint64_t mixWord(std::uint64_t hash, std::uint64_t word) {
    hash = (hash ^ upperCase(word)) * 0xBF58476D1CE4E5B9u;
    return hash ^ hash >> 29;
}

// The hash of the `size` bytes at `at` of a long name, folded or not: the same either way.
// Its words are mixed from the start, the last the 8 bytes that end the name, which may
// overlap the one before: every byte is in a word, and nothing past the name is read. Most
// long names are of two words, mixed here; longer ones in hashOfLonger, the same loop.
std::uint64_t hashOfLonger(const char* at, std::size_t size);
inline std::uint64_t hashOfLong(const char* at, std::size_t size) {
    if (size > 2 * kShortName) return hashOfLonger(at, size);
    return mixWord(mixWord(size * 0x9E3779B97F4A7C15u, wordAt(at)), wordAt(at + size - 8)) * 0x94D049BB133111EBu;
}

// A slot: a short name's word, or for a long one where its bytes as read lie in the arena
// (low 32 bits) and the top 32 bits of its hash, those that place it; the value; and the
// name's size code (0 an empty slot), with 27 bits beside it for the table's user.
struct NameSlot {
    std::uint64_t word;
    std::uint32_t value;
    std::uint32_t meta;

    static constexpr std::uint32_t kSizeBits = 5;
    static constexpr std::uint32_t kLong = kShortName + 2;

    bool empty() const { return meta == 0; }
    std::uint32_t sizeCode() const { return meta & ((1u << kSizeBits) - 1); }
    std::uint32_t extra() const { return meta >> kSizeBits; }
    void setExtra(std::uint32_t extra) { meta = (meta & ((1u << kSizeBits) - 1)) | extra << kSizeBits; }
};
static_assert(sizeof(NameSlot) == 16, "four slots to a cache line");

// `name` folded; a long one stays where it is, and must stay there while it is used.
inline FoldedName foldLong(const char* name, std::size_t size) {
    FoldedName folded;
    folded.size = static_cast<std::uint32_t>(size);
    folded.code = NameSlot::kLong;
    folded.bytes = name;
    folded.hash = hashOfLong(name, size);
    return folded;
}
inline FoldedName foldName(std::string_view name) {
    return name.size() <= kShortName ? foldShort(name.data(), name.size()) : foldLong(name.data(), name.size());
}

// The `size` bytes at `from` copied to `to`: those of 4 to 16 bytes, most names and nodes, as
// two loads and two stores that may overlap, with no call.
inline void copyNameBytes(char* to, const char* from, std::size_t size) {
    if (size >= 8 && size <= 16) {
        const std::uint64_t first = wordAt(from), last = wordAt(from + size - 8);
        std::memcpy(to, &first, 8);
        std::memcpy(to + size - 8, &last, 8);
    } else if (size >= 4 && size < 8) {
        std::uint32_t first, last;
        std::memcpy(&first, from, 4);
        std::memcpy(&last, from + size - 4, 4);
        std::memcpy(to, &first, 4);
        std::memcpy(to + size - 4, &last, 4);
    } else if (size != 0) {
        std::memcpy(to, from, size);
    }
}

// Bytes kept for a long name or a spelling, in chunks that are never moved, known by a 32-bit
// place; each piece is its length (4 bytes) and its bytes.
class NameArena {
public:
    std::uint32_t add(std::string_view bytes) {
        // Room for a whole last word past the piece, so that a long name's last word is
        // written and read whole; the next piece may begin in it.
        const std::size_t size = 4 + bytes.size();
        if (used_ + size + 8 > kChunkBytes) addChunk(size);
        const auto place = static_cast<std::uint32_t>(lastPlace_ | used_);
        char* to = last_ + used_;
        const auto length = static_cast<std::uint32_t>(bytes.size());
        std::memcpy(to, &length, 4);
        copyNameBytes(to + 4, bytes.data(), bytes.size());
        // A piece longer than a chunk fills its chunk.
        used_ = size + 8 > kChunkBytes ? kChunkBytes : used_ + size;
        return place;
    }
    std::string_view at(std::uint32_t place) const {
        const char* piece = chunks_[place >> kChunkBits].get() + (place & (kChunkBytes - 1));
        std::uint32_t size;
        std::memcpy(&size, piece, 4);
        return {piece + 4, size};
    }
    void clear();

private:
    // A new last chunk, with room for a piece of `size` bytes.
    void addChunk(std::size_t size);
    static constexpr std::size_t kChunkBits = 16;
    static constexpr std::size_t kChunkBytes = std::size_t{1} << kChunkBits;
    std::vector<std::unique_ptr<char[]>> chunks_;
    char* last_ = nullptr;            // the last chunk, and its place
    std::size_t lastPlace_ = 0;
    std::size_t used_ = kChunkBytes;  // of the last chunk; a full one at first, so that one is made
};

// Memory for a table, written before it is read: the kernel maps each page once, with no zero
// page read first; on Linux a mapping of its own from 64 KiB on, and from 2 MiB on in
// transparent huge pages, where the kernel offers them, so that a table of megabytes takes a
// few mappings and few TLB entries.
class TableMemory {
public:
    // All read as zeroes. Mapped: every page mapped at once, for a table whose probes reach
    // all of it; lazy: each page mapped when first touched, for memory used from its start on,
    // so that only the pages used take memory; in order: each stretch mapped when mapAhead
    // asks for it, for a grown table, which is filled from its start as the old one gives its
    // pages back, and in huge pages only from 4 MiB on, where one of them is at most half the
    // table (a huge page takes its 2 MiB at its first write).
    enum Fill { kMapped, kLazy, kInOrder };
    TableMemory() = default;
    explicit TableMemory(std::size_t bytes, Fill fill = kMapped);
    TableMemory(TableMemory&& other) noexcept { *this = std::move(other); }
    TableMemory& operator=(TableMemory&& other) noexcept;
    ~TableMemory() { release(); }

    void* data() const { return data_; }
    // Gives the pages of the first `bytes` back to the system, where it can take them one by
    // one: a table being grown lets go of its old slots as it moves them.
    void releaseStart(std::size_t bytes);
    // Maps the pages of the `bytes` bytes from `offset` (within the memory) at once, where the
    // system can: those of a table filled in order, before they are read.
    void mapAhead(std::size_t offset, std::size_t bytes);

private:
    void release();
    void* data_ = nullptr;
    void* mapping_ = nullptr;  // what was mapped, when not from the heap
    std::size_t mapped_ = 0;
};

// Names of one kind, each kept once, with a 32-bit value. The slots are linear-probed and at
// most three quarters or seven eighths full; one probe finds a name or the empty slot where it goes.
class NameTable {
public:
    // The slot of `name` when it is kept, else the empty slot where it would go. Call
    // makeRoom() first: the table must not grow between the probe and keep().
    NameSlot& probe(const FoldedName& name) {
        return name.isShort() ? probeShort(name.word, name.code, name.hash) : probeLong(name);
    }
    // The same for a short name, by its folded word and size code: a slot holds it when both
    // are the same, and an empty slot's code (0) is no name's.
    NameSlot& probeShort(std::uint64_t word, std::uint32_t code, std::uint64_t hash) {
        for (std::size_t i = slotOf(hash);; i = (i + 1) & mask_) {
            NameSlot& slot = slots_[i];
            if (slot.word == word && slot.sizeCode() == code) return slot;
            if (slot.empty()) return slot;
        }
    }
    // The same for a long name: the top 32 bits of its hash, those its slot keeps, pass over
    // most other names before the bytes are compared.
    NameSlot& probeLong(const FoldedName& name) {
        const std::uint64_t tag = name.hash >> 32;
        for (std::size_t i = slotOf(name.hash);; i = (i + 1) & mask_) {
            NameSlot& slot = slots_[i];
            if (slot.empty()) return slot;
            if (slot.word >> 32 == tag && slot.sizeCode() == NameSlot::kLong && sameLong(slot, name)) return slot;
        }
    }
    // Keeps `name` in `slot`, the empty one probe() gave for it, with `value`.
    void keep(NameSlot& slot, const FoldedName& name, std::uint32_t value) {
        if (name.isShort()) {
            keepShort(slot, name.word, name.code, value);
        } else {
            slot.value = value;
            slot.meta = name.code;
            slot.word = keepLong(name);
            ++size_;
        }
    }
    void keepShort(NameSlot& slot, std::uint64_t word, std::uint32_t code, std::uint32_t value) {
        slot.word = word;
        slot.value = value;
        slot.meta = code;
        ++size_;
    }
    // Room for `names` names more without growing. A table of up to kLargeTable slots grows
    // to four times its size: names that fill a table made for the input come faster than a
    // real board's, and each grow moves every name, so that fewer grows, to a table less full,
    // save more than they cost. A larger one doubles, so that memory stays within its bounds.
    void makeRoom(std::size_t names) {
        while (fullAt(size_ + names)) grow(capacity_ == 0 ? 10 : capacityBits_ + (capacity_ <= kLargeTable ? 2 : 1));
    }
    // Starts fetching the slot where `hash` is looked for into the cache, for a look later;
    // the table must have slots (reserve() made them, and clear() has not let them go).
    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[slotOf(hash)]); }
    // The long name kept in `slot`, as it was read.
    std::string_view longName(const NameSlot& slot) const { return arena_.at(static_cast<std::uint32_t>(slot.word)); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // The bytes its slots take.
    std::size_t slotBytes() const { return capacity_ * sizeof(NameSlot); }

    // The bytes an entry of a name of `folded` bytes with a spelling of `spelling` bytes is
    // counted as, against the limit of the names' bytes.
    static std::size_t entryBytes(std::size_t folded, std::size_t spelling);
    // Makes room for about `names` names without growing.
    void reserve(std::size_t names);
    // Lets go of every name and of the memory they took.
    void clear();

private:
    // A table of up to 1 MiB grows at three quarters full, so that its probes stay short; a
    // larger one at seven eighths, so that the names at their limit take little more memory
    // than their slots (at seven eighths, the probes of a linear table run to tens of slots).
    static constexpr std::size_t kLargeTable = std::size_t{1} << 16;
    bool fullAt(std::size_t names) const {
        return capacity_ <= kLargeTable ? 4 * names > 3 * capacity_ : 8 * names > 7 * capacity_;
    }
    // The slot of a hash is its top bits.
    std::size_t slotOf(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> shift_); }
    bool sameLong(const NameSlot& slot, const FoldedName& name) const;
    std::uint64_t keepLong(const FoldedName& name);
    std::uint64_t hashOf(const NameSlot& slot) const;
    void grow(std::size_t capacityBits);

    TableMemory memory_;
    NameSlot* slots_ = nullptr;
    std::size_t capacity_ = 0;  // 2 to the power capacityBits_, or 0
    std::size_t capacityBits_ = 0;
    unsigned shift_ = 0;  // 64 less capacityBits_
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
    NameArena arena_;  // the long names
};

}  // namespace tresk
