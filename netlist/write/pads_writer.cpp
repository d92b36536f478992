// PADS ASCII netlist writer.
#include "netlist/write/pads_writer.h"

#include <cstring>
#include <utility>

namespace tresk {

namespace {

// Copies `bytes` to `out` and returns the end of the copy. Fields and nodes are mostly a
// few bytes long, too short to be worth a call to memcpy; two overlapping fixed-size
// copies cover them.
inline char* append(char* out, std::string_view bytes) {
    const char* in = bytes.data();
    const std::size_t size = bytes.size();
    if (size >= 8 && size <= 16) {
        std::memcpy(out, in, 8);
        std::memcpy(out + size - 8, in + size - 8, 8);
    } else if (size >= 4 && size < 8) {
        std::memcpy(out, in, 4);
        std::memcpy(out + size - 4, in + size - 4, 4);
    } else if (size > 0 && size < 4) {
        out[0] = in[0];
        out[size / 2] = in[size / 2];
        out[size - 1] = in[size - 1];
    } else if (size > 16) {
        std::memcpy(out, in, size);
    }
    return out + size;
}

constexpr std::string_view kIdentification =
    "!PADS-POWERPCB-V2005.0-MILS-250L-CP936! NETLIST FILE FROM PADS LOGIC V2005.0";
constexpr std::string_view kRemark = "*REMARK* ";
constexpr std::string_view kEndMarker = "*END*     OF ASCII OUTPUT FILE";

}  // namespace

bool StringSink::write(const char* data, std::size_t size) {
    bytes.append(data, size);
    return true;
}

std::size_t AsciiNetlistWriter::bufferSizeFor(std::uint64_t inputBytes) {
    if (inputBytes == 0) return kDefaultBufferSize;
    std::size_t size = std::size_t{1} << 16;
    while (size < kDefaultBufferSize && 16 * std::uint64_t{size} < inputBytes) size *= 2;
    return size;
}

AsciiNetlistWriter::AsciiNetlistWriter(ByteSink& sink, std::size_t bufferSize)
    : sink_(sink), buffer_(bufferSize == 0 ? 1 : bufferSize), spare_(buffer_.size()) {}

// Every record goes into the buffer whole: one check for room, then plain copies through
// a local pointer. A record larger than the buffer grows it.
inline char* AsciiNetlistWriter::reserve(std::size_t size) {
    if (size > buffer_.size() - used_) makeRoom(size);
    return buffer_.data() + used_;
}

void AsciiNetlistWriter::makeRoom(std::size_t size) {
    handOver();
    if (size > buffer_.size()) buffer_.grow(size, 0);
}

// The full buffer goes to the sink, and the other one is filled next.
void AsciiNetlistWriter::handOver() {
    if (!failed_ && used_ > 0) {
        if (!sink_.write(buffer_.data(), used_)) failed_ = true;
        std::swap(buffer_, spare_);
    }
    used_ = 0;
}

inline void AsciiNetlistWriter::commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

inline void AsciiNetlistWriter::put(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    char* out = reserve(size);
    for (std::string_view piece : pieces) out = append(out, piece);
    commit(out);
}

void AsciiNetlistWriter::writeHeader(std::string_view inputPath) {
    put({kIdentification, kLineEnd, kRemark, inputPath, kLineEnd, kLineEnd, kPartTitle, kLineEnd});
}

void AsciiNetlistWriter::writePart(const ComponentRecord& part) {
    if (!inPartSection_) {
        // A part after a signal would otherwise continue its node line; a fresh
        // section title makes a PADS reader take it as a part again.
        put({kLineEnd, kPartTitle, kLineEnd});
        inPartSection_ = true;
    }
    char* out = reserve(part.designator.size() + part.comment.size() + part.footprint.size() + 2 + kLineEnd.size());
    out = append(out, part.designator);
    *out++ = '\t';
    out = append(out, part.comment);
    if (!part.footprint.empty()) {
        *out++ = '@';
        out = append(out, part.footprint);
    }
    commit(append(out, kLineEnd));
}

void AsciiNetlistWriter::beginSignal(std::string_view netName) {
    if (inPartSection_) {
        put({kLineEnd, kNetTitle, kLineEnd, kSignalTitle, netName, kLineEnd});
    } else {
        put({kLineEnd, kSignalTitle, netName, kLineEnd});
    }
    inPartSection_ = false;
    nodesLeftOnLine_ = kNodesPerLine;
}

void AsciiNetlistWriter::writeNode(std::string_view designator, std::string_view pin) {
    char* out = reserve(designator.size() + pin.size() + 2 + kLineEnd.size());
    out = append(out, designator);
    *out++ = '.';
    out = append(out, pin);
    *out++ = ' ';
    if (--nodesLeftOnLine_ == 0) {
        out = append(out, kLineEnd);
        nodesLeftOnLine_ = kNodesPerLine;
    }
    commit(out);
}

AsciiNetlistWriter::Stretch AsciiNetlistWriter::beginStretch(std::size_t inputBytes) {
    // The fixed copies may write past the end of what they copy: a text's room, or a node run.
    const std::size_t room = kLongestGrowth * (inputBytes + kStretchOvershoot) + Stretch::kNodeRun;
    return Stretch(reserve(room), nodesLeftOnLine_, inPartSection_);
}

void AsciiNetlistWriter::endStretch(const Stretch& stretch) {
    commit(stretch.out_);
    nodesLeftOnLine_ = stretch.nodesLeftOnLine_;
    inPartSection_ = stretch.inPartSection_;
}

void AsciiNetlistWriter::writeEnd() { put({kLineEnd, kEndMarker, kLineEnd}); }

bool AsciiNetlistWriter::flush() {
    handOver();
    if (!sink_.finish()) failed_ = true;
    return !failed_;
}

}  // namespace tresk
