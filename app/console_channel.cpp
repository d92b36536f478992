// Console text stream over the console device.
#include "console_channel.h"

#include <cinttypes>

#include "netlist/base/utf8_text.h"
#include "platform.h"

namespace tresk {

namespace {

// Large enough for every message of a run, so that the console gets it all at once when
// the process ends. It outlives main, because the C runtime flushes it on exit.
char deviceBuffer[4096];

// The control characters U+0080-U+009F: some terminals act on them as on ESC sequences.
bool isC1Control(std::string_view character) {
    return character.size() == 2 && static_cast<unsigned char>(character[0]) == 0xc2 &&
           static_cast<unsigned char>(character[1]) < 0xa0;
}

}  // namespace

ConsoleChannel ConsoleChannel::openDevice() {
    std::FILE* device = openConsoleDevice();
    // Without a console (cron, CI, an IDE, ssh without a terminal) the same text goes to
    // standard error, so that a log keeps it.
    if (!device) device = standardError();
    const bool characters = takesCharacters(device);
    if (!characters) std::setvbuf(device, deviceBuffer, _IOFBF, sizeof deviceBuffer);
    return ConsoleChannel(device, characters);
}

ConsoleChannel::~ConsoleChannel() {
    if (characters_) flush();
}

void ConsoleChannel::write(std::string_view bytes) {
    if (!stream_ || bytes.empty()) return;
    if (!characters_) {
        std::fwrite(bytes.data(), 1, bytes.size(), stream_);
        return;
    }
    // Every piece written is whole characters, so the console is handed whole characters.
    if (gathered_.size() + bytes.size() > sizeof deviceBuffer) flush();
    if (bytes.size() > sizeof deviceBuffer) {
        writeCharacters(stream_, bytes);
    } else {
        gathered_.append(bytes);
    }
}

void ConsoleChannel::text(std::string_view text) {
    if (text.empty()) return;
    write(text);
    atLineStart_ = text.back() == '\n';
}

void ConsoleChannel::foreignText(std::string_view text) {
    static const char kHexDigits[] = "0123456789ABCDEF";
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t size = utf8CharacterSize(text.substr(i));
        const bool control = (byte < 0x20 && byte != '\t') || byte == 0x7f || isC1Control(text.substr(i, size));
        if (size != 0 && !control) {
            i += size;
            continue;
        }
        this->text(text.substr(start, i - start));
        // A control character is shown as its bytes, as a byte of no character is.
        for (const std::size_t end = i + (size == 0 ? 1 : size); i < end; ++i) {
            const auto shown = static_cast<unsigned char>(text[i]);
            const char escaped[] = {'\\', 'x', kHexDigits[shown >> 4], kHexDigits[shown & 0xf]};
            this->text({escaped, sizeof escaped});
        }
        start = i;
    }
    this->text(text.substr(start));
}

void ConsoleChannel::line(std::string_view text) {
    this->text(text);
    this->text("\r\n");
}

void ConsoleChannel::number(std::int64_t value) {
    char digits[24];
    const int size = std::snprintf(digits, sizeof digits, "%" PRId64, value);
    if (size > 0) write({digits, static_cast<std::size_t>(size)});
    atLineStart_ = false;
}

void ConsoleChannel::flush() {
    if (!stream_) return;
    if (!characters_) {
        std::fflush(stream_);
        return;
    }
    writeCharacters(stream_, gathered_);
    gathered_.clear();
}

bool waitsBeforeClosing(unsigned long consoleProcesses) { return consoleProcesses == 1; }

void promptBeforeClosing(ConsoleChannel& console) {
    if (!console.atLineStart()) console.line();
    console.line("Press Enter to close this window.");
    console.flush();
}

}  // namespace tresk
