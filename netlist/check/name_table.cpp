// A table of names kept as their upper-case bytes.
#include "netlist/check/name_table.h"

#include <algorithm>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tresk {

std::uint64_t hashOfLonger(const char* at, std::size_t size) {
    std::uint64_t hash = size * 0x9E3779B97F4A7C15u;
    for (std::size_t i = 0; i + 8 < size; i += 8) hash = mixWord(hash, wordAt(at + i));
    return mixWord(hash, wordAt(at + size - 8)) * 0x94D049BB133111EBu;
}

void NameArena::addChunk(std::size_t size) {
    // A piece longer than a chunk has one of its own. Chunks are left uninitialised: only the
    // pages written take memory.
    chunks_.emplace_back(new char[std::max(size + 8, kChunkBytes)]);
    last_ = chunks_.back().get();
    lastPlace_ = (chunks_.size() - 1) << kChunkBits;
    used_ = 0;
}

void NameArena::clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    last_ = nullptr;
    lastPlace_ = 0;
    used_ = kChunkBytes;
}

namespace {

#if defined(__linux__)
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kOwnMapping = std::size_t{64} << 10;
constexpr std::size_t kPage = 4096;
#endif

}  // namespace

TableMemory::TableMemory(std::size_t bytes, Fill fill) {
#if defined(__linux__)
    if (bytes >= kOwnMapping) {
        // Mapped a huge page more than asked, so that a large table can start on a boundary
        // of one.
        const bool huge = bytes >= (fill == kInOrder ? 2 * kHugePage : kHugePage);
        const std::size_t mapped = huge ? bytes + kHugePage : bytes;
        void* mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) throw std::bad_alloc();
        mapping_ = mapping;
        mapped_ = mapped;
        data_ = mapping;
        if (huge) {
            const auto start = (reinterpret_cast<std::uintptr_t>(mapping) + kHugePage - 1) & ~(kHugePage - 1);
            data_ = reinterpret_cast<void*>(start);
            // Only a hint: without huge pages the table works the same.
            madvise(data_, bytes, MADV_HUGEPAGE);
        }
        // A fresh mapping reads as zeroes; a lazy one takes its pages as they are written, one
        // in order as they are asked for.
        if (fill != kMapped) return;
#ifdef MADV_POPULATE_WRITE
        // The kernel maps every page, zeroed, at once; a kernel older than 5.14 refuses, and
        // a byte of each page is written below.
        if (madvise(data_, bytes, MADV_POPULATE_WRITE) == 0) return;
#endif
        for (std::size_t at = 0; at < bytes; at += kPage) static_cast<volatile char*>(data_)[at] = 0;
        return;
    }
#endif
    // Memory from the heap is zeroed here, however it is to be used.
    (void)fill;
    data_ = ::operator new(bytes);
    std::memset(data_, 0, bytes);
}

void TableMemory::releaseStart(std::size_t bytes) {
#if defined(__linux__)
    if (mapping_ == nullptr) return;
    const auto start = reinterpret_cast<std::uintptr_t>(data_);
    const std::uintptr_t end = (start + bytes) & ~(kPage - 1);
    if (end > start) madvise(data_, end - start, MADV_DONTNEED);
#else
    (void)bytes;
#endif
}

void TableMemory::mapAhead(std::size_t offset, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (mapping_ == nullptr) return;
    const auto start = reinterpret_cast<std::uintptr_t>(data_) + offset;
    const std::uintptr_t first = start & ~(kPage - 1);
    // A kernel older than 5.14 refuses: each page is then mapped as it is first touched.
    madvise(reinterpret_cast<void*>(first), start + bytes - first, MADV_POPULATE_WRITE);
#else
    (void)offset;
    (void)bytes;
#endif
}

TableMemory& TableMemory::operator=(TableMemory&& other) noexcept {
    if (this == &other) return *this;
    release();
    data_ = other.data_;
    mapping_ = other.mapping_;
    mapped_ = other.mapped_;
    other.data_ = other.mapping_ = nullptr;
    other.mapped_ = 0;
    return *this;
}

void TableMemory::release() {
#if defined(__linux__)
    if (mapping_ != nullptr) {
        munmap(mapping_, mapped_);
        data_ = mapping_ = nullptr;
        return;
    }
#endif
    ::operator delete(data_);
    data_ = nullptr;
}

std::size_t NameTable::entryBytes(std::size_t folded, std::size_t spelling) {
    const auto lengthBytes = [](std::size_t length) -> std::size_t { return length < 0xFF ? 1 : 5; };
    return 4 + lengthBytes(folded) + folded + lengthBytes(spelling) + spelling;
}

bool NameTable::sameLong(const NameSlot& slot, const FoldedName& name) const {
    const std::string_view kept = longName(slot);
    if (kept.size() != name.size) return false;
    // The words hashOfLong mixes, folded on both sides.
    for (std::size_t i = 0; i + 8 < kept.size(); i += 8) {
        if (upperCase(wordAt(kept.data() + i)) != upperCase(wordAt(name.bytes + i))) return false;
    }
    const std::size_t last = kept.size() - 8;
    return upperCase(wordAt(kept.data() + last)) == upperCase(wordAt(name.bytes + last));
}

std::uint64_t NameTable::keepLong(const FoldedName& name) {
    return (name.hash >> 32) << 32 | arena_.add({name.bytes, name.size});
}

std::uint64_t NameTable::hashOf(const NameSlot& slot) const {
    const std::uint32_t code = slot.sizeCode();
    if (code != NameSlot::kLong) return hashOfShort(slot.word, code - 1);
    // A long name's slot keeps the top half of its hash, which places it in a table of up to
    // 2 to the 32 slots: growing reads no long name again.
    return slot.word >> 32 << 32;
}

void NameTable::grow(std::size_t capacityBits) {
    TableMemory old = std::move(memory_);
    const NameSlot* oldSlots = slots_;
    const std::size_t oldCapacity = capacity_;
    capacityBits_ = capacityBits;
    shift_ = static_cast<unsigned>(64 - capacityBits);
    capacity_ = std::size_t{1} << capacityBits;
    mask_ = capacity_ - 1;
    // A first table is mapped whole. A grown one is filled in the order of its slots, as the
    // old slots are moved in theirs (a slot is the top bits of a hash), and is mapped a
    // stretch ahead of them, while the old slots' pages go back as they are moved: growing
    // takes little more memory than the new table.
    memory_ = TableMemory(capacity_ * sizeof(NameSlot), oldCapacity == 0 ? TableMemory::kMapped : TableMemory::kInOrder);
    slots_ = static_cast<NameSlot*>(memory_.data());
    constexpr std::size_t kReleaseSlots = (std::size_t{64} << 10) / sizeof(NameSlot);
    const std::size_t ratio = oldCapacity == 0 ? 1 : capacity_ / oldCapacity;
    for (std::size_t i = 0; i < oldCapacity; ++i) {
        if (i % kReleaseSlots == 0) {
            if (i != 0) old.releaseStart(i * sizeof(NameSlot));
            const std::size_t ahead = i * ratio;
            memory_.mapAhead(ahead * sizeof(NameSlot), std::min(kReleaseSlots * ratio, capacity_ - ahead) * sizeof(NameSlot));
        }
        if (oldSlots[i].empty()) continue;
        std::size_t slot = slotOf(hashOf(oldSlots[i]));
        while (!slots_[slot].empty()) slot = (slot + 1) & mask_;
        slots_[slot] = oldSlots[i];
    }
}

void NameTable::reserve(std::size_t names) {
    // At most half full when the names come as expected, so that most probes end at the
    // first slot; growing waits for more (fullAt), so that more names than expected cost
    // longer probes before they cost a table twice the size.
    std::size_t bits = 10;
    while (2 * names > (std::size_t{1} << bits)) ++bits;
    if (bits > capacityBits_ || capacity_ == 0) grow(bits);
}

void NameTable::clear() {
    memory_ = TableMemory();
    slots_ = nullptr;
    capacity_ = capacityBits_ = mask_ = size_ = 0;
    shift_ = 0;
    arena_.clear();
}

}  // namespace tresk
