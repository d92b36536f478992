// The table of names: exact bytes, one probe that finds a name or the place it goes.
#include "netlist/check/name_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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

// A short name's word is zero past its bytes, so that names apart only in zero bytes at the
// end have one word: their sizes tell them apart, also where one's probe passes the other's
// slot (a pair that starts at one slot of the smallest table, searched for here).
TEST(NameTable, ShortNamesOfOneWordAreToldApartByTheirSize) {
    std::vector<std::string> names = {"", std::string(1, '\0'), "R1", std::string("R1\0", 3),
                                      std::string("R1\0\0\0\0\0\0", 8)};
    NameTable table;
    table.makeRoom(1);
    const unsigned shift = 64 - static_cast<unsigned>(__builtin_ctzll(table.capacity()));
    for (int i = 0;; ++i) {
        ASSERT_LT(i, 1000000) << "no pair found";
        const std::string name = "R" + std::to_string(i);
        if (foldName(name).hash >> shift == foldName(name + '\0').hash >> shift) {
            names.push_back(name);
            names.push_back(name + '\0');
            break;
        }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(findOrKeep(table, names[i], static_cast<std::uint32_t>(i)), -1) << "name " << i;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(findOrKeep(table, names[i], 9), static_cast<long long>(i)) << "name " << i;
    }
}

// Long names whose hashes agree in the top half, the half a slot keeps, are still told apart
// by their bytes: one that begins with the other (the lengths decide), and two of one length
// apart only in their middle word. Each pair was found by searching names for such a hash.
TEST(NameTable, LongNamesOfOneTagAreToldApartByTheirBytes) {
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"NET-ALPHA-BRAVO-", "NET-ALPHA-BRAVO-glv5V8AA"},
        {"NET-ALPHA-BRAVO-CHARLIE-", "NET-ALPHE855XXAACHARLIE-"},
    };
    for (const auto& [kept, other] : pairs) {
        SCOPED_TRACE(kept + " and " + other);
        ASSERT_EQ(foldName(kept).hash >> 32, foldName(other).hash >> 32) << "the hash has changed: find a new pair";
        NameTable table;
        EXPECT_EQ(findOrKeep(table, kept, 1), -1);
        EXPECT_EQ(findOrKeep(table, other, 2), -1);
        EXPECT_EQ(findOrKeep(table, kept, 3), 1);
        EXPECT_EQ(findOrKeep(table, other, 4), 2);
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
