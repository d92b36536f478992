// Reads a netlist in the first Protel layout, the one of eight-line component blocks, and
// hands each part, net and node on (records.h):
//
//   [            a component block: designator, footprint, comment,
//   U1           three lines that are ignored, and a line opening with "]"
//   DIP14
//   74LS00
//
//
//
//   ]
//   (            a net block: the net name, then one designator-pin node
//   VCC          per line, up to a line opening with ")"
//   U1-14
//   R1-1
//   )
//
// Any other line between blocks is skipped.
#pragma once

#include <cstdint>
#include <string>

#include "netlist/base/component_record.h"
#include "netlist/base/misread_tally.h"
#include "netlist/read/conversion_result.h"
#include "netlist/read/line_reader.h"
#include "netlist/records.h"

namespace tresk {

struct Core;

class ProtelReader {
public:
    // How the lines are taken: many at a time by the conversion core wherever they are plain
    // (block_core.h), or every line one by one, which states each rule plainly.
    enum class Pace { Blocks, LineByLine };

    // With Pace::Blocks, `core` is the build of the core to use (block_core.h); none, the
    // best for this CPU.
    ProtelReader(LineReader& lines, RecordOutput& records, Pace pace = Pace::Blocks, const Core* core = nullptr);

    // Converts every block up to the end of input, or up to the first malformed block or
    // failed write; `result` says which.
    void convert(ConversionResult& result);
    // True once a component or net block has begun.
    bool blockBegun() const { return blockBegun_; }
    // The lines outside a block that begin with "[" or "(" and hold more.
    const MisreadTally& openerLines() const { return openerLines_; }
    // Lists each of those lines in `list` as it is read.
    void listRecords(RecordList* list) {
        openerLines_.list = list;
        openerLines_.listKind = static_cast<int>(WarningKind::OpenerLines);
    }

private:
    bool readComponent(ConversionResult& result);
    bool readNet(ConversionResult& result);
    bool readNodes(ConversionResult& result);
    void keepAside(ComponentRecord& part);
    bool takeAhead(bool insideNet);

    LineReader& lines_;
    RecordOutput& records_;
    const bool inBlocks_;
    const Core& core_;
    std::string kept_[3];  // a component's fields, when the line buffer must move under them
    std::string netName_;
    std::int64_t netOpenLine_ = 0;  // the line of its "("
    bool blockBegun_ = false;
    MisreadTally openerLines_;
};

}  // namespace tresk
