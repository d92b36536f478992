// The netlist reader: picks the layout, and tells what the run came to.
#include "netlist/read/netlist_reader.h"

#include <new>

#include "netlist/base/pads_signature.h"
#include "netlist/read/protel2_reader.h"

namespace tresk {

NoBlockCause noBlockCause(std::string_view inputStart, std::int64_t lines, const InputLosses& losses) {
    if (lines == 0 && losses.ctrlZLine == 0) return NoBlockCause::EmptyFile;
    if (beginsLikePadsNetlist(inputStart)) return NoBlockCause::PadsNetlist;
    if (losses.nulLines.count > 0) return NoBlockCause::NulBytes;
    // A CR that another byte than LF follows, before the first LF, ends a line on its own.
    const std::string_view firstLine = inputStart.substr(0, inputStart.find('\n'));
    const std::size_t cr = firstLine.find('\r');
    if (cr != std::string_view::npos && cr + 1 < firstLine.size()) return NoBlockCause::CrLineEnds;
    return NoBlockCause::NoOpener;
}

ConversionResult NetlistReader::convert() {
    ConversionResult result;
    // The readers outlive a run cut short, so that what they saw before it is still told.
    ProtelReader protel(lines_, records_, pace_, core_);
    Protel2Reader protel2(lines_, records_, pace_ == Pace::Blocks);
    lines_.listRecords(list_);
    protel.listRecords(list_);
    bool secondLayout = false;
    // Memory runs short only for a line or record longer than any real netlist holds; it ends
    // the run as a failed read does, with what was converted before it written.
    try {
        secondLayout = lines_.nextLineBeginsWith(Protel2Reader::header());
        if (secondLayout) {
            protel2.convert(result);
        } else {
            protel.convert(result);
        }
    } catch (const std::bad_alloc&) {
        result.outcome = ConversionOutcome::OutOfMemory;
    }
    // A failed read or write explains a block cut short better than the block does.
    if (lines_.outOfMemory() || result.outcome == ConversionOutcome::OutOfMemory) {
        result = {ConversionOutcome::OutOfMemory, {}, lines_.lineNumber() + (lines_.outOfMemory() ? 1 : 0)};
    } else if (lines_.readFailed()) {
        result = {ConversionOutcome::ReadFailed, {}, lines_.lineNumber()};
    } else if (records_.failed()) {
        result = {ConversionOutcome::WriteFailed, {}, lines_.lineNumber()};
    }
    lines_.noteLosses(result.losses);
    if (list_ && result.losses.ctrlZLine > 0) {
        list_->listRecord(static_cast<int>(WarningKind::CtrlZ), result.losses.ctrlZLine, {}, false, 0, 0);
    }
    result.losses.openerLines = protel.openerLines();
    const bool blockBegun = secondLayout ? protel2.blockBegun() : protel.blockBegun();
    if (!blockBegun && result.outcome == ConversionOutcome::Converted) {
        result.noBlock = noBlockCause(lines_.inputStart(), lines_.lineNumber(), result.losses);
        result.linesRead = lines_.lineNumber();
    }
    return result;
}

}  // namespace tresk
