// Names that PADS joins or cannot find across records.
#include "name_clashes.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "pads_reader_limits.h"

namespace tresk {

namespace {

// Kinds of name, each with fingerprints of its own.
constexpr char kDesignator = 'D';  // of a part line, or of a node that came before its part
constexpr char kNet = 'N';         // a net name
constexpr char kPin = 'X';         // a node, designator and pin
constexpr std::size_t kFirstCapacity = 1024;
// The value of a designator that a part line declared; any other is its waiting nodes' entry.
constexpr std::uint32_t kDeclared = 0xfffffffe;

}  // namespace

std::size_t FingerprintTable::slotOf(std::uint64_t key) const {
    std::size_t slot = static_cast<std::size_t>(key) & (capacity_ - 1);
    while (keys_[slot] != 0 && keys_[slot] != key) slot = (slot + 1) & (capacity_ - 1);
    return slot;
}

void FingerprintTable::prefetch(std::uint64_t key) const {
    if (capacity_ == 0) return;
    const std::size_t slot = static_cast<std::size_t>(key) & (capacity_ - 1);
    __builtin_prefetch(&keys_[slot]);
    __builtin_prefetch(&values_[slot]);
}

std::uint32_t FingerprintTable::find(std::uint64_t key) const {
    if (capacity_ == 0) return kAbsent;
    const std::size_t slot = slotOf(key);
    return keys_[slot] == key ? values_[slot] : kAbsent;
}

void FingerprintTable::insert(std::uint64_t key, std::uint32_t value) {
    // At most three quarters full, so that a probe stays short.
    if (4 * (size_ + 1) > 3 * capacity_) grow();
    const std::size_t slot = slotOf(key);
    keys_[slot] = key;
    values_[slot] = value;
    ++size_;
}

void FingerprintTable::set(std::uint64_t key, std::uint32_t value) { values_[slotOf(key)] = value; }

void FingerprintTable::grow() {
    const std::size_t oldCapacity = capacity_;
    std::unique_ptr<std::uint64_t[]> oldKeys = std::move(keys_);
    std::unique_ptr<std::uint32_t[]> oldValues = std::move(values_);
    capacity_ = oldCapacity == 0 ? kFirstCapacity : 2 * oldCapacity;
    keys_.reset(new std::uint64_t[capacity_]());
    values_.reset(new std::uint32_t[capacity_]);
    for (std::size_t i = 0; i < oldCapacity; ++i) {
        if (oldKeys[i] == 0) continue;
        const std::size_t slot = slotOf(oldKeys[i]);
        keys_[slot] = oldKeys[i];
        values_[slot] = oldValues[i];
    }
}

void FingerprintTable::clear() {
    keys_.reset();
    values_.reset();
    capacity_ = size_ = 0;
}

namespace {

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

// The fingerprint of `name` as PADS compares it: ASCII letters in upper case, every other
// byte as it is; each kind of name has fingerprints of its own. 0 marks an empty slot, so no
// fingerprint is 0.
std::uint64_t NameClashes::fingerprint(char kind, std::string_view name) {
    std::uint64_t hash;
    if (name.size() <= 16) {
        // Most names are this short: their bytes fold as two words, mixed by multiplication
        // (a quarter of what the general hash costs them, measured with callgrind).
        std::uint64_t words[2] = {0, 0};
        std::memcpy(words, name.data(), name.size());
        hash = (upperCase(words[0]) * 0x9e3779b97f4a7c15u) ^ (upperCase(words[1]) * 0xc2b2ae3d27d4eb4fu) ^
               (name.size() << 56 | static_cast<std::uint64_t>(static_cast<unsigned char>(kind)));
        hash ^= hash >> 29;
        hash *= 0xbf58476d1ce4e5b9u;
        hash ^= hash >> 32;
    } else {
        folded_.assign(name);
        for (char& c : folded_) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        hash = (std::hash<std::string_view>{}(folded_) ^ static_cast<std::uint64_t>(kind)) * 0x9e3779b97f4a7c15u;
    }
    return hash == 0 ? 1 : hash;
}

// True when `names` more names fit; otherwise the comparison stops here for good, and what
// it held goes.
bool NameClashes::roomFor(std::size_t names, std::int64_t line) {
    if (names_ + names <= nameLimit_) return true;
    overflowLine_ = line;
    designators_.clear();
    nets_.clear();
    pins_.clear();
    firstNetNames_.clear();
    firstNetNames_.shrink_to_fit();
    undeclared_.clear();
    undeclared_.shrink_to_fit();
    undeclaredTexts_.clear();
    undeclaredTexts_.shrink_to_fit();
    return false;
}

// A record to compare once kAhead more have come: its slots are fetched meanwhile.
NameClashes::Pending& NameClashes::pend(char kind, std::string_view text, std::int64_t line) {
    if (pendingCount_ == kAhead) {
        compare(pending_[firstPending_]);
        firstPending_ = (firstPending_ + 1) % kAhead;
        --pendingCount_;
    }
    Pending& record = pending_[(firstPending_ + pendingCount_++) % kAhead];
    record.kind = kind;
    record.line = line;
    record.size = text.size();
    std::memcpy(record.text, text.data(), std::min(text.size(), sizeof record.text));
    return record;
}

void NameClashes::flush() {
    for (; pendingCount_ > 0; --pendingCount_) {
        compare(pending_[firstPending_]);
        firstPending_ = (firstPending_ + 1) % kAhead;
    }
}

void NameClashes::checkPart(std::string_view designator, std::int64_t line) {
    if (!comparing()) return;
    Pending& part = pend(kDesignator, designator, line);
    part.key = fingerprint(kDesignator, designator);
    designators_.prefetch(part.key);
}

void NameClashes::checkNet(std::string_view name, std::int64_t line) {
    if (!comparing()) return;
    Pending& net = pend(kNet, name, line);
    net.key = fingerprint(kNet, name);
    net.other = std::hash<std::string_view>{}(name);
    nets_.prefetch(net.key);
}

void NameClashes::checkNode(std::string_view node, std::size_t dash, std::int64_t line, std::string_view shown) {
    if (!comparing()) return;
    Pending& pin = pend(kPin, shown, line);
    pin.key = fingerprint(kPin, node);
    pin.other = fingerprint(kDesignator, node.substr(0, dash));
    pins_.prefetch(pin.key);
    designators_.prefetch(pin.other);
}

void NameClashes::compare(const Pending& record) {
    if (!comparing()) return;
    if (record.kind == kDesignator) {
        comparePart(record);
    } else if (record.kind == kNet) {
        compareNet(record);
    } else {
        compareNode(record);
    }
}

void NameClashes::comparePart(const Pending& part) {
    const std::uint32_t known = designators_.find(part.key);
    if (known == kDeclared) {
        tallyRecord(repeated_, part.shown(), part.line);
    } else if (known != FingerprintTable::kAbsent) {
        // Nodes that named it before it came are declared now.
        undeclared_[known].nodes = 0;
        designators_.set(part.key, kDeclared);
    } else if (roomFor(1, part.line)) {
        designators_.insert(part.key, kDeclared);
        ++names_;
    }
}

void NameClashes::compareNet(const Pending& net) {
    const std::uint32_t known = nets_.find(net.key);
    if (known != FingerprintTable::kAbsent) {
        // The very same name again is the same net; another case of it is joined with it.
        if (firstNetNames_[known] != net.other) tallyRecord(otherCase_, net.shown(), net.line);
        net_ = known;
        return;
    }
    if (!roomFor(1, net.line)) return;
    net_ = static_cast<std::uint32_t>(firstNetNames_.size());
    nets_.insert(net.key, net_);
    firstNetNames_.push_back(net.other);
    ++names_;
}

void NameClashes::compareNode(const Pending& node) {
    const std::uint32_t firstNet = pins_.find(node.key);
    if (firstNet != FingerprintTable::kAbsent) {
        if (firstNet != net_) tallyRecord(inOtherNet_, node.shown(), node.line);
    } else {
        if (!roomFor(1, node.line)) return;
        pins_.insert(node.key, net_);
        ++names_;
    }
    const std::uint32_t waiting = designators_.find(node.other);
    if (waiting == kDeclared) return;
    if (waiting != FingerprintTable::kAbsent) {
        ++undeclared_[waiting].nodes;
        return;
    }
    if (!roomFor(1, node.line)) return;
    designators_.insert(node.other, static_cast<std::uint32_t>(undeclared_.size()));
    ++names_;
    const std::string_view text = node.shown();
    undeclared_.push_back(
        {node.line, 1,
         static_cast<std::uint32_t>(undeclaredTexts_.size()) | (node.size > kTallyTextRoom ? kTextCut : 0)});
    undeclaredTexts_.append(text.substr(0, cutForShowing(text)));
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
