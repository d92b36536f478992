// The file sink, which writes from a thread of its own: the blocks reach the file whole and
// in order while the writer refills the one it gave before, and a failed write is told.
#include "app/file_streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tresk {
namespace {

// Hands `blocks` blocks to `sink` from two buffers in turn, as the writer does, each buffer
// refilled with new bytes as soon as the write after the one that took it has returned.
// Returns what was handed over, and in `refused` the number of the first refused write.
std::string handOver(FileSink& sink, int blocks, int& refused) {
    std::string buffers[2] = {std::string(70000, '\0'), std::string(70000, '\0')};
    std::string handed;
    refused = -1;
    for (int i = 0; i < blocks; ++i) {
        std::string& buffer = buffers[i % 2];
        const std::size_t size = buffer.size() - static_cast<std::size_t>(i) * 97;
        for (std::size_t j = 0; j < size; ++j) buffer[j] = static_cast<char>('a' + (i + j / 1000) % 26);
        if (!sink.write(buffer.data(), size)) {
            refused = i;
            break;
        }
        handed.append(buffer.data(), size);
    }
    return handed;
}

TEST(FileSink, BlocksReachTheFileWholeAndInOrder) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::string handed;
    {
        FileSink sink(file);
        int refused;
        handed = handOver(sink, 40, refused);
        EXPECT_EQ(refused, -1);
        EXPECT_TRUE(sink.finish());
    }
    std::rewind(file);
    std::string written;
    char chunk[65536];
    for (std::size_t count; (count = std::fread(chunk, 1, sizeof chunk, file)) > 0;) written.append(chunk, count);
    std::fclose(file);
    EXPECT_EQ(written.size(), handed.size());
    EXPECT_TRUE(written == handed);
}

#ifdef __GLIBC__
// A file that takes `room` bytes and refuses every write after them.
std::FILE* fileWithRoomFor(std::size_t& room) {
    cookie_io_functions_t calls{};
    calls.write = [](void* cookie, const char*, std::size_t size) -> ssize_t {
        std::size_t& left = *static_cast<std::size_t*>(cookie);
        if (size > left) return -1;
        left -= size;
        return static_cast<ssize_t>(size);
    };
    return fopencookie(&room, "w", calls);
}

TEST(FileSink, AWriteThatFailsInTheThreadIsToldByALaterWriteAndByFinish) {
    for (const std::size_t blocksWithRoom : {0, 1, 2, 5}) {
        SCOPED_TRACE(blocksWithRoom);
        std::size_t room = blocksWithRoom * 70000;
        std::FILE* file = fileWithRoomFor(room);
        ASSERT_NE(file, nullptr);
        {
            FileSink sink(file);
            int refused;
            handOver(sink, 12, refused);
            // The first block is written at once; a later one may be refused a write after.
            EXPECT_GE(refused, static_cast<int>(blocksWithRoom));
            EXPECT_LE(refused, static_cast<int>(blocksWithRoom) + 2);
            EXPECT_FALSE(sink.finish());
        }
        std::fclose(file);
    }
}
#endif

}  // namespace
}  // namespace tresk
