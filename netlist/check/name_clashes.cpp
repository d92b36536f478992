// Names that PADS joins or cannot find across records.
#include "netlist/check/name_clashes.h"

#include <algorithm>
#include <cstring>

// Header-only, so that every build, the Windows one included, needs no library of it.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tresk {

namespace {

// The value of a designator that a part line declared; any other is its waiting nodes' entry.
constexpr std::uint32_t kDeclared = 0xfffffffe;

// Names up to this length are copied in one piece of this size.
constexpr std::size_t kShortName = 16;

std::uint64_t hashOfName(std::string_view folded) { return XXH3_64bits(folded.data(), folded.size()); }

std::size_t lengthBytes(std::size_t length) { return length < 0xFF ? 1 : 5; }

char* putLength(char* at, std::size_t length) {
    if (length < 0xFF) {
        *at = static_cast<char>(length);
        return at + 1;
    }
    *at = static_cast<char>(0xFF);
    const auto wide = static_cast<std::uint32_t>(length);
    std::memcpy(at + 1, &wide, 4);
    return at + 5;
}

// The bytes whose length putLength wrote at `at`.
std::string_view lengthAndBytes(const char* at) {
    const auto first = static_cast<unsigned char>(*at);
    if (first < 0xFF) return {at + 1, first};
    std::uint32_t wide;
    std::memcpy(&wide, at + 1, 4);
    return {at + 5, wide};
}

// The eight bytes of `word` with their ASCII lower-case letters in upper case, all at once: a
// byte under 0x80 is a letter a-z when adding 0x1F sets its top bit and adding 0x05 does not.
// The sums are of the low seven bits, so that no byte carries into the next.
inline std::uint64_t upperCase(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const std::uint64_t low = word & 0x7F * kOnes;
    const std::uint64_t letters = (low + 0x1F * kOnes) & ~(low + 0x05 * kOnes) & ~word & 0x80 * kOnes;
    return word - (letters >> 2);
}

}  // namespace

std::string_view NameTable::name(std::uint32_t entry) const { return lengthAndBytes(at(entry) + 4); }

std::string_view NameTable::spelling(std::uint32_t entry) const {
    const std::string_view folded = name(entry);
    return lengthAndBytes(folded.data() + folded.size());
}

std::uint32_t NameTable::value(std::uint32_t entry) const {
    std::uint32_t value;
    std::memcpy(&value, at(entry), 4);
    return value;
}

void NameTable::setValue(std::uint32_t entry, std::uint32_t value) { std::memcpy(at(entry), &value, 4); }

std::size_t NameTable::entryBytes(std::size_t folded, std::size_t spelling) {
    return 4 + lengthBytes(folded) + folded + lengthBytes(spelling) + spelling;
}

std::uint32_t NameTable::find(std::string_view folded, std::uint64_t hash) const {
    if (capacity_ == 0) return kAbsent;
    const std::uint64_t tag = hash >> 32;
    for (std::size_t slot = slotOf(hash);; slot = (slot + 1) & (capacity_ - 1)) {
        const std::uint64_t held = slots_[slot];
        if (held == 0) return kAbsent;
        if (held >> 32 != tag) continue;
        const auto entry = static_cast<std::uint32_t>(held) - 1;
        if (name(entry) == folded) return entry;
    }
}

std::uint32_t NameTable::insert(std::string_view folded, std::uint64_t hash, std::uint32_t value,
                                std::string_view spelling) {
    // At most three quarters full, so that a probe stays short.
    if (4 * (size_ + 1) > 3 * capacity_) grow(capacity_ == 0 ? 10 : capacityBits_ + 1);
    const std::size_t bytes = entryBytes(folded.size(), spelling.size());
    if (used_ + bytes > kChunkBytes) {
        // Chunks are left uninitialised: only the pages written take memory. A name longer
        // than a chunk has one of its own.
        chunks_.emplace_back(new char[std::max(bytes, kChunkBytes) + kShortName]);
        used_ = 0;
    }
    const auto entry = static_cast<std::uint32_t>(((chunks_.size() - 1) << kChunkBits) | used_);
    char* to = at(entry);
    std::memcpy(to, &value, 4);
    to = putLength(to + 4, folded.size());
    if (folded.size() <= kShortName) {
        // Most names: one copy of a fixed size, into the chunk's slack at its end when need be
        // (the folded name has as much room after it).
        std::memcpy(to, folded.data(), kShortName);
    } else {
        std::memcpy(to, folded.data(), folded.size());
    }
    to = putLength(to + folded.size(), spelling.size());
    if (!spelling.empty()) std::memcpy(to, spelling.data(), spelling.size());
    // A name longer than a chunk fills its chunk.
    used_ = bytes > kChunkBytes ? kChunkBytes : used_ + bytes;

    std::size_t slot = slotOf(hash);
    while (slots_[slot] != 0) slot = (slot + 1) & (capacity_ - 1);
    slots_[slot] = (hash >> 32 << 32) | (std::uint64_t{entry} + 1);
    ++size_;
    return entry;
}

void NameTable::grow(std::size_t capacityBits) {
    const std::size_t oldCapacity = capacity_;
    const std::unique_ptr<std::uint64_t[]> old = std::move(slots_);
    capacityBits_ = capacityBits;
    capacity_ = std::size_t{1} << capacityBits;
    slots_.reset(new std::uint64_t[capacity_]());
    for (std::size_t i = 0; i < oldCapacity; ++i) {
        if (old[i] == 0) continue;
        // The slot's top bits are the hash's.
        std::size_t slot = slotOf(old[i]);
        while (slots_[slot] != 0) slot = (slot + 1) & (capacity_ - 1);
        slots_[slot] = old[i];
    }
}

void NameTable::reserve(std::size_t names) {
    std::size_t bits = 10;
    while (4 * names > 3 * (std::size_t{1} << bits)) ++bits;
    if (bits > capacityBits_ || capacity_ == 0) grow(bits);
}

void NameTable::clear() {
    slots_.reset();
    capacity_ = capacityBits_ = size_ = 0;
    chunks_.clear();
    chunks_.shrink_to_fit();
    used_ = kChunkBytes;
}

void NameClashes::expectInput(std::uint64_t bytes) {
    // A real board takes about 30 bytes of netlist a pin, 80 a part and 100 a net. Tables
    // made for a little less grow once at most, where tables made for an unknown input grow
    // from their first slots, copying every entry each time; tables made too large would
    // spread the designators that every node looks up beyond the cache.
    const auto atMost = [&](std::uint64_t names) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(names, nameLimit_ / 2));
    };
    pins_.reserve(atMost(bytes / 30));
    designators_.reserve(atMost(bytes / 120));
    nets_.reserve(atMost(bytes / 120));
}

std::string_view NameClashes::fold(std::string_view name) {
    // Copied, then folded a word at a time in place: the copy has room after it for a whole
    // last word, and for the fixed-size copy of a short name into a table.
    if (folded_.size() < name.size() + kShortName) folded_.resize(name.size() + kShortName);
    char* to = &folded_[0];
    if (!name.empty()) std::memcpy(to, name.data(), name.size());
    for (std::size_t i = 0; i < name.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, to + i, 8);
        word = upperCase(word);
        std::memcpy(to + i, &word, 8);
    }
    return {to, name.size()};
}

std::uint32_t NameClashes::keep(NameTable& table, std::string_view folded, std::uint64_t hash, std::uint32_t value,
                                std::string_view spelling, std::int64_t line, bool& kept) {
    kept = false;
    const std::uint32_t known = table.find(folded, hash);
    if (known != NameTable::kAbsent) return known;
    const std::size_t bytes = NameTable::entryBytes(folded.size(), spelling.size());
    if (names_ + 1 > nameLimit_ || bytes_ + bytes > kNameBytesLimit) {
        overflowOfBytes_ = names_ + 1 <= nameLimit_;
        stopComparing(line);
        return NameTable::kAbsent;
    }
    ++names_;
    bytes_ += bytes;
    kept = true;
    return table.insert(folded, hash, value, spelling);
}

// The names found no room at `line`: the comparison stops here for good, and what it held
// goes.
void NameClashes::stopComparing(std::int64_t line) {
    overflowLine_ = line;
    designators_.clear();
    nets_.clear();
    pins_.clear();
    undeclared_.clear();
    undeclared_.shrink_to_fit();
    undeclaredTexts_.clear();
    undeclaredTexts_.shrink_to_fit();
    held_.clear();
    held_.shrink_to_fit();
    heldTexts_.clear();
    heldTexts_.shrink_to_fit();
}

void NameClashes::checkPart(std::string_view designator, std::int64_t line) {
    flush();
    if (!comparing()) return;
    comparePart(designator, hashOfName(fold(designator)), line);
}

void NameClashes::checkNet(std::string_view name, std::int64_t line) {
    flush();
    if (!comparing()) return;
    compareNet(name, hashOfName(fold(name)), line);
}

void NameClashes::checkNode(std::string_view node, std::size_t dash, std::int64_t line, std::string_view shown) {
    flush();
    if (!comparing()) return;
    const std::string_view pin = fold(node);
    compareNode(node, dash, hashOfName(pin), hashOfName(pin.substr(0, dash)), line, shown);
}

// A record to compare once kAhead more have come: its slots are fetched meanwhile.
NameClashes::Pending& NameClashes::pend() {
    if (pendingCount_ == kAhead) {
        compare(pending_[firstPending_]);
        firstPending_ = (firstPending_ + 1) % kAhead;
        --pendingCount_;
    }
    return pending_[(firstPending_ + pendingCount_++) % kAhead];
}

void NameClashes::pendPart(std::string_view designator, std::int64_t line) {
    if (!comparing()) return;
    Pending& part = pend();
    part = {'D', designator, 0, line, hashOfName(fold(designator)), 0};
    designators_.prefetch(part.hash);
}

void NameClashes::pendNet(std::string_view name, std::int64_t line) {
    if (!comparing()) return;
    Pending& net = pend();
    net = {'N', name, 0, line, hashOfName(fold(name)), 0};
    nets_.prefetch(net.hash);
}

void NameClashes::pendNode(std::string_view node, std::size_t dash, std::int64_t line) {
    if (!comparing()) return;
    // The oldest record, compared to make room, folds its names in the same place.
    Pending& record = pend();
    const std::string_view pin = fold(node);
    record = {'X', node, dash, line, hashOfName(pin), hashOfName(pin.substr(0, dash))};
    pins_.prefetch(record.hash);
    designators_.prefetch(record.designatorHash);
}

void NameClashes::flush() {
    for (; pendingCount_ > 0; --pendingCount_) {
        compare(pending_[firstPending_]);
        firstPending_ = (firstPending_ + 1) % kAhead;
    }
}

void NameClashes::compare(const Pending& record) {
    // Once the names no longer fit, the records still waiting are let go with them.
    if (!comparing()) return;
    if (record.kind == 'D') {
        comparePart(record.text, record.hash, record.line);
    } else if (record.kind == 'N') {
        compareNet(record.text, record.hash, record.line);
    } else {
        compareNode(record.text, record.dash, record.hash, record.designatorHash, record.line, record.text);
    }
}

void NameClashes::comparePart(std::string_view designator, std::uint64_t hash, std::int64_t line) {
    bool kept;
    const std::uint32_t entry = keep(designators_, fold(designator), hash, kDeclared, {}, line, kept);
    if (kept || entry == NameTable::kAbsent) return;
    const std::uint32_t waiting = designators_.value(entry);
    if (waiting == kDeclared) {
        tallyRecord(repeated_, designator, line);
    } else {
        // Nodes that named it before it came are declared now.
        undeclared_[waiting].nodes = 0;
        designators_.setValue(entry, kDeclared);
    }
}

void NameClashes::compareNet(std::string_view name, std::uint64_t hash, std::int64_t line) {
    bool kept;
    const std::uint32_t entry = keep(nets_, fold(name), hash, 0, name, line, kept);
    if (entry == NameTable::kAbsent) return;
    // The very same name again is the same net; another case of it is joined with it.
    if (!kept && nets_.spelling(entry) != name) tallyRecord(otherCase_, name, line);
    net_ = entry;
}

void NameClashes::compareNode(std::string_view node, std::size_t dash, std::uint64_t pinHash,
                              std::uint64_t designatorHash, std::int64_t line, std::string_view shown) {
    const std::string_view pin = fold(node);
    bool kept;
    const std::uint32_t pinEntry = keep(pins_, pin, pinHash, net_, {}, line, kept);
    if (pinEntry == NameTable::kAbsent) return;
    if (!kept && pins_.value(pinEntry) != net_) tallyRecord(inOtherNet_, shown, line);
    // The designator is the pin's upper-case bytes up to the dash.
    const auto next = static_cast<std::uint32_t>(undeclared_.size());
    const std::uint32_t entry = keep(designators_, pin.substr(0, dash), designatorHash, next, {}, line, kept);
    if (entry == NameTable::kAbsent) return;
    if (!kept) {
        const std::uint32_t waiting = designators_.value(entry);
        if (waiting != kDeclared) {
            ++undeclared_[waiting].nodes;
            if (list_) holdNode(waiting, shown, line);
        }
        return;
    }
    if (list_) holdNode(next, shown, line);
    // What is kept of the node beside its designator is bounded by the count of names.
    const std::string_view text = shown.substr(0, cutForShowing(shown));
    undeclared_.push_back({line, 1, static_cast<std::uint32_t>(undeclaredTexts_.size()) |
                                        (shown.size() > kTallyTextRoom ? kTextCut : 0)});
    undeclaredTexts_.append(text);
}

void NameClashes::listRecords(RecordList* list, const ListKinds& kinds) {
    list_ = list;
    undeclaredKind_ = kinds.undeclared;
    for (auto [tally, kind] : {std::pair<MisreadTally*, int>{&repeated_, kinds.repeated},
                               {&otherCase_, kinds.otherCase},
                               {&inOtherNet_, kinds.inOtherNet}}) {
        tally->list = list;
        tally->listKind = kind;
    }
}

void NameClashes::holdNode(std::uint32_t designator, std::string_view shown, std::int64_t line) {
    const std::string_view text = shown.substr(0, cutForShowing(shown));
    if (held_.size() >= nameLimit_ || heldTexts_.size() + text.size() > kNameBytesLimit) {
        ++notHeld_;
        return;
    }
    held_.push_back({designator, static_cast<std::uint32_t>(heldTexts_.size()) |
                                     (shown.size() > kTallyTextRoom ? kTextCut : 0), line});
    heldTexts_.append(text);
}

void NameClashes::listUndeclared() {
    if (!list_ || !comparing()) return;
    for (std::size_t i = 0; i < held_.size(); ++i) {
        const HeldNode& node = held_[i];
        if (undeclared_[node.designator].nodes == 0) continue;
        const std::size_t start = node.text & ~kTextCut;
        const std::size_t end = i + 1 < held_.size() ? held_[i + 1].text & ~kTextCut : heldTexts_.size();
        list_->listRecord(undeclaredKind_, node.line, std::string_view(heldTexts_).substr(start, end - start),
                          (node.text & kTextCut) != 0);
    }
}

void NameClashes::tallyUndeclared(MisreadTally& undeclared) const {
    undeclared = MisreadTally();
    if (!comparing()) return;
    // In the order the nodes came: the first of them is the first still undeclared.
    for (std::size_t i = 0; i < undeclared_.size(); ++i) {
        const Undeclared& designator = undeclared_[i];
        if (designator.nodes == 0) continue;
        if (undeclared.count == 0) {
            const std::size_t start = designator.text & ~kTextCut;
            const std::size_t end =
                i + 1 < undeclared_.size() ? undeclared_[i + 1].text & ~kTextCut : undeclaredTexts_.size();
            undeclared.firstLine = designator.firstLine;
            undeclared.firstText = undeclaredTexts_.substr(start, end - start);
            undeclared.textCut = (designator.text & kTextCut) != 0;
        }
        undeclared.count += designator.nodes;
    }
}

}  // namespace tresk
