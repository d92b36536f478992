// Conversion core over classified blocks.
#include "netlist/read/block_core.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tresk {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// What one window takes at most: the lines that end in the 64 bytes it starts (of which it
// sees at least kClassWindow).
constexpr std::size_t kWindow = 64;
static_assert(2 * kWindow <= AsciiNetlistWriter::kStretchOvershoot, "a stretch reaches past its end by two windows");

// Every helper goes whole into each copy of the core (see the end of this file), so that each
// copy is compiled for its own instruction set.
#define TRESK_CORE_HELPER [[gnu::always_inline]] inline

// The classes of the bytes from `from` on (byte_classes.h): each line judged here is judged
// only once its LF is seen, and then all its bytes are.
template <std::uint64_t* ClassWords::*kind>
TRESK_CORE_HELPER std::uint64_t window(const BufferedLines& lines, std::size_t from) {
    return classWindow(lines.classes.*kind, from);
}

// The lowest set bit's place; `bits` must not be 0.
TRESK_CORE_HELPER std::size_t lowest(std::uint64_t bits) { return static_cast<unsigned>(__builtin_ctzll(bits)); }

// The bits of the first `count` bytes; `count` below 64.
TRESK_CORE_HELPER std::uint64_t firstBits(std::size_t count) { return (std::uint64_t{1} << count) - 1; }

// The end of the text of the line from `start` to the LF at `lf`: a CR before the LF
// belongs to the line end. Where the buffer holds no CR at all, there is nothing to look at.
template <bool kMayHoldCr>
TRESK_CORE_HELPER std::size_t textEnd(const BufferedLines& lines, std::size_t start, std::size_t lf) {
    if (!kMayHoldCr) return lf;
    return lf > start && lines.data[lf - 1] == '\r' ? lf - 1 : lf;
}

// The component block that opens at `open`, when it is plain and all its lines end in the
// window from `open`; its designator, footprint and comment go to `part`. Returns where
// the block ends, after the LF of its closing line, or kNone.
template <bool kMayHoldCr>
TRESK_CORE_HELPER std::size_t plainComponent(const BufferedLines& lines, std::size_t open, ComponentRecord& part) {
    const char* const block = lines.data + open;
    std::uint64_t ends = window<&ClassWords::lineEnds>(lines, open);
    // "[" alone on its line: its LF is the block's byte 1, or 2 after a CR.
    if (block[0] != '[' || ends == 0) return kNone;
    const std::size_t openEnd = lowest(ends);
    if (openEnd != 1 && !(kMayHoldCr && openEnd == 2 && block[1] == '\r')) return kNone;
    ends &= ends - 1;
    // The line ends of designator, footprint and comment.
    std::size_t fieldEnd[3];
    for (std::size_t& lf : fieldEnd) {
        if (ends == 0) return kNone;
        lf = lowest(ends);
        ends &= ends - 1;
    }
    // Most blocks close with three empty lines and "]": line ends right after the comment's,
    // at its bytes 1, 2 and 3 and 5 on.
    const std::size_t afterComment = fieldEnd[2] + 1;
    std::size_t end;
    if (!kMayHoldCr && afterComment + 5 <= kWindow && (ends >> afterComment & 0x1f) == 0x17 &&
        block[afterComment + 3] == ']') {
        end = afterComment + 5;
    } else {
        // Three ignored lines, whatever they hold, and a closing line opening with "]".
        ends &= ends - 1;
        ends &= ends - 1;
        if (ends == 0) return kNone;
        const std::size_t closing = lowest(ends) + 1;
        ends &= ends - 1;
        if (ends == 0 || block[closing] != ']') return kNone;
        end = lowest(ends) + 1;
    }
    if (lines.nul < open + end) return kNone;
    const std::size_t designator = openEnd + 1;
    const std::size_t designatorEnd = textEnd<kMayHoldCr>(lines, open + designator, open + fieldEnd[0]) - open;
    const std::size_t footprint = fieldEnd[0] + 1;
    const std::size_t comment = fieldEnd[1] + 1;
    const std::size_t commentEnd = textEnd<kMayHoldCr>(lines, open + comment, open + fieldEnd[2]) - open;
    // What a PADS reader misreads goes to the line-by-line reader, which warns of it.
    const std::uint64_t designatorBits = firstBits(designatorEnd - designator);
    const std::uint64_t separators = window<&ClassWords::separators>(lines, open) >> designator;
    const std::uint64_t ats = window<&ClassWords::ats>(lines, open);
    const std::uint64_t dashes = window<&ClassWords::dashes>(lines, open) >> designator;
    // A byte beyond ASCII anywhere from the designator to the comment's end.
    const std::uint64_t beyond = window<&ClassWords::beyond>(lines, open) >> designator;
    if (designatorEnd == designator || block[designator] == '*' ||
        ((separators | dashes | ats >> designator) & designatorBits) != 0 ||
        (ats >> comment & firstBits(commentEnd - comment)) != 0 ||
        (beyond & firstBits(commentEnd - designator)) != 0) {
        return kNone;
    }
    part.designator = {block + designator, designatorEnd - designator};
    part.footprint = {block + footprint,
                      textEnd<kMayHoldCr>(lines, open + footprint, open + fieldEnd[1]) - open - footprint};
    part.comment = {block + comment, commentEnd - comment};
    return open + end;
}

// The start of the line after the one at `at` when that line is exactly "(", or kNone.
template <bool kMayHoldCr>
TRESK_CORE_HELPER std::size_t afterNetOpening(const BufferedLines& lines, std::size_t at) {
    if (lines.end - at < 2 || lines.data[at] != '(') return kNone;
    if (lines.data[at + 1] == '\n') return at + 2;
    return kMayHoldCr && lines.end - at >= 3 && lines.data[at + 1] == '\r' && lines.data[at + 2] == '\n' ? at + 3
                                                                                                         : kNone;
}

// The net name on the line at `at` when it is plain and ends in the window from `at`: not
// empty, no space or TAB. Returns the start of the next line, or kNone.
template <bool kMayHoldCr>
TRESK_CORE_HELPER std::size_t plainNetName(const BufferedLines& lines, std::size_t at, std::string_view& name) {
    const std::uint64_t ends = window<&ClassWords::lineEnds>(lines, at);
    if (ends == 0) return kNone;
    const std::size_t lf = at + lowest(ends);
    const std::size_t end = textEnd<kMayHoldCr>(lines, at, lf);
    const std::uint64_t misread = window<&ClassWords::separators>(lines, at) | window<&ClassWords::beyond>(lines, at);
    if (end == at || lines.nul < lf || (misread & firstBits(end - at)) != 0) return kNone;
    name = {lines.data + at, end - at};
    return lf + 1;
}

// The counts of what was taken, kept apart from Taken so that they can live in registers:
// the writer's byte stores could otherwise touch anything the compiler cannot see is local.
struct Counts {
    std::int64_t components = 0, nets = 0, nodes = 0;
    // The lines before the "(" of the last net opened: eight to a component, one to a node,
    // three to a net before it.
    std::int64_t linesBeforeNet = 0;
    void openNet() {
        linesBeforeNet = 8 * components + nodes + 3 * nets;
        ++nets;
    }
    // The lines taken so far, with every net before closed; and with the last one open, while
    // its nodes are taken (a net the core did not open has no lines of its own here).
    std::int64_t linesBetweenBlocks() const { return 8 * components + nodes + 3 * nets; }
    std::int64_t linesAmongNodes() const { return linesBetweenBlocks() - (nets > 0 ? 1 : 0); }
};

// The names of what the core takes go to the comparisons across records, with their lines.
struct NamesTaken {
    NameClashes* names;  // none: nothing is compared
    std::int64_t linesBefore;

    TRESK_CORE_HELPER void part(const Counts& counts, std::string_view designator) const {
        if (names) names->pendPart(designator, linesBefore + counts.linesBetweenBlocks() + 2);
    }
    TRESK_CORE_HELPER void net(const Counts& counts, std::string_view name) const {
        if (names) names->pendNet(name, linesBefore + counts.linesBetweenBlocks() + 2);
    }
    TRESK_CORE_HELPER void node(const Counts& counts, const char* text, std::size_t size, std::size_t dash) const {
        if (names) names->pendNode({text, size}, dash, linesBefore + counts.linesAmongNodes() + 1);
    }
    // The node lines of a run, the `size` bytes at `text`, their LFs at the bits of `lineEnds`
    // and the first dash of each at the bits of `dashes`; `counts` before them.
    TRESK_CORE_HELPER void nodeLines(Counts counts, const char* text, std::uint64_t lineEnds,
                                     std::uint64_t dashes) const {
        if (!names) return;
        std::size_t start = 0;
        while (lineEnds != 0) {
            const std::size_t lf = lowest(lineEnds);
            node(counts, text + start, lf - start, lowest(dashes) - start);
            ++counts.nodes;
            start = lf + 1;
            lineEnds &= lineEnds - 1;
            dashes &= dashes - 1;
        }
    }
};

// The plain node lines from `at` on, a window of them at once: each with a designator, a
// dash and a pin, and no space, TAB or NUL. Windows follow one another up to the first line
// that is not such a line, or one not seen whole in a window, or the first line at or after
// `limit`. Returns the bytes taken, whole lines.
template <class Recoder>
TRESK_CORE_HELPER std::size_t nodeRun(const BufferedLines& lines, std::size_t at, std::size_t limit,
                                      AsciiNetlistWriter::Stretch& out, Counts& counts, const NamesTaken& names) {
    std::size_t from = at;
    do {
        const std::uint64_t ends = window<&ClassWords::lineEnds>(lines, from);
        const std::uint64_t dashes = window<&ClassWords::dashes>(lines, from);
        const std::uint64_t starts = ends << 1 | 1;
        // A line's start bit added to the bits of the bytes that are not dashes carries up
        // to its first dash; a line without one carries past its end, and adds nothing there.
        const std::uint64_t firstDashes = (~dashes + starts) & dashes;
        // Each first dash taken from its LF clears that LF; only the LFs of lines without
        // one stay.
        const std::uint64_t withoutDash = ends & (ends - firstDashes);
        // The run ends at the first line that is not plain: one that opens with ")" (a
        // closing line) or with a dash, one whose dash comes last or that has none, and one
        // with a space, a TAB, a ".", a "*", a byte beyond ASCII or a NUL.
        std::uint64_t stops = window<&ClassWords::separators>(lines, from) | window<&ClassWords::marks>(lines, from) |
                              window<&ClassWords::beyond>(lines, from) |
                              ((window<&ClassWords::closers>(lines, from) | dashes) & starts) |
                              (firstDashes & ends >> 1) | withoutDash;
        if (lines.nul - from < 64) stops |= std::uint64_t{1} << (lines.nul - from);
        const std::uint64_t taken = ends & (stops - 1) & ~stops;
        if (taken == 0) break;
        const std::size_t size = 64 - static_cast<unsigned>(__builtin_clzll(taken));
        out.nodeLines<Recoder>(lines.data + from, size, taken, firstDashes);
        names.nodeLines(counts, lines.data + from, taken, firstDashes);
        counts.nodes += __builtin_popcountll(taken);
        from += size;
        if (stops != 0) break;
    } while (from < limit);
    return from - at;
}

// The lines of nets that end in the window from `at`, as long as they are plain: node
// lines, and with `closeNets` a net's closing line and then the "(" and name lines of the
// next net, whose name goes to `name`. Returns the start of the first line not taken; `inNet`
// tells whether that line is among a net's node lines, and `stopped` that it is not plain
// (or not in the window).
template <bool kMayHoldCr, class Recoder>
TRESK_CORE_HELPER std::size_t netWindow(const BufferedLines& lines, std::size_t at, std::size_t limit, bool closeNets,
                                        AsciiNetlistWriter::Stretch& out, Counts& counts, const NamesTaken& names,
                                        std::string_view& name, bool& inNet, bool& stopped) {
    // Lines that end in LF alone go as a run up to the first that is not a plain node line,
    // which the lines below take, or stop at, one by one.
    if (!kMayHoldCr) at += nodeRun<Recoder>(lines, at, limit, out, counts, names);
    const char* const base = lines.data + at;
    std::uint64_t ends = window<&ClassWords::lineEnds>(lines, at);
    const std::uint64_t dashes = window<&ClassWords::dashes>(lines, at);
    // A space, a TAB, a ".", a "*", a byte beyond ASCII or a NUL stops the run at the line
    // that holds it.
    const std::uint64_t separators = window<&ClassWords::separators>(lines, at) | window<&ClassWords::marks>(lines, at) |
                                     window<&ClassWords::beyond>(lines, at);
    const std::size_t stop = std::min<std::size_t>(separators == 0 ? kWindow : lowest(separators), lines.nul - at);
    std::size_t start = 0;  // of the line, from `at`
    stopped = ends == 0;    // a line longer than the window, or not whole in the buffer
    while (ends != 0) {
        const std::size_t lf = lowest(ends);
        ends &= ends - 1;
        if (lf >= stop) {
            stopped = true;
            break;
        }
        if (base[start] == ')') {
            // The closing line; anything after the ")" is ignored.
            if (!closeNets) {
                stopped = true;
                break;
            }
            start = lf + 1;
            inNet = false;
            // Then the next net's "(" and a plain name, both in the window, or back to the
            // caller for whatever comes.
            const std::uint64_t nameEnds = ends & (ends - 1);
            if (nameEnds == 0) break;
            const std::size_t openEnd = lowest(ends);
            const std::size_t nameEnd = lowest(nameEnds);
            const std::size_t nameStart = openEnd + 1;
            const std::size_t nameTextEnd = textEnd<kMayHoldCr>(lines, at + nameStart, at + nameEnd) - at;
            if (nameEnd >= stop || base[start] != '(' ||
                textEnd<kMayHoldCr>(lines, at + start, at + openEnd) != at + start + 1 || nameTextEnd == nameStart) {
                break;
            }
            name = {base + nameStart, nameTextEnd - nameStart};
            out.signal(name);
            names.net(counts, name);
            counts.openNet();
            inNet = true;
            ends = nameEnds & (nameEnds - 1);
            start = nameEnd + 1;
            // Its node lines go as a run, from a window of their own.
            if (!kMayHoldCr) break;
            continue;
        }
        const std::size_t size = textEnd<kMayHoldCr>(lines, at + start, at + lf) - at - start;
        // No dash, or nothing before or after it (nothing at all too).
        const std::size_t dash = lowest(dashes >> start | std::uint64_t{1} << 63);
        if ((dash == 0) | (dash + 1 >= size)) {
            stopped = true;
            break;
        }
        out.node(base + start, size, dash);
        names.node(counts, base + start, size, dash);
        ++counts.nodes;
        start = lf + 1;
    }
    return at + start;
}

// `lines` is a copy of the reader's, for the same reason as Counts.
template <bool kMayHoldCr, class Recoder>
TRESK_CORE_HELPER Taken takeLines(const BufferedLines lines, AsciiNetlistWriter& writer, bool inNet,
                                  NameClashes* clashes) {
    const bool closeNets = !inNet;
    Counts counts;
    const NamesTaken names{clashes, lines.linesBefore};
    std::size_t at = lines.begin;
    std::string_view name;
    bool stopped = false;
    // A refused write ends the conversion: nothing more can reach the output.
    while (!stopped && !writer.failed() && at < lines.end) {
        // Under one room check of the writer; the last record or window taken may reach
        // past the stretch by two windows at most.
        const std::size_t stretchEnd = at + std::min(std::max(writer.stretchInput(), kWindow), lines.end - at);
        AsciiNetlistWriter::Stretch out = writer.beginStretch(stretchEnd - at);
        while (!stopped && at < stretchEnd) {
            if (inNet) {
                // Nets taken by the core are closed by it; the nodes of a net that the
                // line-by-line reader opened are left to it at its closing line.
                at = netWindow<kMayHoldCr, Recoder>(lines, at, stretchEnd, closeNets, out, counts, names, name, inNet,
                                                    stopped);
                continue;
            }
            // "[", designator, footprint, comment, 3 ignored lines, "]", as many as follow
            ComponentRecord part;
            std::size_t componentEnd;
            while (at < stretchEnd && (componentEnd = plainComponent<kMayHoldCr>(lines, at, part)) != kNone) {
                out.part(part);
                names.part(counts, part.designator);
                at = componentEnd;
                ++counts.components;
            }
            if (at >= stretchEnd) break;
            // "(", net name, nodes such as U1-14 one per line, ")"
            const std::size_t nameLine = afterNetOpening<kMayHoldCr>(lines, at);
            const std::size_t nodes = nameLine == kNone ? kNone : plainNetName<kMayHoldCr>(lines, nameLine, name);
            stopped = nodes == kNone;
            if (stopped) break;
            out.signal(name);
            names.net(counts, name);
            at = nodes;
            counts.openNet();
            inNet = true;
        }
        writer.endStretch(out);
    }
    // The names handed over lie in the buffer, which may change once this returns.
    if (clashes) clashes->flush();
    Taken taken;
    taken.end = at;
    // Eight lines to a component, one to a node, and three to a net: its "(", name and
    // closing lines, of which the last net's is still to come when the core stops inside it.
    // (Inside a net opened by the line-by-line reader, the core opens and closes none.)
    taken.lines = 8 * counts.components + counts.nodes + 3 * counts.nets - (counts.nets > 0 && inNet ? 1 : 0);
    taken.components = counts.components;
    taken.nets = counts.nets;
    taken.nodes = counts.nodes;
    taken.insideNet = inNet;
    taken.netName = name;
    taken.linesBeforeNet = counts.linesBeforeNet;
    return taken;
}

// The SSE2 build: for every x86-64 CPU, and for WebAssembly SIMD, onto which emscripten
// maps the SSE2 code. All the helpers go into each build whole, so that each is compiled for
// its own instructions (flatten reaches the recoder, which the writer calls).
#if defined(TRESK_SSE2) && defined(__GNUC__)
#define TRESK_SSE2_CORE 1
__attribute__((flatten)) Taken takeLinesSse2(const BufferedLines& lines, AsciiNetlistWriter& writer, bool inNet,
                                             NameClashes* names) {
    return lines.mayHoldCr ? takeLines<true, Sse2Recoder>(lines, writer, inNet, names)
                           : takeLines<false, Sse2Recoder>(lines, writer, inNet, names);
}
#endif

// On x86-64 the core is built a second time, with AVX2 and the bit instructions of BMI1,
// BMI2 and POPCNT (shifts by a register, lowest-bit clearing, bit counts).
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2,bmi,bmi2,popcnt"), flatten)) Taken takeLinesAvx2(const BufferedLines& lines,
                                                                             AsciiNetlistWriter& writer, bool inNet,
                                                                             NameClashes* names) {
    return lines.mayHoldCr ? takeLines<true, Avx2Recoder>(lines, writer, inNet, names)
                           : takeLines<false, Avx2Recoder>(lines, writer, inNet, names);
}

bool hasAvx2() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
}

const Core kBaselineCore{"SSE2", takeLinesSse2};
const Core kAvx2Core{"AVX2", takeLinesAvx2};

}  // namespace

const Core& bestCore() {
    static const Core& best = hasAvx2() ? kAvx2Core : kBaselineCore;
    return best;
}

std::vector<Core> cores() {
    std::vector<Core> all{kBaselineCore};
    if (hasAvx2()) all.push_back(kAvx2Core);
    return all;
}
#else
// One build, with no choice to make at run time: SSE2 in WebAssembly, plain elsewhere.
#ifdef TRESK_SSE2_CORE
const Core kBaselineCore{"SSE2", takeLinesSse2};
#else
__attribute__((flatten)) Taken takeLinesPlain(const BufferedLines& lines, AsciiNetlistWriter& writer, bool inNet,
                                              NameClashes* names) {
    return lines.mayHoldCr ? takeLines<true, PlainRecoder>(lines, writer, inNet, names)
                           : takeLines<false, PlainRecoder>(lines, writer, inNet, names);
}

const Core kBaselineCore{"plain", takeLinesPlain};
#endif

}  // namespace

const Core& bestCore() { return kBaselineCore; }

std::vector<Core> cores() { return {kBaselineCore}; }
#endif

}  // namespace tresk
