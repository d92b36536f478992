// The table of names: exact bytes, one probe that finds a name or the place it goes.
#include "netlist/check/name_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tresk {
namespace {

// Looks `name` up, keeping it with `value` when it is not there; returns the value it had, or
// -1 when it was kept now.
long long findOrKeep(NameTable& table, const std::string& name, std::uint32_t value) {
    const FoldedName folded = foldName(name);
    table.makeRoom(1);
    NameSlot& slot = table.probe(folded);
    if (!slot.empty()) return slot.value;
    table.keep(slot, folded, value);
    return -1;
}

// Each short name is read exactly, never past its end (a string of its own size, which the
// sanitizers guard), and folded as PADS folds it.
TEST(NameTable, ReadsAndFoldsExactlyTheBytesOfAName) {
    const std::string bytes = "aZ9-`{@[\xe1\xff";
    for (std::size_t size = 0; size <= 8; ++size) {
        const std::string name = bytes.substr(0, size);
        const std::unique_ptr<char[]> alone(new char[size + 1]);
        std::memcpy(alone.get(), name.data(), size);
        std::uint64_t expected = 0;
        for (std::size_t i = 0; i < size; ++i) {
            auto byte = static_cast<unsigned char>(name[i]);
            if (byte >= 'a' && byte <= 'z') byte = static_cast<unsigned char>(byte - 'a' + 'A');
            expected |= std::uint64_t{byte} << (8 * i);
        }
        EXPECT_EQ(foldShort(alone.get(), size).word, expected) << "size " << size;
    }
}

// Names one byte apart at every length, short and long, in every place, and by one byte more
// at the end, are different names; the same name in other case is the same.
TEST(NameTable, NamesAreOneOnlyWhenTheirFoldedBytesAre) {
    for (std::size_t length = 1; length <= 40; ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        std::string name;
        for (std::size_t i = 0; i < length; ++i) name += static_cast<char>('a' + (i * 5) % 26);
        NameTable table;
        EXPECT_EQ(findOrKeep(table, name, 7), -1);
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
        EXPECT_EQ(findOrKeep(table, upper, 8), 7);
        EXPECT_EQ(findOrKeep(table, name + "a", 9), -1);
        if (length > 1) {
            EXPECT_EQ(findOrKeep(table, name.substr(0, length - 1), 10), -1);
        }
        for (std::size_t at = 0; at < length; ++at) {
            std::string other = name;
            other[at] = static_cast<char>(other[at] ^ 0x40);  // a letter becomes another byte
            EXPECT_EQ(findOrKeep(table, other, 11), -1) << "at " << at;
        }
        EXPECT_EQ(findOrKeep(table, name, 12), 7);
    }
}

// Growing from the smallest table keeps every name, short and long, with its value.
TEST(NameTable, GrowingKeepsEveryName) {
    NameTable table;
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i)
        names.push_back(i % 3 == 0 ? "a-long-name-number-" + std::to_string(i) : "n" + std::to_string(i));
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(findOrKeep(table, names[i], static_cast<std::uint32_t>(i)), -1);
    EXPECT_GE(table.capacity(), 20000u);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(findOrKeep(table, names[i], 0), static_cast<long long>(i));
    table.clear();
    EXPECT_EQ(findOrKeep(table, names[0], 1), -1);
}

}  // namespace
}  // namespace tresk
