// The console text stream: banner, usage text, totals and failure reports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace tresk {

class ConsoleChannel {
public:
    // The console device itself, so that redirecting standard output captures nothing.
    // When it cannot be opened, every message is dropped.
    static ConsoleChannel openDevice();

    // A channel over a stream the caller owns (tests); null drops every message.
    explicit ConsoleChannel(std::FILE* stream) : stream_(stream) {}

    void text(std::string_view text);
    // `text` and a CR LF line end, as in the output file.
    void line(std::string_view text = {});
    void number(std::int64_t value);

private:
    std::FILE* stream_;
};

}  // namespace tresk
