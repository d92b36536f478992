// The file sink, which writes from a thread of its own: the blocks reach the file whole and
// in order while the writer refills the one it gave before, and a failed write or flush is
// told, with the system's error of the call that failed.
#include "app/file_streams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "netlist/read/netlist_reader.h"
#include "tests/scratch_file.h"

namespace tresk {
namespace {

// What handOver gave the sink: the bytes of the blocks it took, the number of the first
// write it refused (-1 for none), and what finish said.
struct Handed {
    std::string bytes;
    int refused = -1;
    bool finished = false;
};

// Hands `blocks` blocks to `sink` from two buffers in turn, as the writer does, each buffer
// refilled with new bytes as soon as the write after the one that took it has returned, and
// finishes the sink while the buffers are still there.
Handed handOver(FileSink& sink, int blocks) {
    std::string buffers[2] = {std::string(70000, '\0'), std::string(70000, '\0')};
    Handed handed;
    for (int i = 0; i < blocks; ++i) {
        std::string& buffer = buffers[i % 2];
        const std::size_t size = buffer.size() - static_cast<std::size_t>(i) * 97;
        for (std::size_t j = 0; j < size; ++j) buffer[j] = static_cast<char>('a' + (i + j / 1000) % 26);
        if (!sink.write(buffer.data(), size)) {
            handed.refused = i;
            break;
        }
        handed.bytes.append(buffer.data(), size);
    }
    handed.finished = sink.finish();
    return handed;
}

// A read that fails is no end of input: the source says -1, keeps the system's error, and
// the run is a read failure.
TEST(FileSource, AReadThatFailsIsToldAsAFailure) {
    // A folder opens as a stream on POSIX systems, and every read of it fails.
    std::FILE* folder = std::fopen(".", "rb");
    if (!folder) GTEST_SKIP() << "a folder does not open as a stream here";
    FileSource source(folder);
    char bytes[16];
    EXPECT_EQ(source.error(), 0);
    EXPECT_EQ(source.read(bytes, sizeof bytes), -1);
    EXPECT_EQ(source.error(), EISDIR);
    std::rewind(folder);
    FileSource again(folder);
    LineReader lines(again);
    StringSink sink;
    AsciiNetlistWriter writer(sink);
    ConversionTotals totals;
    PadsReaderLimits limits;
    EXPECT_EQ(NetlistReader(lines, writer, totals, limits).convert().outcome, ConversionOutcome::ReadFailed);
    std::fclose(folder);
}

// The same with each block sent on to the disk as it is written, as a new file's are: the
// writeback started from the offset of each block changes none of its bytes.
TEST(FileSink, BlocksReachTheFileWholeAndInOrder) {
    for (bool storeAsWritten : {false, true}) {
        SCOPED_TRACE(storeAsWritten ? "stored as written" : "left to the system");
        std::FILE* file = scratchFile();
        ASSERT_NE(file, nullptr);
        Handed handed;
        {
            FileSink sink(file);
            if (storeAsWritten) sink.storeAsWritten();
            handed = handOver(sink, 40);
        }
        EXPECT_EQ(handed.refused, -1);
        EXPECT_TRUE(handed.finished);
        std::rewind(file);
        std::string written;
        char chunk[65536];
        for (std::size_t count; (count = std::fread(chunk, 1, sizeof chunk, file)) > 0;) written.append(chunk, count);
        std::fclose(file);
        EXPECT_EQ(written.size(), handed.bytes.size());
        EXPECT_TRUE(written == handed.bytes);
    }
}

#ifdef __GLIBC__
// A file that takes `room` bytes and refuses every write after them, as a full disk does.
std::FILE* fileWithRoomFor(std::size_t& room) {
    cookie_io_functions_t calls{};
    calls.write = [](void* cookie, const char*, std::size_t size) -> ssize_t {
        std::size_t& left = *static_cast<std::size_t*>(cookie);
        if (size > left) {
            errno = ENOSPC;
            return -1;
        }
        left -= size;
        return static_cast<ssize_t>(size);
    };
    return fopencookie(&room, "w", calls);
}

// A file that reads every byte written to it, slowly, as a slow disk might.
std::FILE* slowFile(std::size_t& sum) {
    cookie_io_functions_t calls{};
    calls.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (std::size_t i = 0; i < size; ++i)
            *static_cast<std::size_t*>(cookie) += static_cast<unsigned char>(data[i]);
        return static_cast<ssize_t>(size);
    };
    return fopencookie(&sum, "w", calls);
}

// A writer that goes before its output is flushed (as on an early return) waits for the
// block the sink is still writing from one of its buffers (AddressSanitizer sees it if not).
TEST(FileSink, AWriterGoneUnflushedLeavesNoWriteBehind) {
    std::size_t sum = 0;
    std::FILE* file = slowFile(sum);
    ASSERT_NE(file, nullptr);
    {
        FileSink sink(file);
        {
            AsciiNetlistWriter writer(sink, 4096);
            for (int i = 0; i < 3000; ++i) writer.writeNode("U" + std::to_string(i), "1");
        }
        EXPECT_GT(sum, 0u);
    }
    std::fclose(file);
}

TEST(FileSink, AWriteThatFailsInTheThreadIsToldByALaterWriteAndByFinish) {
    for (const std::size_t blocksWithRoom : {0, 1, 2, 5}) {
        SCOPED_TRACE(blocksWithRoom);
        std::size_t room = blocksWithRoom * 70000;
        std::FILE* file = fileWithRoomFor(room);
        ASSERT_NE(file, nullptr);
        {
            FileSink sink(file);
            const Handed handed = handOver(sink, 12);
            // The first block is written at once; a later one may be refused a write after.
            EXPECT_GE(handed.refused, static_cast<int>(blocksWithRoom));
            EXPECT_LE(handed.refused, static_cast<int>(blocksWithRoom) + 2);
            EXPECT_FALSE(handed.finished);
            EXPECT_EQ(sink.error(), ENOSPC) << "the error of the write that failed, in the thread or not";
        }
        std::fclose(file);
    }
}

// A flush of what was written, made beside the writes, that fails is a failed output, told by
// finish with the flush's error, though every write went through: the close's own flush may
// never hear of it again. A stream of no file descriptor refuses every flush.
TEST(FileSink, AFlushBesideTheWritesThatFailsFailsTheOutput) {
    std::size_t room = std::size_t{1} << 30;
    std::FILE* file = fileWithRoomFor(room);
    ASSERT_NE(file, nullptr);
    {
        FileSink sink(file);
        sink.storeAsWritten();
        const Handed handed = handOver(sink, 40);
        EXPECT_FALSE(handed.finished);
        EXPECT_EQ(sink.error(), EBADF);
    }
    std::fclose(file);
}
#endif

}  // namespace
}  // namespace tresk
