// Byte source and sink over C files opened in binary mode, read and written in whole blocks.
#pragma once

#include <cstdio>

#include "netlist/pads_writer.h"
#include "netlist/protel_reader.h"

namespace tresk {

class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE* file);
    std::ptrdiff_t read(char* into, std::size_t room) override;

private:
    std::FILE* file_;
};

class FileSink : public ByteSink {
public:
    explicit FileSink(std::FILE* file);
    bool write(const char* data, std::size_t size) override;

private:
    std::FILE* file_;
};

}  // namespace tresk
