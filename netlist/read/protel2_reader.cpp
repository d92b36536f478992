// Protel II netlist reader.
#include "netlist/read/protel2_reader.h"

#include <algorithm>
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

// What the first byte of a keyword line in a component block tells: the line closes the
// block, opens another (which makes the block malformed), may be the keyword of a field (its
// number plus kMayBeField), or none of these. An empty line's first byte is its LF (or the CR
// before it), which is none of them. A table of them all, so that a line costs one look.
enum : unsigned char { kOtherLine, kClosingLine, kOpeningLine, kMayBeField };
struct KeywordStarts {
    unsigned char of[256];
};
constexpr KeywordStarts keywordStarts() {
    KeywordStarts starts{};
    starts.of[static_cast<unsigned char>(']')] = kClosingLine;
    starts.of[static_cast<unsigned char>('[')] = kOpeningLine;
    starts.of[static_cast<unsigned char>('(')] = kOpeningLine;
    for (int field = 0; field < 3; ++field) {
        starts.of[static_cast<unsigned char>(kFieldKeywords[field].front())] =
            static_cast<unsigned char>(kMayBeField + field);
    }
    return starts;
}
constexpr KeywordStarts kKeywordStarts = keywordStarts();

// True when the keyword line at `line`, `length` bytes up to its LF (a CR before it
// included), names `field` as fieldOf() reads it: its first eight bytes (every keyword has as
// many, and none is a CR) compared at once, then the rest of it.
bool namesField(const char* line, std::size_t length, int field) {
    if (length < 8) return false;
    const std::string_view wanted = kFieldKeywords[field];
    std::uint64_t head, wantedHead;
    std::memcpy(&head, line, 8);
    std::memcpy(&wantedHead, wanted.data(), 8);
    if (head != wantedHead) return false;
    if (line[length - 1] == '\r') --length;
    for (std::size_t i = 8; i < length; ++i) {
        if (i < wanted.size() ? line[i] != wanted[i] : !isSeparator(line[i])) return false;
    }
    return length >= wanted.size();
}

// The LFs of the buffer in order, from the start of a line on, found in its line-end words.
class LineEnds {
public:
    explicit LineEnds(const BufferedLines& buffered)
        : word_(buffered.classes.lineEnds + buffered.begin / kClassChunk),
          lastWord_(buffered.classes.lineEnds + buffered.end / kClassChunk),
          wordStart_(buffered.begin / kClassChunk * kClassChunk),
          bits_(*word_ & (~std::uint64_t{0} << (buffered.begin % kClassChunk))) {}
    // The next LF, in `lf`; false when the buffer holds no more (the rest of the input, or of
    // a line, is still to be read).
    bool next(std::size_t& lf) {
        while (bits_ == 0) {
            if (word_ >= lastWord_) return false;
            bits_ = *++word_;
            wordStart_ += kClassChunk;
        }
        lf = wordStart_ + static_cast<unsigned>(__builtin_ctzll(bits_));
        bits_ &= bits_ - 1;
        return true;
    }

private:
    const std::uint64_t* word_;      // the word of the next LF
    const std::uint64_t* lastWord_;  // the word that holds the buffer's end
    std::size_t wordStart_;          // the offset of word_'s first byte
    std::uint64_t bits_;             // the LFs of word_ not handed out yet
};

// The end of the text of the line from `at` to the LF at `lf`: a CR before the LF belongs to
// the line end.
std::size_t textEnd(const char* data, std::size_t at, std::size_t lf) {
    return lf > at && data[lf - 1] == '\r' ? lf - 1 : lf;
}

// The bits of the first `count` bytes; `count` below 64.
std::uint64_t firstBits(std::size_t count) { return (std::uint64_t{1} << count) - 1; }

// The bytes of `text`, a text in the buffer of at most kClassWindow bytes, that are of the
// class `kind`, bit i for byte i.
std::uint64_t classBits(const BufferedLines& buffered, std::uint64_t* ClassWords::*kind, std::string_view text) {
    if (text.empty()) return 0;
    const auto at = static_cast<std::size_t>(text.data() - buffered.data);
    return classWindow(buffered.classes.*kind, at) & firstBits(text.size());
}

// True when a PADS reader reads the part as it is written: the rules of
// PadsReaderLimits::checkPart, the designator not empty, its first byte no "*", and no byte of
// the three that a warning is about, found in the class words. A field longer than the bits of
// one window is left to checkPart.
bool plainPart(const BufferedLines& buffered, const ComponentRecord& part) {
    const std::string_view designator = part.designator;
    if (designator.empty() || designator.size() > kClassWindow || part.footprint.size() > kClassWindow ||
        part.comment.size() > kClassWindow || designator.front() == '*') {
        return false;
    }
    return (classBits(buffered, &ClassWords::separators, designator) | classBits(buffered, &ClassWords::ats, designator) |
            classBits(buffered, &ClassWords::dashes, designator) | classBits(buffered, &ClassWords::beyond, designator) |
            classBits(buffered, &ClassWords::beyond, part.footprint) | classBits(buffered, &ClassWords::ats, part.comment) |
            classBits(buffered, &ClassWords::beyond, part.comment)) == 0;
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
    LineEnds ends(buffered);
    const std::int64_t openLine = lines_.lineNumber();
    std::string_view fields[3];
    unsigned found = 0;  // a bit a field
    std::int64_t fieldLines[3] = {openLine, openLine, openLine};
    std::size_t at = buffered.begin;  // the start of the line looked at
    std::int64_t taken = 0;
    std::size_t lf;
    // Each line is judged by its first byte; its text is looked at only where that byte asks
    // for it. What the twin makes of a line that does not end in the buffer (the last line,
    // one longer than the buffer) is left to it.
    for (;;) {
        if (!ends.next(lf)) return false;
        ++taken;
        const unsigned start = kKeywordStarts.of[static_cast<unsigned char>(data[at])];
        int field = -1;
        if (start != kOtherLine) {
            if (start == kClosingLine) break;
            // A malformed block is the twin's to tell.
            if (start == kOpeningLine) return false;
            field = static_cast<int>(start - kMayBeField);
            if ((found >> field & 1) != 0 || !namesField(data + at, lf - at, field)) field = -1;
        }
        at = lf + 1;
        if (!ends.next(lf)) return false;
        ++taken;
        if (data[at] == ']') break;
        if (field >= 0) {
            fields[field] = std::string_view(data + at, textEnd(data, at, lf) - at);
            found |= 1u << field;
            fieldLines[field] = openLine + taken;
        }
        at = lf + 1;
    }
    at = lf + 1;
    // A NUL cuts a line's text, which the twin reads as it is cut.
    if (buffered.nul < at) return false;
    lines_.consumed(at, taken);
    const ComponentRecord part{fields[0], fields[1], fields[2]};
    NameClashes* const clashes = records_.nameClashes();
    // A part that a PADS reader reads as written is only compared with the others; any
    // other is checked whole, as the twin checks every part.
    if (plainPart(buffered, part)) {
        records_.writer().writePart(part);
        if (clashes) clashes->checkPart(part.designator, fieldLines[0]);
        records_.counted(1, 0, 0);
    } else {
        records_.part(part, fieldLines[0], fieldLines[2], fieldLines[1]);
    }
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
    writeNetTitle(line);
    for (;;) {
        // The node lines that the buffer's classes show plain are taken from there, up to the
        // closing line; the first line that is not goes on here, one line at a time.
        if (byBlocks_ && takeNodes()) return true;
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

// The net name just read, `name` in the buffer: when reading blocks and the buffer's classes
// show that a PADS reader reads it as written (not empty, no space or TAB, no byte beyond
// ASCII: PadsReaderLimits::checkNetName), it is only compared with the others.
void Protel2Reader::writeNetTitle(std::string_view name) {
    if (byBlocks_ && !name.empty() && name.size() <= kClassWindow &&
        (classBits(lines_.buffered(), &ClassWords::separators, name) |
         classBits(lines_.buffered(), &ClassWords::beyond, name)) == 0) {
        records_.writer().beginSignal(netName_);
        if (NameClashes* clashes = records_.nameClashes()) clashes->checkNet(netName_, lines_.lineNumber());
        records_.counted(0, 1, 0);
        return;
    }
    records_.net(netName_, lines_.lineNumber());
}

// Node lines, then ")": the same rules as readNet's, on lines found in the line-end words,
// each node judged by the class words. It takes the lines that end in the buffer before any
// NUL whose node a PADS reader reads as written (the rules of PadsReaderLimits::checkNode):
// a dash with bytes before and after it, no ".", "*" or byte beyond ASCII, the node no longer
// than one window's bits. It stops before any other line, which readNet then reads. True when
// the block is done with: its closing line taken, or a write failed with a node it took, after
// which the twin reads no more of it either. A write that failed before (the net's title) is
// not looked at: the twin reads the first node line all the same.
bool Protel2Reader::takeNodes() {
    const BufferedLines buffered = lines_.buffered();
    const char* const data = buffered.data;
    const ClassWords& classes = buffered.classes;
    LineEnds ends(buffered);
    NameClashes* const clashes = records_.nameClashes();
    AsciiNetlistWriter& writer = records_.writer();
    std::size_t at = buffered.begin;  // the start of the line looked at
    std::int64_t taken = 0;
    std::int64_t nodes = 0;
    bool done = false;
    std::size_t lf;
    while (ends.next(lf) && lf < buffered.nul) {
        if (data[at] == ')') {
            // Anything after the ")" is passed over.
            at = lf + 1;
            ++taken;
            done = true;
            break;
        }
        // The node is the line's first word: up to its first space or TAB. A line that begins
        // with one (its node after it), or an empty one, is left to readNet.
        const std::size_t length = textEnd(data, at, lf) - at;
        const std::uint64_t separators = classWindow(classes.separators, at);
        const std::size_t size =
            separators == 0 ? length : std::min(length, static_cast<std::size_t>(__builtin_ctzll(separators)));
        if (size > kClassWindow) break;
        const std::uint64_t nodeBits = firstBits(size);
        const std::uint64_t dashes = classWindow(classes.dashes, at) & nodeBits;
        if (dashes == 0) break;
        const auto dash = static_cast<std::size_t>(__builtin_ctzll(dashes));
        if (dash == 0 || dash + 1 == size ||
            ((classWindow(classes.marks, at) | classWindow(classes.beyond, at)) & nodeBits) != 0) {
            break;
        }
        ++taken;
        ++nodes;
        const std::string_view node(data + at, size);
        writer.writeNode(node.substr(0, dash), node.substr(dash + 1));
        // A warning of the comparisons shows the whole node line, pin words and all.
        if (clashes) clashes->checkNode(node, dash, buffered.linesBefore + taken, std::string_view(data + at, length));
        at = lf + 1;
        if (writer.failed()) {
            done = true;
            break;
        }
    }
    lines_.consumed(at, taken);
    records_.counted(0, 0, nodes);
    return done;
}

// "{", routing settings, "}"; the end of input inside it just ends the conversion.
void Protel2Reader::skipOptions() {
    std::string_view line;
    while (lines_.skip(line) && !beginsWith(line, '}')) {
    }
}

}  // namespace tresk
