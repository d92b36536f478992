// A growable block of bytes for the reader's and the writer's buffers.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

namespace tresk {

// Unlike std::vector<char> it leaves new bytes uninitialised: a buffer is only ever read
// where it was written, and clearing a megabyte would cost as much as converting one.
class ByteBuffer {
public:
    explicit ByteBuffer(std::size_t size) : bytes_(new char[size]), size_(size) {}

    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }

    // Grows to `size` bytes, keeping the first `keep` of them.
    void grow(std::size_t size, std::size_t keep) {
        std::unique_ptr<char[]> bigger(new char[size]);
        if (keep > 0) std::memcpy(bigger.get(), bytes_.get(), keep);
        bytes_ = std::move(bigger);
        size_ = size;
    }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

}  // namespace tresk
