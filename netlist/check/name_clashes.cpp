// Names that PADS joins or cannot find across records.
#include "netlist/check/name_clashes.h"

#include <algorithm>
#include <cstring>

namespace tresk {

void PinBlocks::copyBlock(std::uint32_t block, std::uint32_t* entries) const {
    const std::uint32_t* from = chunkAt(block >> kChunkBits) + (block & (kChunkEntries - 1));
    std::memcpy(entries + (from[0] >> kSizeBits), from + 1, (from[0] & kSizeMask) * sizeof *from);
}

void PinBlocks::addChunk() {
    lastEntries_ = chunkEntries(chunks_.size());
    chunks_.emplace_back(lastEntries_ * sizeof(std::uint32_t), TableMemory::kLazy);
    lastChunk_ = chunkAt(chunks_.size() - 1);
    lastPlace_ = static_cast<std::uint32_t>((chunks_.size() - 1) << kChunkBits);
    // The first entry of the first chunk is never a block, so that 0 is none.
    last_ = chunks_.size() == 1 ? 1 : 0;
}

void PinBlocks::clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    lastChunk_ = nullptr;
    lastEntries_ = 0;
    lastPlace_ = 0;
    last_ = 0;
    used_ = 0;
}

void UndeclaredParts::addChunk() {
    if (!chunks_.empty()) ends_.push_back(static_cast<std::uint32_t>(used_));
    // Left uninitialised: only the pages written take memory.
    chunks_.emplace_back(new char[kChunkBytes]);
    last_ = chunks_.back().get();
    lastPlace_ = (chunks_.size() - 1) << kChunkBits;
    used_ = 0;
}

UndeclaredParts::Entry UndeclaredParts::entryAt(const char* record) {
    Entry entry;
    std::memcpy(&entry.nodes, record, 4);
    std::memcpy(&entry.firstLine, record + 4, 8);
    const auto size = static_cast<unsigned char>(record[12]);
    entry.text = {record + kHead, size & 0x7Fu};
    entry.cut = (size & 0x80) != 0;
    return entry;
}

void UndeclaredParts::clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    ends_.clear();
    ends_.shrink_to_fit();
    last_ = nullptr;
    lastPlace_ = 0;
    used_ = kChunkBytes;
    waitingNodes_ = 0;
}

void NameClashes::expectInput(std::uint64_t bytes) {
    // A real board takes about 30 bytes of netlist a pin, 80 a part and 100 a net; most pins
    // are numbered and kept in their part's block, so that the pins' table starts at its
    // smallest. Tables made for a little less grow once at most, where tables made for an
    // unknown input grow from their first slots, copying every entry each time; tables made
    // too large would spread the designators that every node looks up beyond the cache, and
    // take memory that the names never need. The nets' table is made for a net every 480
    // bytes and a sixteenth of the names at most: a table grows in order (NameTable::grow),
    // at little more cost than its making, and a real board's nets (one every 100) grow it
    // once or twice.
    const auto atMost = [&](std::uint64_t names, std::size_t share) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(names, nameLimit_ / share));
    };
    designators_.reserve(atMost(bytes / 120, 4));
    nets_.reserve(atMost(bytes / 480, 16));
}

void NameClashes::makeRoom(std::size_t records) {
    // Each record brings one name of a kind at most.
    designators_.makeRoom(records);
    nets_.makeRoom(records);
    pins_.makeRoom(records);
}

void NameClashes::compareOldest(std::size_t count) {
    makeRoom(count);
    // Once the names no longer fit, the records still waiting are let go with them.
    const Pending* const end = pending_ + count;
    for (const Pending* next = pending_; next != end && comparing(); ++next) {
        const Pending& record = *next;
        // A short name was folded and hashed as it came; a long one is hashed here, where it
        // is compared, and folded wherever its words are compared.
        if (record.nameSize <= kShortName) {
            FoldedName name;
            name.word = record.word;
            name.hash = record.hash;
            name.size = record.nameSize;
            name.code = record.nameSize + 1;
            compare(record, name);
        } else {
            compare(record, foldLong(record.text, record.nameSize));
        }
    }
    std::copy(pending_ + count, pending_ + pendingCount_, pending_);
    pendingCount_ -= count;
}

[[gnu::always_inline]] inline void NameClashes::compare(const Pending& record, const FoldedName& name) {
    const std::string_view text(record.text, record.size);
    if (record.kind == Kind::Node) {
        compareNode(text, record.nameSize, name, record.line, text);
    } else if (record.kind == Kind::Part) {
        comparePart(name, text, record.line);
    } else {
        compareNet(name, text, record.line);
    }
}

bool NameClashes::refuse(std::int64_t line) {
    overflowOfBytes_ = namesLeft_ != 0;
    stopComparing(line);
    return false;
}

[[gnu::always_inline]] inline void NameClashes::comparePart(const FoldedName& designator, std::string_view text, std::int64_t line) {
    NameSlot& slot = designators_.probe(designator);
    if (slot.empty()) {
        if (!roomFor(NameTable::entryBytes(designator.size, 0), line)) return;
        designators_.keep(slot, designator, kDeclared);
    } else if (slot.value == kDeclared) {
        tallyRecord(repeated_, text, line);
    } else {
        // Nodes that named it before it came are declared now.
        undeclared_.declare(slot.value);
        slot.value = kDeclared;
    }
}

[[gnu::always_inline]] inline void NameClashes::compareNet(const FoldedName& name, std::string_view spelling, std::int64_t line) {
    NameSlot& slot = nets_.probe(name);
    if (slot.empty()) {
        if (!roomFor(NameTable::entryBytes(name.size, spelling.size()), line)) return;
        if (name.isShort()) {
            // A net is known by where its spelling lies, plus one (0: no net).
            nets_.keep(slot, name, spellings_.add(spelling) + 1);
        } else {
            // A long name is kept as it was read: its bytes in the table are its spelling.
            nets_.keep(slot, name, 0);
            slot.value = kLongNet | static_cast<std::uint32_t>(slot.word);
        }
    } else if (spellingOf(slot) != spelling) {
        // The very same name again is the same net; another case of it is joined with it.
        tallyRecord(otherCase_, spelling, line);
    }
    net_ = slot.value;
}

inline std::int32_t NameClashes::pinNumber(const char* pin, std::size_t size) {
    if (size == 0) return -1;
    // Most pins are of one digit or two.
    const std::uint32_t first = static_cast<unsigned char>(pin[0]) - std::uint32_t{'0'};
    if (size == 1) return first <= 9 ? static_cast<std::int32_t>(first) : -1;
    if (size == 2) {
        const std::uint32_t second = static_cast<unsigned char>(pin[1]) - std::uint32_t{'0'};
        return first - 1 <= 8 && second <= 9 ? static_cast<std::int32_t>(10 * first + second) : -1;
    }
    if (size > 4 || pin[0] == '0') return -1;
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint32_t digit = static_cast<unsigned char>(pin[i]) - std::uint32_t{'0'};
        if (digit > 9) return -1;
        number = 10 * number + digit;
    }
    return number <= PinBlocks::kHighestPin ? static_cast<std::int32_t>(number) : -1;
}

[[gnu::always_inline]] inline void NameClashes::compareNode(std::string_view node, std::size_t dash, const FoldedName& designator,
                                     std::int64_t line, std::string_view shown) {
    NameSlot& part = designators_.probe(designator);
    const bool newDesignator = part.empty();
    // The pin: by its number in the part's block when it has one and there is room, else
    // the whole node as a name.
    const std::int32_t number = pinNumber(node.data() + dash + 1, node.size() - dash - 1);
    const auto pin = static_cast<std::uint32_t>(number);
    std::uint32_t* entry = number >= 0 && !newDesignator ? pinBlocks_.find(part.extra(), pin) : nullptr;
    const std::size_t grownSize =
        entry != nullptr || number < 0 ? 0 : pinBlocks_.sizeToReach(newDesignator ? 0 : part.extra(), pin, newDesignator);
    if (entry == nullptr && grownSize == 0) {
        compareNodeByName(node, part, designator, line, shown);
        return;
    }
    const bool newPin = entry == nullptr || *entry == 0;
    if (!takeNode(part, designator, newPin, node.size(), line, shown)) return;
    if (entry == nullptr) {
        std::uint32_t block = newDesignator ? 0 : part.extra();
        entry = pinBlocks_.grow(block, pin, newDesignator, grownSize);
        part.setExtra(block);
    }
    // An entry holds its net plus one, as nets are counted from 1.
    if (newPin) {
        *entry = net_ + 1;
    } else if (*entry != net_ + 1) {
        tallyRecord(inOtherNet_, shown, line);
    }
}

void NameClashes::compareNodeByName(std::string_view node, NameSlot& part, const FoldedName& designator,
                                    std::int64_t line, std::string_view shown) {
    const FoldedName folded = foldName(node);
    NameSlot& pin = pins_.probe(folded);
    const bool newPin = pin.empty();
    if (!takeNode(part, designator, newPin, node.size(), line, shown)) return;
    if (newPin) {
        pins_.keep(pin, folded, net_);
    } else if (pin.value != net_) {
        tallyRecord(inOtherNet_, shown, line);
    }
}

[[gnu::always_inline]] inline bool NameClashes::takeNode(NameSlot& part, const FoldedName& designator, bool newPin, std::size_t nodeSize,
                                  std::int64_t line, std::string_view shown) {
    const bool newDesignator = part.empty();
    // The pin's room first, then its designator's; where both are new and both fit, as for
    // most nodes of a new designator, they are taken at once.
    const std::size_t pinBytes = NameTable::entryBytes(nodeSize, 0);
    const bool bothTaken = newPin && newDesignator && roomForTwo(pinBytes + NameTable::entryBytes(designator.size, 0));
    if (!bothTaken) {
        if (newPin && !roomFor(pinBytes, line)) return false;
        if (newDesignator && !roomFor(NameTable::entryBytes(designator.size, 0), line)) return false;
    }
    if (newDesignator) {
        const std::uint32_t waiting = noteUndeclared(shown, line);
        designators_.keep(part, designator, waiting);
        if (list_) holdNode(waiting, shown, line);
    } else if (part.value != kDeclared) {
        undeclared_.addNode(part.value);
        if (list_) holdNode(part.value, shown, line);
    }
    return true;
}

std::uint32_t NameClashes::noteUndeclaredOther(std::string_view shown, std::int64_t line) {
    // What is kept of the node beside its designator is bounded by the count of names.
    return undeclared_.add(line, shown.substr(0, cutForShowing(shown)), shown.size() > kTallyTextRoom);
}

// The names found no room at `line`: the comparison stops here for good, and what it held
// goes.
void NameClashes::stopComparing(std::int64_t line) {
    overflowLine_ = line;
    designators_.clear();
    nets_.clear();
    pins_.clear();
    pinBlocks_.clear();
    spellings_.clear();
    undeclared_.clear();
    held_.clear();
    held_.shrink_to_fit();
    heldTexts_.clear();
    heldTexts_.shrink_to_fit();
}

void NameClashes::checkPart(std::string_view designator, std::int64_t line) {
    flush();
    if (!comparing()) return;
    designators_.makeRoom(1);
    comparePart(foldName(designator), designator, line);
}

void NameClashes::checkNet(std::string_view name, std::int64_t line) {
    flush();
    if (!comparing()) return;
    nets_.makeRoom(1);
    compareNet(foldName(name), name, line);
}

void NameClashes::checkNode(std::string_view node, std::size_t dash, std::int64_t line, std::string_view shown) {
    flush();
    if (!comparing()) return;
    designators_.makeRoom(1);
    pins_.makeRoom(1);
    compareNode(node, dash, foldName(node.substr(0, dash)), line, shown);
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
    held_.push_back({designator,
                     static_cast<std::uint32_t>(heldTexts_.size()) | (shown.size() > kTallyTextRoom ? kTextCut : 0),
                     line});
    heldTexts_.append(text);
}

void NameClashes::listUndeclared() {
    if (!list_ || !comparing()) return;
    for (std::size_t i = 0; i < held_.size(); ++i) {
        const HeldNode& node = held_[i];
        if (undeclared_.nodes(node.designator) == 0) continue;
        const std::size_t start = node.text & ~kTextCut;
        const std::size_t end = i + 1 < held_.size() ? held_[i + 1].text & ~kTextCut : heldTexts_.size();
        list_->listRecord(undeclaredKind_, node.line, std::string_view(heldTexts_).substr(start, end - start),
                          (node.text & kTextCut) != 0, 0, end - start);
    }
}

void NameClashes::tallyUndeclared(MisreadTally& undeclared) const {
    undeclared = MisreadTally();
    if (!comparing() || undeclared_.waitingNodes() == 0) return;
    undeclared.count = static_cast<std::int64_t>(undeclared_.waitingNodes());
    // In the order the nodes came: the first of them is the first still undeclared.
    undeclared_.forEachUntil([&](const UndeclaredParts::Entry& designator) {
        if (designator.nodes == 0) return false;
        undeclared.firstLine = designator.firstLine;
        undeclared.firstText = std::string(designator.text);
        undeclared.textCut = designator.cut;
        return true;
    });
}

}  // namespace tresk
