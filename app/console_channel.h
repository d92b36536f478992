// The console text stream: banner, usage text, totals and failure reports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tresk {

// The console text is UTF-8. A terminal and a file or pipe get its bytes; a Windows console
// gets its characters, whatever the console's code page.
class ConsoleChannel {
public:
    // The console device itself, so that redirecting standard output captures nothing.
    // When it cannot be opened, standard error.
    static ConsoleChannel openDevice();

    // A channel over a stream the caller owns (tests); null drops every message.
    explicit ConsoleChannel(std::FILE* stream) : stream_(stream) {}
    ConsoleChannel(const ConsoleChannel&) = delete;
    ConsoleChannel& operator=(const ConsoleChannel&) = delete;
    // Hands what is gathered for a console written as characters to it.
    ~ConsoleChannel();

    // Text of tresk's own: UTF-8.
    void text(std::string_view text);
    // Text from the input or from a path, which must not steer the terminal and must reach it
    // as UTF-8: each byte that is no part of a UTF-8 character (utf8_text.h), each control
    // byte (0x00-0x1F but TAB, and 0x7F) and each control character U+0080-U+009F is shown
    // as \xHH, a byte at a time.
    void foreignText(std::string_view text);
    // `text` and a CR LF line end, as in the output file.
    void line(std::string_view text = {});
    void number(std::int64_t value);

    // True when nothing was written yet, or the last text ended its line.
    bool atLineStart() const { return atLineStart_; }
    // Hands everything written so far to the console now.
    void flush();

private:
    ConsoleChannel(std::FILE* stream, bool characters) : stream_(stream), characters_(characters) {}
    void write(std::string_view bytes);

    std::FILE* stream_;
    // A Windows console is written as characters: the text waits here, whole characters,
    // until it is flushed, as a stream's buffer would hold its bytes.
    bool characters_ = false;
    std::string gathered_;
    bool atLineStart_ = true;
};

// Where the console was made for tresk alone (a netlist dropped on tresk.exe, or tresk.exe
// opened from Explorer), its window closes when tresk ends: so tresk waits for Enter first.
// `consoleProcesses` is the number of processes attached to the console, tresk included; a
// command prompt, a shell or a batch file attached to it too makes it more than 1.
bool waitsBeforeClosing(unsigned long consoleProcesses);

// The closing prompt, on a line of its own after the last message.
void promptBeforeClosing(ConsoleChannel& console);

}  // namespace tresk
