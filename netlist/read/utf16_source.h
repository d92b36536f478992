// UTF-16 text read as the UTF-8 it holds, below the line reader; any other input as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "netlist/base/warning_kind.h"
#include "netlist/read/byte_source.h"

namespace tresk {

// Serves the bytes of `source`, decoding them from UTF-16 to UTF-8 when the input is UTF-16
// text: when it begins with a byte-order mark, FF FE (little-endian) or FE FF (big-endian),
// which is dropped; or, without one, when its first line reads as UTF-16 text in one byte
// order: the first line up to and with its LF code unit ends within the first kDetectBytes
// bytes, is at least two code units long, and every code unit of it has a high byte of 0 and a
// low byte that is not 0 (text up to U+00FF, without NUL). Anything else is served untouched, read straight into the
// reader's buffer. Decoding goes block by block, so that memory stays at a block. A code unit that cannot be decoded (a
// surrogate without its partner, an odd last byte) becomes U+FFFD and is counted.
class Utf16Decoder : public ByteSource {
public:
    static constexpr std::size_t kDefaultBlockSize = std::size_t{1} << 18;
    static constexpr std::size_t kDetectBytes = 4096;

    enum class Form { Undecided, Bytes, LittleEndian, BigEndian };

    explicit Utf16Decoder(ByteSource& source, std::size_t blockSize = kDefaultBlockSize);
    std::ptrdiff_t read(char* into, std::size_t room) override;

    // How the input is read, once the first read has decided it.
    Form form() const { return form_; }
    // The characters that could not be decoded, and the line of the first, counted from 1 in
    // the decoded text: those before a Ctrl-Z, which ends the input for the line reader, in
    // what was read so far.
    std::int64_t undecodable() const { return undecodable_; }
    std::int64_t firstUndecodableLine() const { return firstUndecodableLine_; }
    // Lists each undecodable character in `list` as `kind`, with its line, as it is decoded.
    void listRecords(RecordList* list, int kind) {
        list_ = list;
        listKind_ = kind;
    }

private:
    // Where the decoded bytes of one read were last looked at for LFs and Ctrl-Z.
    struct Scan {
        const char* linesFrom;
        const char* ctrlZFrom;
    };

    std::ptrdiff_t readFirst(char* into, std::size_t room);
    std::ptrdiff_t serveHeld(char* into, std::size_t room);
    std::ptrdiff_t decode(char* into, std::size_t room);
    char* decodeHeld(char* out, char* end, Scan& scan, bool& roomShort);
    void refill();
    void noteUndecodable(const char* at, Scan& scan);
    void noteScanned(const char* to, Scan& scan);

    ByteSource& source_;
    std::size_t blockSize_;
    Form form_ = Form::Undecided;
    std::unique_ptr<unsigned char[]> held_;  // bytes read and not yet served or decoded
    std::size_t heldSize_ = 0;               // its capacity
    std::size_t heldBegin_ = 0, heldEnd_ = 0;
    bool sourceEnded_ = false;
    bool sourceFailed_ = false;
    // The UTF-8 of a character that did not fit in the room of a read, served first by the next.
    unsigned char pending_[4] = {};
    std::size_t pendingBegin_ = 0, pendingEnd_ = 0;
    std::int64_t linesBefore_ = 0;  // LFs decoded before the first undecodable character
    bool ctrlZSeen_ = false;
    std::int64_t undecodable_ = 0;
    std::int64_t firstUndecodableLine_ = 0;
    RecordList* list_ = nullptr;
    int listKind_ = 0;
};

}  // namespace tresk
