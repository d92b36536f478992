// File byte source and sink.
#include "file_streams.h"

#include <system_error>

#include "platform.h"

namespace tresk {

// The reader and writer hand over large blocks already, so the C runtime's own
// buffer would only add a copy.
FileSource::FileSource(std::FILE* file) : file_(file) { std::setvbuf(file_, nullptr, _IONBF, 0); }

std::ptrdiff_t FileSource::read(char* into, std::size_t room) {
    std::size_t count = std::fread(into, 1, room, file_);
    if (count == 0 && std::ferror(file_)) {
        error_ = lastFileError();
        return -1;
    }
    return static_cast<std::ptrdiff_t>(count);
}

FileSink::FileSink(std::FILE* file, bool thisThreadOnly) : file_(file), writeHere_(thisThreadOnly) {
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

// A stream may count a refused write as written (glibc's own streams over a write function
// do), but it marks the error. Called from the thread or with it idle, so error_ is its alone.
bool FileSink::writeAll(const char* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file_) != size || std::ferror(file_)) {
        error_ = lastFileError();
        return false;
    }
    if (storeAsWritten_) {
        startStoring(file_, written_, size);
        written_ += size;
        if (written_ >= nextFlush_) {
            nextFlush_ = written_ + kFlushEvery;
            flushAhead();
        }
    }
    return true;
}

// Asks the flusher for a flush of what is written now, starting it the first time.
void FileSink::flushAhead() {
    if (!flusher_.joinable()) {
        try {
            flusher_ = std::thread(&FileSink::flushWhenAsked, this);
        } catch (const std::system_error&) {
            return;  // the system has no thread to spare: the close flushes it all
        }
    }
    std::lock_guard<std::mutex> lock(flushMutex_);
    flushAsked_ = true;
    flushChanged_.notify_all();
}

// The flusher: flushes once each time it is asked, asks that came during a flush making one
// more after it; after a flush that failed it makes none, as that error is the output's.
void FileSink::flushWhenAsked() {
    std::unique_lock<std::mutex> lock(flushMutex_);
    for (;;) {
        flushChanged_.wait(lock, [this] { return flushAsked_ || flushDone_; });
        if (!flushAsked_) return;
        flushAsked_ = false;
        lock.unlock();
        int error = 0;
        const bool flushed = flushError_ != 0 || flushWritten(file_, error);
        lock.lock();
        if (!flushed) flushError_ = error;
    }
}

FileSink::~FileSink() { finish(); }

bool FileSink::write(const char* data, std::size_t size) {
    if (!writer_.joinable() && !failed_ && firstWritten_ && !writeHere_) {
        try {
            writer_ = std::thread(&FileSink::writeBlocks, this);
        } catch (const std::system_error&) {
            writeHere_ = true;  // the system has no thread to spare
        }
    }
    if (!writer_.joinable()) {
        firstWritten_ = true;
        if (!failed_) failed_ = !writeAll(data, size);
        return !failed_;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The block before is written first, and its buffer is free again once this returns.
    changed_.wait(lock, [this] { return block_ == nullptr; });
    if (failed_) return false;
    block_ = data;
    blockSize_ = size;
    changed_.notify_all();
    return true;
}

bool FileSink::finish() {
    if (writer_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
            changed_.notify_all();
        }
        writer_.join();
    }
    if (flusher_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(flushMutex_);
            flushDone_ = true;
            flushChanged_.notify_all();
        }
        flusher_.join();
    }
    if (flushError_ != 0 && !failed_) {
        failed_ = true;
        error_ = flushError_;
    }
    writeHere_ = true;
    return !failed_;
}

// The thread: writes each block handed to it, up to the last; after a failed write it only
// hands the blocks back.
void FileSink::writeBlocks() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return block_ != nullptr || finished_; });
        if (block_ == nullptr) return;
        const char* data = block_;
        const std::size_t size = blockSize_;
        const bool failedBefore = failed_;
        lock.unlock();
        const bool failsNow = !failedBefore && !writeAll(data, size);
        lock.lock();
        if (failsNow) failed_ = true;
        block_ = nullptr;
        changed_.notify_all();
    }
}

}  // namespace tresk
