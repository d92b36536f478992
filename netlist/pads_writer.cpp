// PADS ASCII netlist writer.
#include "pads_writer.h"

#include <cstring>

namespace tresk {

namespace {

constexpr int kNodesPerLine = 5;

// PADS tools read these files as DOS text.
constexpr std::string_view kLineEnd = "\r\n";

constexpr std::string_view kIdentification =
    "!PADS-POWERPCB-V2005.0-MILS-250L-CP936! NETLIST FILE FROM PADS LOGIC V2005.0";
constexpr std::string_view kRemark = "*REMARK* ";
constexpr std::string_view kPartTitle = "*PART*       ITEMS";
constexpr std::string_view kSignalTitle = "*SIGNAL* ";
constexpr std::string_view kEndMarker = "*END*     OF ASCII OUTPUT FILE";

}  // namespace

bool StringSink::write(const char* data, std::size_t size) {
    bytes.append(data, size);
    return true;
}

AsciiNetlistWriter::AsciiNetlistWriter(ByteSink& sink, std::size_t bufferSize)
    : sink_(sink), buffer_(bufferSize == 0 ? 1 : bufferSize) {}

void AsciiNetlistWriter::writeHeader(std::string_view inputPath) {
    put(kIdentification);
    putLineEnd();
    put(kRemark);
    put(inputPath);
    putLineEnd();
    putLineEnd();
    put(kPartTitle);
    putLineEnd();
}

void AsciiNetlistWriter::writePart(const ComponentRecord& part) {
    if (!inPartSection_) {
        // A part after a signal would otherwise continue its node line; a fresh
        // section title makes a PADS reader take it as a part again.
        putLineEnd();
        put(kPartTitle);
        putLineEnd();
        inPartSection_ = true;
    }
    put(part.designator);
    put("\t");
    put(part.comment);
    if (!part.footprint.empty()) {
        put("@");
        put(part.footprint);
    }
    putLineEnd();
}

void AsciiNetlistWriter::beginSignal(std::string_view netName) {
    putLineEnd();
    put(kSignalTitle);
    put(netName);
    putLineEnd();
    inPartSection_ = false;
    nodesInSignal_ = 0;
}

void AsciiNetlistWriter::writeNode(std::string_view designator, std::string_view pin) {
    put(designator);
    put(".");
    put(pin);
    put(" ");
    if (++nodesInSignal_ % kNodesPerLine == 0) putLineEnd();
}

void AsciiNetlistWriter::writeEnd() {
    putLineEnd();
    put(kEndMarker);
    putLineEnd();
}

bool AsciiNetlistWriter::flush() {
    if (!failed_ && used_ > 0 && !sink_.write(buffer_.data(), used_)) failed_ = true;
    used_ = 0;
    return !failed_;
}

void AsciiNetlistWriter::put(std::string_view bytes) {
    if (bytes.empty()) return;  // an empty view may have no data pointer at all
    if (bytes.size() > buffer_.size() - used_) {
        if (!flush()) return;
        if (bytes.size() > buffer_.size()) {
            // A field longer than the whole buffer goes straight through.
            if (!sink_.write(bytes.data(), bytes.size())) failed_ = true;
            return;
        }
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void AsciiNetlistWriter::putLineEnd() { put(kLineEnd); }

}  // namespace tresk
