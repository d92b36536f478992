// The UTF-16 decoder below the line reader.
#include "netlist/read/utf16_source.h"

#include <algorithm>
#include <cstring>

namespace tresk {

namespace {

using Form = Utf16Decoder::Form;

constexpr std::size_t kMarkBytes = 2;
constexpr unsigned char kReplacement[] = {0xef, 0xbf, 0xbd};  // U+FFFD

unsigned unitAt(const unsigned char* at, bool bigEndian) {
    return bigEndian ? unsigned{at[0]} << 8 | at[1] : unsigned{at[1]} << 8 | at[0];
}

bool beginsWithMark(const unsigned char* bytes, std::size_t size) {
    return size >= kMarkBytes && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
}

// Whether the first line of `bytes` is UTF-16 in the given byte order by the rule (code units
// from 1 to 0xFF, at least two with the LF), or More when the bytes end before that is known.
enum class Verdict { Yes, No, More };

Verdict firstLineIsUtf16(const unsigned char* bytes, std::size_t size, bool bigEndian) {
    for (std::size_t at = 0; at + 1 < size; at += 2) {
        const unsigned unit = unitAt(bytes + at, bigEndian);
        if (unit > 0xff || unit == 0) return Verdict::No;
        // A line of its LF alone is too short to tell.
        if (unit == '\n') return at > 0 ? Verdict::Yes : Verdict::No;
    }
    return Verdict::More;
}

// How the input that begins with `bytes` is read; Undecided while more bytes could change it.
// `complete` says that the input holds no more than these.
Form formOf(const unsigned char* bytes, std::size_t size, bool complete) {
    if (beginsWithMark(bytes, size)) return bytes[0] == 0xff ? Form::LittleEndian : Form::BigEndian;
    size = std::min(size, Utf16Decoder::kDetectBytes);
    const Verdict little = firstLineIsUtf16(bytes, size, false);
    const Verdict big = firstLineIsUtf16(bytes, size, true);
    if (little == Verdict::Yes) return Form::LittleEndian;
    if (big == Verdict::Yes) return Form::BigEndian;
    const bool more = little == Verdict::More || big == Verdict::More;
    return more && !complete && size < Utf16Decoder::kDetectBytes ? Form::Undecided : Form::Bytes;
}

// One character decoded from the units at `in`.
struct Character {
    std::size_t used = 0;  // the input bytes it took; 0 when more input is needed to know it
    unsigned char bytes[4] = {};
    std::size_t size = 0;
    bool undecodable = false;
};

Character decodeCharacter(const unsigned char* in, const unsigned char* inEnd, bool bigEndian, bool final) {
    Character c;
    auto replace = [&c](std::size_t used) {
        c.used = used;
        std::memcpy(c.bytes, kReplacement, sizeof kReplacement);
        c.size = sizeof kReplacement;
        c.undecodable = true;
        return c;
    };
    const auto left = static_cast<std::size_t>(inEnd - in);
    if (left < 2) return final && left == 1 ? replace(1) : c;
    unsigned code = unitAt(in, bigEndian);
    c.used = 2;
    if (code >= 0xd800 && code < 0xdc00) {
        // A high surrogate, whose low one follows it.
        if (left < 4) {
            if (!final) return Character{};
            return replace(2);
        }
        const unsigned low = unitAt(in + 2, bigEndian);
        if (low < 0xdc00 || low >= 0xe000) return replace(2);
        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
        c.used = 4;
    } else if (code >= 0xdc00 && code < 0xe000) {
        return replace(2);
    }
    if (code < 0x80) {
        c.bytes[0] = static_cast<unsigned char>(code);
        c.size = 1;
    } else if (code < 0x800) {
        c.bytes[0] = static_cast<unsigned char>(0xc0 | code >> 6);
        c.bytes[1] = static_cast<unsigned char>(0x80 | (code & 0x3f));
        c.size = 2;
    } else if (code < 0x10000) {
        c.bytes[0] = static_cast<unsigned char>(0xe0 | code >> 12);
        c.bytes[1] = static_cast<unsigned char>(0x80 | (code >> 6 & 0x3f));
        c.bytes[2] = static_cast<unsigned char>(0x80 | (code & 0x3f));
        c.size = 3;
    } else {
        c.bytes[0] = static_cast<unsigned char>(0xf0 | code >> 18);
        c.bytes[1] = static_cast<unsigned char>(0x80 | (code >> 12 & 0x3f));
        c.bytes[2] = static_cast<unsigned char>(0x80 | (code >> 6 & 0x3f));
        c.bytes[3] = static_cast<unsigned char>(0x80 | (code & 0x3f));
        c.size = 4;
    }
    return c;
}

constexpr bool kHostLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Eight ASCII units at `in` as their eight bytes at `out`, when all eight are ASCII: the
// units are taken as two 64-bit words and their low bytes gathered by shifts.
bool copyEightAscii(const unsigned char* in, char* out, bool bigEndian) {
    std::uint64_t words[2];
    std::memcpy(words, in, sizeof words);
    // On a little-endian host a little-endian unit's high byte is the upper byte of its lane.
    const std::uint64_t notAscii = bigEndian ? 0x80ff80ff80ff80ffu : 0xff80ff80ff80ff80u;
    if (((words[0] | words[1]) & notAscii) != 0) return false;
    std::uint64_t gathered = 0;
    for (int i = 0; i < 2; ++i) {
        std::uint64_t word = bigEndian ? words[i] >> 8 : words[i];
        word = (word | word >> 8) & 0x0000ffff0000ffffu;
        word = (word | word >> 16) & 0x00000000ffffffffu;
        gathered |= word << (32 * i);
    }
    std::memcpy(out, &gathered, sizeof gathered);
    return true;
}

// Decodes the units from `in` into `out` while both last: ASCII eight units at a time where
// it can. Stops after an undecodable character, so that it is noted where it lies, at a
// character that needs more input than there is (unless `final`), or one the room cannot take.
struct Step {
    const unsigned char* in;
    char* out;
    bool undecodable;  // the last character written is U+FFFD for an undecodable one
    bool roomShort;    // the next character does not fit in the room left
};

Step decodeUnits(const unsigned char* in, const unsigned char* inEnd, char* out, char* outEnd, bool bigEndian,
                 bool final) {
    for (;;) {
        if constexpr (kHostLittleEndian) {
            while (inEnd - in >= 16 && outEnd - out >= 8 && copyEightAscii(in, out, bigEndian)) {
                in += 16;
                out += 8;
            }
        }
        if (in >= inEnd || out >= outEnd) return {in, out, false, false};
        if (inEnd - in >= 2) {
            const unsigned unit = unitAt(in, bigEndian);
            if (unit < 0x80) {
                *out++ = static_cast<char>(unit);
                in += 2;
                continue;
            }
        }
        const Character c = decodeCharacter(in, inEnd, bigEndian, final);
        if (c.used == 0) return {in, out, false, false};
        if (c.size > static_cast<std::size_t>(outEnd - out)) return {in, out, false, true};
        std::memcpy(out, c.bytes, c.size);
        in += c.used;
        out += c.size;
        if (c.undecodable) return {in, out, true, false};
    }
}

}  // namespace

Utf16Decoder::Utf16Decoder(ByteSource& source, std::size_t blockSize)
    : source_(source), blockSize_(blockSize == 0 ? 1 : blockSize) {}

std::ptrdiff_t Utf16Decoder::read(char* into, std::size_t room) {
    if (room == 0) return 0;
    switch (form_) {
        case Form::Undecided:
            return readFirst(into, room);
        case Form::Bytes:
            // Straight from the source, once the bytes held for deciding are served.
            if (heldBegin_ < heldEnd_ || sourceEnded_) return serveHeld(into, room);
            return source_.read(into, room);
        case Form::LittleEndian:
        case Form::BigEndian:
            break;
    }
    return decode(into, room);
}

// The first read goes into the reader's own buffer: most inputs are decided by their first
// bytes to be no UTF-16, and are then served with no copy.
std::ptrdiff_t Utf16Decoder::readFirst(char* into, std::size_t room) {
    const std::ptrdiff_t got = source_.read(into, room);
    if (got <= 0) {
        form_ = Form::Bytes;
        return got;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(into);
    const auto count = static_cast<std::size_t>(got);
    form_ = formOf(bytes, count, false);
    if (form_ == Form::Bytes) return got;

    // Held for decoding, or for reading on until the first line tells.
    heldSize_ = std::max({blockSize_ + 3, kDetectBytes, count});
    held_.reset(new unsigned char[heldSize_]);
    std::memcpy(held_.get(), bytes, count);
    heldEnd_ = count;
    while (form_ == Form::Undecided) {
        const std::size_t want = std::min(blockSize_, heldSize_ - heldEnd_);
        const std::ptrdiff_t more = source_.read(reinterpret_cast<char*>(held_.get() + heldEnd_), want);
        if (more <= 0) {
            sourceEnded_ = true;
            sourceFailed_ = more < 0;
        } else {
            heldEnd_ += static_cast<std::size_t>(more);
        }
        form_ = formOf(held_.get(), heldEnd_, sourceEnded_);
    }
    if (form_ != Form::Bytes && beginsWithMark(held_.get(), heldEnd_)) heldBegin_ = kMarkBytes;
    return read(into, room);
}

// The held bytes of an input that is no UTF-16, then its end.
std::ptrdiff_t Utf16Decoder::serveHeld(char* into, std::size_t room) {
    if (heldBegin_ == heldEnd_) return sourceFailed_ ? -1 : 0;
    const std::size_t count = std::min(room, heldEnd_ - heldBegin_);
    std::memcpy(into, held_.get() + heldBegin_, count);
    heldBegin_ += count;
    return static_cast<std::ptrdiff_t>(count);
}

std::ptrdiff_t Utf16Decoder::decode(char* into, std::size_t room) {
    char* out = into;
    char* const end = into + room;
    while (pendingBegin_ < pendingEnd_ && out < end) *out++ = static_cast<char>(pending_[pendingBegin_++]);
    Scan scan{into, into};
    bool readNow = false;
    for (;;) {
        bool roomShort = false;
        out = decodeHeld(out, end, scan, roomShort);
        if (out == end) break;
        if (roomShort) {
            // A room too small for the next character, when nothing else went into it: the
            // character waits in pending_ and goes in part by part.
            if (out == into) {
                const Character c = decodeCharacter(held_.get() + heldBegin_, held_.get() + heldEnd_,
                                                    form_ == Form::BigEndian, sourceEnded_);
                if (c.undecodable) noteUndecodable(out, scan);
                heldBegin_ += c.used;
                std::memcpy(pending_, c.bytes, c.size);
                pendingBegin_ = 0;
                pendingEnd_ = c.size;
                while (pendingBegin_ < pendingEnd_ && out < end) *out++ = static_cast<char>(pending_[pendingBegin_++]);
            }
            break;
        }
        // At most one read of the source a call, once something is decoded: the reader takes
        // what there is, as from a pipe.
        if (sourceEnded_ || (readNow && out > into)) break;
        refill();
        readNow = true;
    }
    noteScanned(out, scan);
    if (out == into) return sourceFailed_ ? -1 : 0;
    return out - into;
}

// Decodes the held bytes into [out, end), noting each undecodable character where it lies.
char* Utf16Decoder::decodeHeld(char* out, char* end, Scan& scan, bool& roomShort) {
    for (;;) {
        const Step step = decodeUnits(held_.get() + heldBegin_, held_.get() + heldEnd_, out, end,
                                      form_ == Form::BigEndian, sourceEnded_);
        heldBegin_ = static_cast<std::size_t>(step.in - held_.get());
        out = step.out;
        roomShort = step.roomShort;
        if (!step.undecodable) return out;
        noteUndecodable(out - sizeof kReplacement, scan);
    }
}

// Moves the few bytes of a character not yet whole to the front, and reads a block behind them.
void Utf16Decoder::refill() {
    const std::size_t rest = heldEnd_ - heldBegin_;
    std::memmove(held_.get(), held_.get() + heldBegin_, rest);
    heldBegin_ = 0;
    heldEnd_ = rest;
    const std::size_t want = std::min(blockSize_, heldSize_ - heldEnd_);
    const std::ptrdiff_t got = source_.read(reinterpret_cast<char*>(held_.get() + heldEnd_), want);
    if (got <= 0) {
        sourceEnded_ = true;
        sourceFailed_ = got < 0;
        return;
    }
    heldEnd_ += static_cast<std::size_t>(got);
}

// An undecodable character decoded to `at`: counted, unless a Ctrl-Z before it has ended the
// input; the first one with its line, from the LFs decoded before it.
void Utf16Decoder::noteUndecodable(const char* at, Scan& scan) {
    if (!ctrlZSeen_) {
        ctrlZSeen_ = std::memchr(scan.ctrlZFrom, '\x1a', static_cast<std::size_t>(at - scan.ctrlZFrom)) != nullptr;
        scan.ctrlZFrom = at;
    }
    if (ctrlZSeen_) return;
    if (undecodable_ == 0 || list_) {
        linesBefore_ += std::count(scan.linesFrom, at, '\n');
        scan.linesFrom = at;
    }
    if (undecodable_ == 0) firstUndecodableLine_ = linesBefore_ + 1;
    ++undecodable_;
    if (list_) list_->listRecord(listKind_, linesBefore_ + 1, {}, false, 0, 0);
}

// The decoded bytes of a read, up to `to`, looked at: LFs are counted until there is a first
// undecodable character to give the line of, and a Ctrl-Z is looked for until there is one.
void Utf16Decoder::noteScanned(const char* to, Scan& scan) {
    if (undecodable_ == 0 || list_) linesBefore_ += std::count(scan.linesFrom, to, '\n');
    if (!ctrlZSeen_) {
        ctrlZSeen_ = std::memchr(scan.ctrlZFrom, '\x1a', static_cast<std::size_t>(to - scan.ctrlZFrom)) != nullptr;
    }
}

}  // namespace tresk
