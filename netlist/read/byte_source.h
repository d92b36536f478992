// Where the reader's bytes come from.
#pragma once

#include <cstddef>
#include <string_view>

namespace tresk {

// Where the reader's bytes come from: a file in the program, a string in tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `room` bytes into `into`: the count, 0 at end of input, or -1 on a read error.
    virtual std::ptrdiff_t read(char* into, std::size_t room) = 0;
};

// Serves the bytes of a string, for tests and in-memory conversion.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : rest_(bytes) {}
    std::ptrdiff_t read(char* into, std::size_t room) override;

private:
    std::string_view rest_;
};

}  // namespace tresk
