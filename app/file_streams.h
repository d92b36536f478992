// Byte source and sink over C files opened in binary mode, read and written in whole blocks.
// Each keeps the system's error of the call that failed, for the message that tells it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

#include "netlist/read/byte_source.h"
#include "netlist/write/pads_writer.h"

namespace tresk {

class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE* file);
    std::ptrdiff_t read(char* into, std::size_t room) override;
    // The error of the read that failed (lastFileError), or 0.
    int error() const { return error_; }

private:
    std::FILE* file_;
    int error_ = 0;
};

// Writes each block from a thread of its own while the conversion goes on with the next, so
// that the time the system takes to store the output is spent beside the conversion's, not
// after it. The first block is written at once: a conversion whose output fits in one block
// starts no thread. Where no thread can be started, every block is written at once.
class FileSink : public ByteSink {
public:
    // With `thisThreadOnly`, every block is written at once, by the caller: a file written in
    // place, which a signal handler writes back, must have no other thread writing it meanwhile.
    explicit FileSink(std::FILE* file, bool thisThreadOnly = false);
    ~FileSink() override;
    // For a new file that its close flushes to the disk: each block, once written, is sent on
    // to the disk without waiting for it (startStoring), and once kFlushEvery bytes more are
    // written, a thread of its own, the flusher, flushes what was written so far
    // (flushWritten). The disk's own flush of the blocks stored meanwhile then goes on beside
    // the conversion, and the flush at the close waits for little. A flush that fails fails
    // the output, as a write does: its error is told once only, by that flush.
    void storeAsWritten() { storeAsWritten_ = true; }
    bool write(const char* data, std::size_t size) override;
    bool finish() override;
    // The error of the write that failed (lastFileError), or 0; once finish has returned.
    int error() const { return error_; }

private:
    bool writeAll(const char* data, std::size_t size);
    void writeBlocks();
    void flushAhead();
    void flushWhenAsked();

    static constexpr std::uint64_t kFlushEvery = std::uint64_t{1} << 20;

    std::FILE* file_;
    bool storeAsWritten_ = false;
    // Bytes written to a file stored as written, and those at which a flush is next asked
    // for; kept by whichever thread writes, as is the flusher's thread, which only it starts.
    std::uint64_t written_ = 0;
    std::uint64_t nextFlush_ = kFlushEvery;
    std::thread flusher_;
    std::mutex flushMutex_;  // guards what follows, while the flusher runs
    std::condition_variable flushChanged_;
    bool flushAsked_ = false;
    bool flushDone_ = false;
    int flushError_ = 0;
    bool firstWritten_ = false;
    bool writeHere_ = false;  // once no thread could be started, or after finish
    std::thread writer_;
    std::mutex mutex_;  // guards what follows
    std::condition_variable changed_;
    const char* block_ = nullptr;  // the block the thread is to write, or none
    std::size_t blockSize_ = 0;
    bool finished_ = false;  // no block comes after the one in hand
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace tresk
