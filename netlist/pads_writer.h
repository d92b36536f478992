// Writes a PADS ASCII netlist, one record at a time, in the order it is called:
//
//   !PADS-POWERPCB-V2005.0-MILS-250L-CP936! NETLIST FILE FROM PADS LOGIC V2005.0
//   *REMARK* board.net
//
//   *PART*       ITEMS
//   U1<TAB>74LS00@DIP14
//
//   *SIGNAL* VCC
//   U1.14 R1.1
//
//   *END*     OF ASCII OUTPUT FILE
//
// Every line ends in CR LF, and every node is followed by a space.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "byte_buffer.h"
#include "component_record.h"

namespace tresk {

// Where the writer's bytes go: a file in the program, a string in tests.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all `size` bytes; false when they could not all be written.
    virtual bool write(const char* data, std::size_t size) = 0;
};

// Collects everything written to it, for tests and in-memory conversion.
class StringSink : public ByteSink {
public:
    bool write(const char* data, std::size_t size) override;
    std::string bytes;
};

class AsciiNetlistWriter {
public:
    static constexpr std::size_t kDefaultBufferSize = std::size_t{1} << 20;

    // Output is collected in a buffer of `bufferSize` bytes and handed to `sink` when full;
    // a single record longer than that grows the buffer.
    explicit AsciiNetlistWriter(ByteSink& sink, std::size_t bufferSize = kDefaultBufferSize);

    // Identification line, remark line with the input path as typed, part-section title.
    void writeHeader(std::string_view inputPath);
    // One part line: designator, TAB, comment, and "@" footprint unless it is empty.
    // After any signal it first opens a new part section, so that no part lands in a net.
    void writePart(const ComponentRecord& part);
    // A signal title; the line end before it closes the previous node line.
    void beginSignal(std::string_view netName);
    // One node, written designator "." pin and a space; every fifth node ends the line.
    void writeNode(std::string_view designator, std::string_view pin);
    // The end marker, on a line of its own after an empty line or the last node line.
    void writeEnd();

    // Hands everything still buffered to the sink; false once any write has failed.
    bool flush();
    // True once the sink has refused a write; later output is dropped.
    bool failed() const { return failed_; }

private:
    char* reserve(std::size_t size);
    void makeRoom(std::size_t size);
    void commit(const char* end);
    void put(std::initializer_list<std::string_view> pieces);

    ByteSink& sink_;
    ByteBuffer buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
    bool inPartSection_ = true;
    static constexpr int kNodesPerLine = 5;
    int nodesLeftOnLine_ = kNodesPerLine;  // nodes still to come before the node line ends
};

}  // namespace tresk
