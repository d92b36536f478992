// The console text stream: banner, usage text, totals and failure reports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace tresk {

class ConsoleChannel {
public:
    // The console device itself, so that redirecting standard output captures nothing.
    // When it cannot be opened, standard error.
    static ConsoleChannel openDevice();

    // A channel over a stream the caller owns (tests); null drops every message.
    explicit ConsoleChannel(std::FILE* stream) : stream_(stream) {}

    void text(std::string_view text);
    // Text from the input or from a path, which must not steer the terminal: each control
    // byte (0x00-0x1F but TAB, and 0x7F) is shown as \xHH.
    void foreignText(std::string_view text);
    // `text` and a CR LF line end, as in the output file.
    void line(std::string_view text = {});
    void number(std::int64_t value);

    // True when nothing was written yet, or the last text ended its line.
    bool atLineStart() const { return atLineStart_; }
    // Hands everything written so far to the console now.
    void flush();

private:
    std::FILE* stream_;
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
