// Names that PADS joins or cannot find across records.
#include "netlist/check/name_clashes.h"

#include <algorithm>
#include <cstring>

namespace tresk {

std::uint32_t PinBlocks::grow(std::uint32_t block, std::uint32_t pin) {
    const std::size_t size = blockSize(pin);
    if (last_ + 1 + size > kChunkEntries) {
        // Chunks are left uninitialised: a block is written as it is made. The first entry of
        // the first chunk is never a block, so that 0 is none.
        chunks_.emplace_back(new std::uint32_t[kChunkEntries]);
        last_ = chunks_.size() == 1 ? 1 : 0;
    }
    const auto place = static_cast<std::uint32_t>(((chunks_.size() - 1) << kChunkBits) | last_);
    std::uint32_t* to = chunks_.back().get() + last_;
    to[0] = static_cast<std::uint32_t>(size);
    std::size_t kept = 0;
    if (block != 0) {
        const std::uint32_t* from = chunks_[block >> kChunkBits].get() + (block & (kChunkEntries - 1));
        kept = from[0];
        std::memcpy(to + 1, from + 1, kept * sizeof *from);
    }
    std::memset(to + 1 + kept, 0, (size - kept) * sizeof *to);
    last_ += 1 + size;
    used_ += 1 + size;
    return place;
}

void PinBlocks::clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    last_ = kChunkEntries;
    used_ = 0;
}

void NameClashes::expectInput(std::uint64_t bytes) {
    // A real board takes about 30 bytes of netlist a pin, 80 a part and 100 a net; most pins
    // are numbered and kept in their part's block. Tables made for a little less grow once at
    // most, where tables made for an unknown input grow from their first slots, copying every
    // entry each time; tables made too large would spread the designators that every node
    // looks up beyond the cache, and take memory that the names never need.
    const auto atMost = [&](std::uint64_t names, std::size_t share) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(names, nameLimit_ / share));
    };
    designators_.reserve(atMost(bytes / 120, 4));
    nets_.reserve(atMost(bytes / 120, 4));
    pins_.reserve(atMost(bytes / 480, 8));
}

void NameClashes::noteUndeclared(std::string_view shown, std::int64_t line) {
    // What is kept of the node beside its designator is bounded by the count of names.
    const std::string_view text = shown.substr(0, cutForShowing(shown));
    undeclared_.push_back(
        {line, 1,
         static_cast<std::uint32_t>(undeclaredTexts_.size()) | (shown.size() > kTallyTextRoom ? kTextCut : 0)});
    undeclaredTexts_.append(text);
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
    undeclared_.shrink_to_fit();
    undeclaredTexts_.clear();
    undeclaredTexts_.shrink_to_fit();
}

void NameClashes::checkPart(std::string_view designator, std::int64_t line) {
    flush();
    if (!comparing()) return;
    comparePart(foldName(designator, folded_), designator, line);
}

void NameClashes::checkNet(std::string_view name, std::int64_t line) {
    flush();
    if (!comparing()) return;
    compareNet(foldName(name, folded_), name, line);
}

void NameClashes::checkNode(std::string_view node, std::size_t dash, std::int64_t line, std::string_view shown) {
    flush();
    if (!comparing()) return;
    compareNode(node, dash, foldName(node.substr(0, dash), folded_), line, shown);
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
