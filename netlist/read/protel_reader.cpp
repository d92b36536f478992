// Protel netlist reader: the layout of eight-line component blocks.
#include "netlist/read/protel_reader.h"

#include "netlist/read/block_core.h"

namespace tresk {

namespace {

constexpr int kIgnoredComponentLines = 3;

}  // namespace

ProtelReader::ProtelReader(LineReader& lines, RecordOutput& records, Pace pace, const Core* core)
    : lines_(lines), records_(records), inBlocks_(pace == Pace::Blocks), core_(core ? *core : bestCore()) {}

// The plain lines ahead go through the core: blocks, or with `insideNet` the node lines of
// the net being read. True when the core stopped among the nodes of a net, which then go on
// line by line; a net the core opened itself goes on under its name.
bool ProtelReader::takeAhead(bool insideNet) {
    // The core hands the names it writes to the comparisons across records, while they last.
    const Taken taken = core_.take(lines_.buffered(), records_.writer(), insideNet, records_.nameClashes());
    const std::int64_t lineBefore = lines_.lineNumber();
    lines_.consumed(taken.end, taken.lines);
    if (taken.components > 0 || taken.nets > 0) blockBegun_ = true;
    records_.counted(taken.components, taken.nets, taken.nodes);
    if (taken.nets > 0 && taken.insideNet) {
        netName_.assign(taken.netName);
        netOpenLine_ = lineBefore + taken.linesBeforeNet + 1;
    }
    return taken.insideNet;
}

void ProtelReader::convert(ConversionResult& result) {
    std::string_view line;
    for (;;) {
        if (inBlocks_ && takeAhead(false) && !readNodes(result)) break;
        // A line between blocks is looked at only for "[" or "(": it is not kept.
        if (!lines_.skip(line) || records_.failed()) break;
        bool blockClosed = true;
        if (line.size() == 1 && line[0] == '[') {
            blockBegun_ = true;
            blockClosed = readComponent(result);
        } else if (line.size() == 1 && line[0] == '(') {
            blockBegun_ = true;
            blockClosed = readNet(result);
        } else if (!line.empty() && (line[0] == '[' || line[0] == '(')) {
            // "[ " or "(GND": no block begins, and the block's lines are skipped one by one.
            tallyRecord(openerLines_, line, lines_.lineNumber());
        }
        if (!blockClosed) break;
    }
}

// "[", designator, footprint, comment, 3 ignored lines, "]"
bool ProtelReader::readComponent(ConversionResult& result) {
    // The fields are written straight from the line buffer. Only when the next read would
    // refill it, which a block does rarely, are they copied aside first.
    const std::int64_t openLine = lines_.lineNumber();
    ComponentRecord part;
    // For the cause of a malformed block: the first of its lines that begins with "]", counted
    // from the "[" as 1, and whether the input ended inside it.
    int closedAt = 0;
    bool ended = false;
    const auto note = [&](bool read, std::string_view text, int at) {
        ended = ended || !read;
        if (closedAt == 0 && !text.empty() && text.front() == ']') closedAt = at;
    };
    note(lines_.next(part.designator), part.designator, 2);
    if (!lines_.lineBuffered()) keepAside(part);
    note(lines_.next(part.footprint), part.footprint, 3);
    if (!lines_.lineBuffered()) keepAside(part);
    note(lines_.next(part.comment), part.comment, 4);
    std::string_view line;
    for (int i = 0; i <= kIgnoredComponentLines; ++i) {
        if (!lines_.lineBuffered()) keepAside(part);
        // The ignored lines are not kept; the closing line is, for the report.
        if (i < kIgnoredComponentLines) {
            note(lines_.skip(line), line, 5 + i);
        } else {
            ended = ended || !lines_.next(line);
        }
    }
    // Past the end of input the line reads empty, so an unclosed block is caught here too.
    if (line.empty() || line.front() != ']') {
        result = {
            ConversionOutcome::MalformedComponent,
            {std::string(part.designator), std::string(part.footprint), std::string(part.comment), std::string(line)},
            openLine};
        result.cause = closedAt > 0 ? MalformedCause::ComponentEndsEarly
                       : ended      ? MalformedCause::EndsInsideBlock
                                    : MalformedCause::NoCloseOnEighthLine;
        result.causeLines = closedAt;
        return false;
    }
    records_.part(part, openLine + 1, openLine + 3, openLine + 2);
    return true;
}

void ProtelReader::keepAside(ComponentRecord& part) {
    std::string_view* fields[] = {&part.designator, &part.footprint, &part.comment};
    for (int i = 0; i < 3; ++i) {
        if (fields[i]->data() == kept_[i].data()) continue;  // kept already
        kept_[i].assign(*fields[i]);
        *fields[i] = kept_[i];
    }
}

// "(", net name, nodes such as U1-14 one per line, ")"
bool ProtelReader::readNet(ConversionResult& result) {
    netOpenLine_ = lines_.lineNumber();
    std::string_view line;
    if (!lines_.next(line)) {
        result = {ConversionOutcome::MalformedNet, {"", ""}, netOpenLine_};
        result.cause = MalformedCause::EndsInsideBlock;
        return false;
    }
    netName_.assign(line);
    records_.net(netName_, lines_.lineNumber());
    return readNodes(result);
}

// The node lines of the net named netName_, up to its ")" line.
bool ProtelReader::readNodes(ConversionResult& result) {
    std::string_view line;
    for (;;) {
        if (inBlocks_) takeAhead(true);
        if (!lines_.next(line)) {
            result = {ConversionOutcome::MalformedNet, {netName_, ""}, netOpenLine_};
            result.cause = MalformedCause::EndsInsideBlock;
            return false;
        }
        if (!line.empty() && line.front() == ')') return true;
        std::size_t dash = line.find('-');
        if (dash == std::string_view::npos) {
            result = {ConversionOutcome::MalformedNet, {netName_, std::string(line)}, netOpenLine_};
            result.cause = line.empty() ? MalformedCause::EmptyNodeLine : MalformedCause::NodeWithoutDash;
            return false;
        }
        records_.node(line, dash, lines_.lineNumber());
        if (records_.failed()) return true;
    }
}

}  // namespace tresk
