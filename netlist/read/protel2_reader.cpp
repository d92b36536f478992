// Protel II netlist reader.
#include "netlist/read/protel2_reader.h"

#include <cstring>

#include "netlist/read/byte_classes.h"

namespace tresk {

namespace {

// The keywords whose values a part line needs, in the order of Protel2Reader::fields_.
constexpr std::string_view kFieldKeywords[] = {"DESIGNATOR", "FOOTPRINT", "PARTTYPE"};

bool beginsWith(std::string_view line, char c) { return !line.empty() && line.front() == c; }

bool isSeparator(char c) { return c == ' ' || c == '\t'; }

// A keyword line compares whole, once the spaces and TABs after it are dropped.
int fieldOf(std::string_view keyword) {
    while (!keyword.empty() && isSeparator(keyword.back())) keyword.remove_suffix(1);
    for (int field = 0; field < 3; ++field) {
        if (keyword == kFieldKeywords[field]) return field;
    }
    return -1;
}

// The node of a node line: its first word. What follows (a pin name, a pin type) is not part
// of it.
std::string_view nodeOf(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && isSeparator(line[start])) ++start;
    std::size_t end = start;
    while (end < line.size() && !isSeparator(line[end])) ++end;
    return line.substr(start, end - start);
}

// The keyword line `keyword` as fieldOf() reads it: its first eight bytes (every keyword has
// as many) compared at once, then the rest of it.
int fieldAt(std::string_view keyword) {
    if (keyword.size() < 8) return -1;
    int field;
    switch (keyword.front()) {
    case 'D': field = 0; break;
    case 'F': field = 1; break;
    case 'P': field = 2; break;
    default: return -1;
    }
    const std::string_view wanted = kFieldKeywords[field];
    std::uint64_t head, wantedHead;
    std::memcpy(&head, keyword.data(), 8);
    std::memcpy(&wantedHead, wanted.data(), 8);
    if (head != wantedHead) return -1;
    for (std::size_t i = 8; i < keyword.size(); ++i) {
        if (i < wanted.size() ? keyword[i] != wanted[i] : !isSeparator(keyword[i])) return -1;
    }
    return keyword.size() >= wanted.size() ? field : -1;
}

}  // namespace

void Protel2Reader::convert(ConversionResult& result) {
    std::string_view line;
    // The header line, and every other line between blocks, is passed over.
    while (lines_.skip(line) && !records_.failed()) {
        bool blockClosed = true;
        if (beginsWith(line, '[')) {
            blockBegun_ = true;
            blockClosed = readComponent(result);
        } else if (beginsWith(line, '(')) {
            blockBegun_ = true;
            blockClosed = readNet(result);
        } else if (beginsWith(line, '{')) {
            skipOptions();
        }
        if (!blockClosed) return;
    }
}

// "[", keyword and value lines in pairs, "]"
bool Protel2Reader::readComponent(ConversionResult& result) {
    const std::int64_t openLine = lines_.lineNumber();
    if (byBlocks_ && takeComponent()) return true;
    bool found[3] = {false, false, false};
    // Where each field came from; the "[" line for a field the block does not give.
    std::int64_t fieldLines[3] = {openLine, openLine, openLine};
    for (std::string& field : fields_) field.clear();
    std::string_view keyword;
    for (;;) {
        // Past the end of input the line reads empty, so an unclosed block is caught here too.
        const bool read = lines_.next(keyword);
        if (read && beginsWith(keyword, ']')) break;
        if (!read || beginsWith(keyword, '[') || beginsWith(keyword, '(')) {
            result = {ConversionOutcome::MalformedComponent,
                      {fields_[0], fields_[1], fields_[2], read ? std::string(keyword) : std::string()},
                      openLine};
            result.cause = read ? MalformedCause::OpenerForKeyword : MalformedCause::EndsInsideBlock;
            return false;
        }
        const int field = fieldOf(keyword);
        const bool taken = field >= 0 && !found[field];
        // Only the values of the three fields are kept; the others are passed over.
        std::string_view value;
        const bool valueRead = taken ? lines_.next(value) : lines_.skip(value);
        if (!valueRead) {
            result = {ConversionOutcome::MalformedComponent, {fields_[0], fields_[1], fields_[2], ""}, openLine};
            result.cause = MalformedCause::EndsInsideBlock;
            return false;
        }
        // A line without a pair just before the "]": the "]" closes the block all the same.
        if (beginsWith(value, ']')) break;
        if (taken) {
            fields_[field].assign(value);
            found[field] = true;
            fieldLines[field] = lines_.lineNumber();
        }
    }
    const ComponentRecord part{fields_[0], fields_[1], fields_[2]};
    records_.part(part, fieldLines[0], fieldLines[2], fieldLines[1]);
    return true;
}

// "[", keyword and value lines in pairs, "]": the same rules as readComponent's, on lines
// found in the line-end words, their fields left where they are until the part is written.
bool Protel2Reader::takeComponent() {
    const BufferedLines buffered = lines_.buffered();
    const char* const data = buffered.data;
    const std::uint64_t* const lineEnds = buffered.classes.lineEnds;
    const std::size_t lastWord = buffered.end / kClassChunk;
    const std::int64_t openLine = lines_.lineNumber();
    std::string_view fields[3];
    bool found[3] = {false, false, false};
    std::int64_t fieldLines[3] = {openLine, openLine, openLine};
    std::size_t at = buffered.begin;
    std::size_t word = at / kClassChunk;
    std::uint64_t bits = lineEnds[word] & (~std::uint64_t{0} << (at % kClassChunk));
    std::int64_t taken = 0;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // The LF of the line at `at`, when it ends in the buffer before any NUL; what the twin
    // makes of the others (a NUL cut, the last line, one longer than the buffer) is left to it.
    const auto lineEnd = [&]() -> std::size_t {
        while (bits == 0) {
            if (word >= lastWord) return kNone;
            bits = lineEnds[++word];
        }
        const std::size_t lf = word * kClassChunk + static_cast<std::size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        return buffered.nul < lf ? kNone : lf;
    };
    // The text of the line from `at` to the LF at `lf`, without the CR before it.
    const auto text = [&](std::size_t lf) {
        const std::size_t length = lf - at;
        return std::string_view(data + at, length > 0 && data[lf - 1] == '\r' ? length - 1 : length);
    };
    // A line's first byte: an empty line's is its LF (or the CR before it), which opens
    // nothing and names no field.
    for (;;) {
        std::size_t lf = lineEnd();
        if (lf == kNone) return false;
        char first = data[at];
        int field = -1;
        if (first == ']') {
            at = lf + 1;
            ++taken;
            break;
        }
        // A malformed block is the twin's to tell.
        if (first == '[' || first == '(') return false;
        if (first == 'D' || first == 'F' || first == 'P') {
            field = fieldAt(text(lf));
            if (field >= 0 && found[field]) field = -1;
        }
        at = lf + 1;
        ++taken;
        lf = lineEnd();
        if (lf == kNone) return false;
        first = data[at];
        if (first != ']' && field >= 0) {
            fields[field] = text(lf);
            found[field] = true;
            fieldLines[field] = openLine + taken + 1;
        }
        at = lf + 1;
        ++taken;
        if (first == ']') break;
    }
    lines_.consumed(at, taken);
    const ComponentRecord part{fields[0], fields[1], fields[2]};
    records_.part(part, fieldLines[0], fieldLines[2], fieldLines[1]);
    return true;
}

// "(", net name, node lines such as "U1-14 74LS00-14 PASSIVE", ")"
bool Protel2Reader::readNet(ConversionResult& result) {
    const std::int64_t openLine = lines_.lineNumber();
    std::string_view line;
    if (!lines_.next(line)) {
        result = {ConversionOutcome::MalformedNet, {"", ""}, openLine};
        result.cause = MalformedCause::EndsInsideBlock;
        return false;
    }
    netName_.assign(line);
    records_.net(netName_, lines_.lineNumber());
    for (;;) {
        if (!lines_.next(line)) {
            result = {ConversionOutcome::MalformedNet, {netName_, ""}, openLine};
            result.cause = MalformedCause::EndsInsideBlock;
            return false;
        }
        if (beginsWith(line, ')')) return true;
        const std::string_view node = nodeOf(line);
        const std::size_t dash = node.find('-');
        if (dash == std::string_view::npos) {
            result = {ConversionOutcome::MalformedNet, {netName_, std::string(line)}, openLine};
            result.cause = line.empty() ? MalformedCause::EmptyNodeLine : MalformedCause::NodeWithoutDash;
            return false;
        }
        // A warning shows the whole node line, pin words and all.
        records_.node(node, dash, lines_.lineNumber(), line);
        if (records_.failed()) return true;
    }
}

// "{", routing settings, "}"; the end of input inside it just ends the conversion.
void Protel2Reader::skipOptions() {
    std::string_view line;
    while (lines_.skip(line) && !beginsWith(line, '}')) {
    }
}

}  // namespace tresk
