// Console text stream over the console device.
#include "console_channel.h"

#include <cinttypes>

#include "platform.h"

namespace tresk {

namespace {

// Large enough for every message of a run, so that the console gets it all at once when
// the process ends. It outlives main, because the C runtime flushes it on exit.
char deviceBuffer[4096];

}  // namespace

ConsoleChannel ConsoleChannel::openDevice() {
    std::FILE* device = openConsoleDevice();
    // Without a console (cron, CI, an IDE, ssh without a terminal) the same text goes to
    // standard error, so that a log keeps it.
    if (!device) device = standardError();
    std::setvbuf(device, deviceBuffer, _IOFBF, sizeof deviceBuffer);
    return ConsoleChannel(device);
}

void ConsoleChannel::text(std::string_view text) {
    if (text.empty()) return;
    if (stream_) std::fwrite(text.data(), 1, text.size(), stream_);
    atLineStart_ = text.back() == '\n';
}

void ConsoleChannel::foreignText(std::string_view text) {
    static const char kHexDigits[] = "0123456789ABCDEF";
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte >= 0x20 && byte != 0x7f) || byte == '\t') continue;
        this->text(text.substr(start, i - start));
        const char escaped[] = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xf]};
        this->text({escaped, sizeof escaped});
        start = i + 1;
    }
    this->text(text.substr(start));
}

void ConsoleChannel::line(std::string_view text) {
    this->text(text);
    this->text("\r\n");
}

void ConsoleChannel::number(std::int64_t value) {
    if (stream_) std::fprintf(stream_, "%" PRId64, value);
    atLineStart_ = false;
}

void ConsoleChannel::flush() {
    if (stream_) std::fflush(stream_);
}

bool waitsBeforeClosing(unsigned long consoleProcesses) { return consoleProcesses == 1; }

void promptBeforeClosing(ConsoleChannel& console) {
    if (!console.atLineStart()) console.line();
    console.line("Press Enter to close this window.");
    console.flush();
}

}  // namespace tresk
