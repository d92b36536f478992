// File byte source and sink.
#include "file_streams.h"

namespace tresk {

// The reader and writer hand over large blocks already, so the C runtime's own
// buffer would only add a copy.
FileSource::FileSource(std::FILE* file) : file_(file) { std::setvbuf(file_, nullptr, _IONBF, 0); }

std::ptrdiff_t FileSource::read(char* into, std::size_t room) {
    std::size_t count = std::fread(into, 1, room, file_);
    if (count == 0 && std::ferror(file_)) return -1;
    return static_cast<std::ptrdiff_t>(count);
}

FileSink::FileSink(std::FILE* file) : file_(file) { std::setvbuf(file_, nullptr, _IONBF, 0); }

bool FileSink::write(const char* data, std::size_t size) { return std::fwrite(data, 1, size, file_) == size; }

}  // namespace tresk
