// Names that PADS joins or cannot find across records.
#include "name_clashes.h"

#include <algorithm>
#include <cstring>

// Header-only, so that every build, the Windows one included, needs no library of it.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tresk {

namespace {

// The value of a designator that a part line declared; any other is its waiting nodes' entry.
constexpr std::uint32_t kDeclared = 0xfffffffe;
// Past this share of their slots, the tables grow: robin hood probes stay short up to it.
#ifndef TRESK_MOST_FULL
#define TRESK_MOST_FULL 0.875f
#endif
constexpr float kMostFull = TRESK_MOST_FULL;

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

std::string_view getLength(const char* at, const char*& text) {
    const auto first = static_cast<unsigned char>(*at);
    if (first < 0xFF) {
        text = at + 1;
        return {text, first};
    }
    std::uint32_t wide;
    std::memcpy(&wide, at + 1, 4);
    text = at + 5;
    return {text, wide};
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

NameTable::NameTable()
    : arena_(new Arena), entries_(0, EntryHash{arena_.get()}, EntryEqual{arena_.get()}) {
    entries_.max_load_factor(kMostFull);
}

std::string_view NameTable::Arena::name(std::uint32_t entry) const {
    const char* text;
    return getLength(at(entry) + 4, text);
}

std::uint64_t NameTable::Arena::hashOf(std::uint32_t entry) const {
    return entry == inserting ? insertingHash : hashOfName(name(entry));
}

std::string_view NameTable::spelling(std::uint32_t entry) const {
    const std::string_view folded = arena_->name(entry);
    const char* text;
    return getLength(folded.data() + folded.size(), text);
}

std::uint32_t NameTable::value(std::uint32_t entry) const {
    std::uint32_t value;
    std::memcpy(&value, arena_->at(entry), 4);
    return value;
}

void NameTable::setValue(std::uint32_t entry, std::uint32_t value) { std::memcpy(arena_->at(entry), &value, 4); }

std::size_t NameTable::entryBytes(std::size_t folded, std::size_t spelling) {
    return 4 + lengthBytes(folded) + folded + lengthBytes(spelling) + spelling;
}

std::uint32_t NameTable::find(std::string_view folded, std::uint64_t hash) const {
    const auto found = entries_.find(folded, static_cast<std::size_t>(hash));
    return found == entries_.end() ? kAbsent : *found;
}

std::pair<std::uint32_t, bool> NameTable::findOrInsert(std::string_view folded, std::uint64_t hash,
                                                        std::uint32_t value, std::string_view spelling) {
    // The entry is written at the arena's end and offered to the table, which looks for the
    // name and keeps the entry in one probe; when the name is there, the entry is taken back.
    Arena& arena = *arena_;
    const std::size_t bytes = entryBytes(folded.size(), spelling.size());
    const std::size_t usedBefore = arena.used;
    if (arena.used + bytes > Arena::kChunkBytes) {
        // Chunks are left uninitialised: only the pages written take memory. A name longer
        // than a chunk has one of its own.
        arena.chunks.emplace_back(new char[std::max(bytes, Arena::kChunkBytes) + kShortName]);
        arena.used = 0;
    }
    const auto entry = static_cast<std::uint32_t>(((arena.chunks.size() - 1) << Arena::kChunkBits) | arena.used);
    char* to = arena.at(entry);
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
    arena.inserting = entry;
    arena.insertingHash = hash;
    const auto kept = entries_.insert(entry);
    arena.inserting = kAbsent;
    if (!kept.second) {
        // A chunk made for it alone stays, empty, for the next names.
        arena.used = arena.used == 0 ? 0 : usedBefore;
        return {*kept.first, false};
    }
    // A name longer than a chunk fills its chunk.
    arena.used = bytes > Arena::kChunkBytes ? Arena::kChunkBytes : arena.used + bytes;
    return {entry, true};
}

void NameTable::reserve(std::size_t names) { entries_.reserve(names); }

void NameTable::clear() {
    Entries none(0, EntryHash{arena_.get()}, EntryEqual{arena_.get()});
    entries_.swap(none);
    arena_->chunks.clear();
    arena_->chunks.shrink_to_fit();
    arena_->used = Arena::kChunkBytes;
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
    // A word at a time, with room after the name for a whole last word and for the copy of
    // a short name.
    if (folded_.size() < name.size() + kShortName) folded_.resize(name.size() + kShortName);
    char* to = &folded_[0];
    std::size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + i, 8);
        word = upperCase(word);
        std::memcpy(to + i, &word, 8);
    }
    for (; i < name.size(); ++i) {
        const char c = name[i];
        to[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return {to, name.size()};
}

std::uint32_t NameClashes::keep(NameTable& table, std::string_view folded, std::uint64_t hash, std::uint32_t value,
                                std::string_view spelling, std::int64_t line, bool& kept, bool likelyThere) {
    // A name that is mostly there already is looked for first; any other is offered to the
    // table at once, which looks for it on the way.
    if (likelyThere) {
        const std::uint32_t known = table.find(folded, hash);
        kept = false;
        if (known != NameTable::kAbsent) return known;
    }
    const std::size_t bytes = NameTable::entryBytes(folded.size(), spelling.size());
    if (names_ + 1 <= nameLimit_ && bytes_ + bytes <= kNameBytesLimit) {
        const auto found = table.findOrInsert(folded, hash, value, spelling);
        kept = found.second;
        if (kept) {
            ++names_;
            bytes_ += bytes;
        }
        return found.first;
    }
    kept = false;
    const std::uint32_t known = table.find(folded, hash);
    if (known == NameTable::kAbsent) stopComparing(line);
    return known;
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
}

void NameClashes::checkPart(std::string_view designator, std::int64_t line) {
    if (!comparing()) return;
    const std::string_view folded = fold(designator);
    bool kept;
    const std::uint32_t entry = keep(designators_, folded, hashOfName(folded), kDeclared, {}, line, kept);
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

void NameClashes::checkNet(std::string_view name, std::int64_t line) {
    if (!comparing()) return;
    const std::string_view folded = fold(name);
    bool kept;
    const std::uint32_t entry = keep(nets_, folded, hashOfName(folded), 0, name, line, kept);
    if (entry == NameTable::kAbsent) return;
    // The very same name again is the same net; another case of it is joined with it.
    if (!kept && nets_.spelling(entry) != name) tallyRecord(otherCase_, name, line);
    net_ = entry;
}

void NameClashes::checkNode(std::string_view node, std::size_t dash, std::int64_t line, std::string_view shown) {
    if (!comparing()) return;
    const std::string_view pin = fold(node);
    bool kept;
    const std::uint32_t pinEntry = keep(pins_, pin, hashOfName(pin), net_, {}, line, kept);
    if (pinEntry == NameTable::kAbsent) return;
    if (!kept && pins_.value(pinEntry) != net_) tallyRecord(inOtherNet_, shown, line);
    // The designator is the pin's upper-case bytes up to the dash.
    const std::string_view designator = pin.substr(0, dash);
    const auto next = static_cast<std::uint32_t>(undeclared_.size());
    const std::uint32_t entry = keep(designators_, designator, hashOfName(designator), next, {}, line, kept, true);
    if (entry == NameTable::kAbsent) return;
    if (!kept) {
        const std::uint32_t waiting = designators_.value(entry);
        if (waiting != kDeclared) ++undeclared_[waiting].nodes;
        return;
    }
    // What is kept of the node beside its designator is bounded by the count of names.
    const std::string_view text = shown.substr(0, cutForShowing(shown));
    undeclared_.push_back({line, 1, static_cast<std::uint32_t>(undeclaredTexts_.size()) |
                                        (shown.size() > kTallyTextRoom ? kTextCut : 0)});
    undeclaredTexts_.append(text);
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
