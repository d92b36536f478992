// Reads a Protel netlist in one pass and hands each part, net and node to the checks and the
// PADS writer. Both Protel layouts: the one of eight-line component blocks (protel_reader.h),
// and the Protel II layout (protel2_reader.h) when the first line is its header.
#pragma once

#include <cstdint>
#include <string_view>

#include "netlist/base/conversion_totals.h"
#include "netlist/check/pads_reader_limits.h"
#include "netlist/read/conversion_result.h"
#include "netlist/read/line_reader.h"
#include "netlist/read/protel_reader.h"
#include "netlist/records.h"
#include "netlist/write/pads_writer.h"

namespace tresk {

// What an input read to its end without a block seems to be: from the start of its text
// (LineReader::inputStart), its number of lines and what it lost.
NoBlockCause noBlockCause(std::string_view inputStart, std::int64_t lines, const InputLosses& losses);

class NetlistReader {
public:
    using Pace = ProtelReader::Pace;

    // `pace` and `core` say how the first layout is read (protel_reader.h); `pace`, whether the
    // second's component blocks are taken from the buffer (protel2_reader.h).
    NetlistReader(LineReader& lines, AsciiNetlistWriter& writer, ConversionTotals& totals, PadsReaderLimits& limits,
                  Pace pace = Pace::Blocks, const Core* core = nullptr)
        : lines_(lines), records_(writer, limits, totals), pace_(pace), core_(core) {}

    // Converts every block up to the end of input, or up to the first malformed block or
    // failed write. What was converted before a failure stays written. Every record written
    // is also checked against `limits`.
    ConversionResult convert();
    // Lists in `list` every record that a warning counts of what the input loses, as it is
    // read (a Ctrl-Z at the end); the records that PADS misreads are listed by the limits.
    void listRecords(RecordList* list) { list_ = list; }

private:
    LineReader& lines_;
    RecordOutput records_;
    const Pace pace_;
    const Core* core_;
    RecordList* list_ = nullptr;
};

}  // namespace tresk
