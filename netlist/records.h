// Where every record a reader takes goes: checked against what PADS misreads, written, and
// counted. Each layout's reader hands its records over here and nowhere else, so a layout
// or a front end of its own plugs in without touching the checks or the writer:
//
//   part(), net(), node()   one record each, as a reader takes them one by one;
//   writer(), nameClashes() for the conversion core, which writes whole stretches of plain
//                           records at once and hands their names to the comparisons;
//   counted()               and then says how many records it wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "netlist/base/component_record.h"
#include "netlist/base/conversion_totals.h"
#include "netlist/check/pads_reader_limits.h"
#include "netlist/write/pads_writer.h"

namespace tresk {

class RecordOutput {
public:
    RecordOutput(AsciiNetlistWriter& writer, PadsReaderLimits& limits, ConversionTotals& totals)
        : writer_(writer), limits_(limits), totals_(totals) {}

    // A part whose designator, comment and footprint were read on the lines given.
    void part(const ComponentRecord& part, std::int64_t designatorLine, std::int64_t commentLine,
              std::int64_t footprintLine) {
        writer_.writePart(part);
        limits_.checkPart(part.designator, designatorLine, part.comment, commentLine, part.footprint, footprintLine);
        ++totals_.components;
    }
    // A net's title, whose name was read on `line`.
    void net(std::string_view name, std::int64_t line) {
        writer_.beginSignal(name);
        limits_.checkNetName(name, line);
        ++totals_.nets;
    }
    // A node as read, with its designator-pin "-" at `dash`; a warning shows `shown`, the
    // line it came from.
    void node(std::string_view text, std::size_t dash, std::int64_t line, std::string_view shown) {
        ++totals_.nodes;
        writer_.writeNode(text.substr(0, dash), text.substr(dash + 1));
        limits_.checkNode(text, dash, line, shown);
    }
    void node(std::string_view text, std::size_t dash, std::int64_t line) { node(text, dash, line, text); }
    // True once a write has failed: the conversion stops.
    bool failed() const { return writer_.failed(); }

    AsciiNetlistWriter& writer() { return writer_; }
    // The comparisons across records, while they last (none once there were too many names).
    NameClashes* nameClashes() { return limits_.nameClashes(); }
    void counted(std::int64_t components, std::int64_t nets, std::int64_t nodes) {
        totals_.components += components;
        totals_.nets += nets;
        totals_.nodes += nodes;
    }

private:
    AsciiNetlistWriter& writer_;
    PadsReaderLimits& limits_;
    ConversionTotals& totals_;
};

}  // namespace tresk
