// The conversion core: takes whole runs of plain records straight from the reader's
// classified buffer, many lines at a time, and hands them to the writer. A plain record is
// one that the line-by-line reader (ProtelReader) would convert with nothing to report: a
// component block whole in the buffer and closed where it must be, or a node line with a
// designator, a dash and a pin; no NUL byte, and nothing that PADS misreads
// (pads_reader_limits.h). The names of what it takes still go to the comparisons across
// records. At the first line that is anything else, the core stops and the
// line-by-line reader goes on from there, so every rule still has its one plain statement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "netlist/check/name_clashes.h"
#include "netlist/read/line_reader.h"
#include "netlist/write/pads_writer.h"

namespace tresk {

// How far one call got.
struct Taken {
    std::size_t end = 0;          // the start of the first line not taken
    std::int64_t lines = 0;       // the lines taken
    std::int64_t components = 0;  // the records written
    std::int64_t nets = 0;
    std::int64_t nodes = 0;
    bool insideNet = false;           // stopped among the node lines of a net whose title is written
    std::string_view netName;         // that net's name, in the buffer
    std::int64_t linesBeforeNet = 0;  // the lines taken before that net's "(" line
};

// The core is built once for each set of instructions it can use; a Core is one build.
// With `names`, every part, net and node written also goes to those comparisons.
struct Core {
    const char* name;
    Taken (*take)(const BufferedLines& lines, AsciiNetlistWriter& writer, bool insideNet, NameClashes* names);
};

// The build for this CPU, chosen at the first call.
const Core& bestCore();

// Every build this CPU can run, the baseline one first and the best last; for tests that
// hold them against each other.
std::vector<Core> cores();

// The plain blocks that begin at `lines.begin`, one after another: component blocks, and
// net blocks with their node lines and closing line. It stops inside a net when one of its
// node lines is not plain: the line-by-line reader goes on with that net.
inline Taken takeBlocks(const BufferedLines& lines, AsciiNetlistWriter& writer, const Core& core = bestCore(),
                        NameClashes* names = nullptr) {
    return core.take(lines, writer, false, names);
}

// The plain node lines that begin at `lines.begin`, inside a net block; the line that ends
// them, its closing line included, is left to the line-by-line reader.
inline Taken takeNodes(const BufferedLines& lines, AsciiNetlistWriter& writer, const Core& core = bestCore(),
                       NameClashes* names = nullptr) {
    return core.take(lines, writer, true, names);
}

}  // namespace tresk
