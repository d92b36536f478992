// Reads a netlist in the Protel II layout, the one whose first line is PROTEL NETLIST 2.0:
//
//   PROTEL NETLIST 2.0
//   [                  a component block: keyword and value lines in pairs, up to a line
//   DESIGNATOR         that begins with "]"; DESIGNATOR, FOOTPRINT and PARTTYPE give the
//   U1                 designator, the footprint and the comment, every other pair (and a
//   FOOTPRINT          lone line) is passed over
//   DIP14
//   PARTTYPE
//   74LS00
//   ]
//   (                  a net block: the net name, then a node line for each node, the node
//   VCC                first and, after a space or TAB, words that are not part of it, up
//   U1-14 74LS00-14    to a line that begins with ")"
//   )
//   {                  a net option block, up to a line that begins with "}": no parts, no
//   VCC                connections
//   }
//
// Lines between blocks are skipped. The records go out as those of the first layout do
// (records.h). A component block whose lines are all in the buffer, with no NUL, is taken
// from the line-end words of the buffer's classes (byte_classes.h) with no call a line, and
// so are a net block's plain node lines in the buffer; any other block or line, and every
// one when reading line by line (the plain twin the fuzz check holds it against), is read one
// line at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "netlist/read/conversion_result.h"
#include "netlist/read/line_reader.h"
#include "netlist/records.h"

namespace tresk {

class Protel2Reader {
public:
    // The start of the first line of a netlist in this layout.
    static constexpr std::string_view header() { return "PROTEL NETLIST 2.0"; }

    // `byBlocks`: component blocks and node lines taken from the buffer where they can be;
    // else every line read one by one.
    Protel2Reader(LineReader& lines, RecordOutput& records, bool byBlocks = true)
        : lines_(lines), records_(records), byBlocks_(byBlocks) {}

    // Converts every block up to the end of input, or up to the first malformed block or
    // failed write; `result` says which.
    void convert(ConversionResult& result);
    // True once a component or net block has begun.
    bool blockBegun() const { return blockBegun_; }

private:
    bool readComponent(ConversionResult& result);
    // The component block after the "[" just read, when it is whole in the buffer and holds
    // nothing but plain lines; false, with nothing taken, when it is not.
    bool takeComponent();
    bool readNet(ConversionResult& result);
    // The net's title, whose name was just read into netName_ from `name`.
    void writeNetTitle(std::string_view name);
    // The node lines after the one just read, and the closing line, while they are in the
    // buffer and plain; true when the block is done with: the closing line taken, or a write
    // failed with a node taken.
    bool takeNodes();
    void skipOptions();

    LineReader& lines_;
    RecordOutput& records_;
    std::string fields_[3];  // designator, footprint, comment
    std::string netName_;
    const bool byBlocks_;
    bool blockBegun_ = false;
};

}  // namespace tresk
