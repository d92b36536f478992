// What PADS misreads: each kind from the text that causes it, and what it must leave alone.
#include "netlist/check/pads_reader_limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tresk {
namespace {

enum class Field { Designator, Footprint, Comment, NetName, Node };

void check(PadsReaderLimits& limits, Field field, std::string_view text, std::int64_t line) {
    switch (field) {
        case Field::Designator:
            limits.checkPart(text, line, "10K", line + 2);
            break;
        case Field::Footprint:
            limits.checkPart("R1", line - 1, "10K", line + 1, text, line);
            break;
        case Field::Comment:
            limits.checkPart("R1", line - 2, text, line);
            break;
        case Field::NetName:
            limits.checkNetName(text, line);
            break;
        case Field::Node:
            limits.checkNode(text, text.find('-'), line);
            break;
    }
}

TEST(PadsReaderLimits, EachKindFromTheTextThatCausesIt) {
    struct Case {
        const char* what;
        Field field;
        std::string text;
        std::optional<Misread> kind;  // none: PADS reads it back as written
    };
    const Case cases[] = {
        {"plain designator", Field::Designator, "U1", std::nullopt},
        {"designator with a space", Field::Designator, "CAN BUS BOARD", Misread::SpaceInDesignator},
        {"designator with a TAB", Field::Designator, "U\t1", Misread::SpaceInDesignator},
        {"designator of one space", Field::Designator, " ", Misread::SpaceInDesignator},
        {"empty designator", Field::Designator, "", Misread::EmptyDesignator},
        {"designator with odd bytes", Field::Designator, "D/A/C1*\r", std::nullopt},
        // The file declares code page 936: PADS reads every byte above 0x7F as Chinese.
        {"comment in the Western code page: 100 µF", Field::Comment, "100\xb5" "F", Misread::BeyondAscii},
        {"designator in UTF-8: ϕ", Field::Designator, "\xcf\x95", Misread::BeyondAscii},
        {"comment in code page 936 (GBK)", Field::Comment, "\xb5\xe7\xd7\xe8", Misread::BeyondAscii},
        {"footprint beyond ASCII", Field::Footprint, "0805\xa0", Misread::BeyondAscii},
        {"footprint in ASCII", Field::Footprint, "0805", std::nullopt},
        {"net name beyond ASCII", Field::NetName, "\xce\xa9", Misread::BeyondAscii},
        {"node beyond ASCII", Field::Node, "\xcf\x95" "1-2", Misread::BeyondAscii},
        {"DEL is ASCII", Field::Comment, "x\x7f", std::nullopt},
        // The euro sign of code page 1252 is the byte 0x80, the first above ASCII.
        {"comment with the byte 0x80 alone", Field::Comment, "5\x80", Misread::BeyondAscii},
        {"plain comment", Field::Comment, "10K", std::nullopt},
        {"comment with spaces", Field::Comment, "10K 1%", std::nullopt},
        {"comment with @", Field::Comment, "a@b", Misread::AtInComment},
        {"comment that is @", Field::Comment, "@", Misread::AtInComment},
        {"empty comment", Field::Comment, "", std::nullopt},
        {"plain net name", Field::NetName, "GND", std::nullopt},
        {"net name with a space", Field::NetName, "12 V", Misread::SpaceInNetName},
        {"net name with a TAB", Field::NetName, "S1:\tAIN1", Misread::SpaceInNetName},
        {"net name with dashes", Field::NetName, "VCC-", std::nullopt},
        {"empty net name", Field::NetName, "", Misread::EmptyNetName},
        {"plain node", Field::Node, "U1-14", std::nullopt},
        {"node with a word pin and more dashes", Field::Node, "usb_io--1", std::nullopt},
        {"node with a space", Field::Node, "Main Arduino-28", Misread::SpaceInNode},
        {"node with a TAB after its pin", Field::Node, "U1-1\t", Misread::SpaceInNode},
        {"node without designator", Field::Node, "-2", Misread::NodeWithoutDesignatorOrPin},
        {"node without pin", Field::Node, "U1-", Misread::NodeWithoutDesignatorOrPin},
        {"node that is a dash", Field::Node, "-", Misread::NodeWithoutDesignatorOrPin},
        {"node with a space and no designator: the space kind only", Field::Node, " -1", Misread::SpaceInNode},
        {"designator that begins with *", Field::Designator, "*2", Misread::StarInDesignator},
        {"designator with * inside", Field::Designator, "U*2", std::nullopt},
        {"designator with @", Field::Designator, "U1@A", Misread::AtInDesignator},
        {"designator with a dash", Field::Designator, "usb_io-", Misread::DashInDesignator},
        {"node that begins with *", Field::Node, "*1-4", Misread::StarInNode},
        {"node with * inside", Field::Node, "U*1-4", std::nullopt},
        {"node with a dot in its designator", Field::Node, "U2.1-3", Misread::DotInNode},
        {"node with a dot in its pin", Field::Node, "U2-1.3", Misread::DotInNode},
        {"net name with * and .", Field::NetName, "*N.1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PadsReaderLimits limits;
        check(limits, c.field, c.text, 7);
        // The kinds of one record; those across records have tests of their own.
        for (int kind = 0; kind < kFirstClashKind; ++kind) {
            const MisreadTally& tally = limits.tally(static_cast<Misread>(kind));
            const bool expected = c.kind && static_cast<int>(*c.kind) == kind;
            EXPECT_EQ(tally.count, expected ? 1 : 0) << "kind " << kind;
            if (!expected) continue;
            EXPECT_EQ(tally.firstLine, 7);
            EXPECT_EQ(tally.firstText, c.text);
            EXPECT_FALSE(tally.textCut);
        }
    }
}

TEST(PadsReaderLimits, KeepsTheFirstOfAKindAndCountsTheRest) {
    PadsReaderLimits limits;
    limits.checkNode("A B-1", 3, 10);
    limits.checkNode("U1-1", 2, 11);
    limits.checkNode("C D-2", 3, 12);
    limits.checkPart("", 20, "x@y", 22);
    limits.checkPart("", 30, "@", 32);
    const MisreadTally& nodes = limits.tally(Misread::SpaceInNode);
    EXPECT_EQ(nodes.count, 2);
    EXPECT_EQ(nodes.firstLine, 10);
    EXPECT_EQ(nodes.firstText, "A B-1");
    EXPECT_EQ(limits.tally(Misread::EmptyDesignator).count, 2);
    EXPECT_EQ(limits.tally(Misread::EmptyDesignator).firstLine, 20);
    EXPECT_EQ(limits.tally(Misread::AtInComment).firstLine, 22);
    EXPECT_EQ(limits.tally(Misread::AtInComment).firstText, "x@y");
}

TEST(PadsReaderLimits, KeepsAtMostSixtyBytesOfTheText) {
    const std::string sixty(60, 'n');
    for (const std::string& node : {" " + sixty.substr(1), " " + sixty}) {
        PadsReaderLimits limits;
        limits.checkNode(node + "-1", node.size(), 1);
        const MisreadTally& tally = limits.tally(Misread::SpaceInNode);
        EXPECT_EQ(tally.firstText, (node + "-1").substr(0, 60));
        EXPECT_TRUE(tally.textCut);
    }
    PadsReaderLimits limits;
    limits.checkNetName(" " + sixty.substr(1), 1);
    EXPECT_EQ(limits.tally(Misread::SpaceInNetName).firstText.size(), 60u);
    EXPECT_FALSE(limits.tally(Misread::SpaceInNetName).textCut);
}

// The cut never splits a UTF-8 character: "Пл" is two bytes a letter, so a cut through one
// moves back to its first byte; bytes that are not UTF-8 are cut at 60 as they are.
TEST(PadsReaderLimits, CutsTheTextBetweenUtf8Characters) {
    const std::string cyrillic = "\xd0\x9f\xd0\xbb";  // Пл
    struct Case {
        const char* what;
        std::string text;
        std::size_t shown;
    };
    const Case cases[] = {
        {"ASCII", std::string(70, 'a'), 60},
        {"a letter across the cut", std::string(59, 'a') + cyrillic + "x", 59},
        {"a letter ending at the cut", std::string(58, 'a') + cyrillic + "x", 60},
        {"a three-byte letter across the cut", std::string(58, 'a') + "\xe2\x82\xac" + "x", 58},
        {"a four-byte letter across the cut", std::string(57, 'a') + "\xf0\x9f\x98\x80" + "x", 57},
        {"a stray continuation byte after the cut", std::string(60, 'a') + "\x80x", 60},
        // The console shows the 0xFF as \xFF and the letter whole: it is not cut either.
        {"not UTF-8 before the cut", "\xff" + std::string(58, 'a') + cyrillic + "x", 59},
        {"a cut between two letters", std::string(58, 'a') + cyrillic, 60},
        // 0xC0 and 0xC1 would begin two-byte forms of ASCII, which UTF-8 forbids: never a lead.
        {"0xC0 is never a lead byte", std::string(59, 'a') + "\xc0\x80x", 60},
        {"0xC1 is never a lead byte", std::string(59, 'a') + "\xc1\xbfx", 60},
        // Bytes that make no character are shown a byte at a time: a cut between them splits
        // nothing.
        {"an overlong form across the cut", std::string(58, 'a') + "\xe0\x80\x80x", 60},
        {"a surrogate across the cut", std::string(58, 'a') + "\xed\xa0\x80x", 60},
        {"a code point above U+10FFFF across the cut", std::string(57, 'a') + "\xf4\x90\x80\x80x", 60},
        {"a lead byte whose character the text's end cuts short", std::string(59, 'a') + "\xe2\x82", 60},
        {"a letter across the cut after a stray continuation byte", std::string(58, 'a') + "\x80" + cyrillic, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cutForShowing(c.text), c.shown);
        MisreadTally tally;
        tallyRecord(tally, c.text, 1);
        EXPECT_EQ(tally.firstText, c.text.substr(0, c.shown));
        EXPECT_EQ(tally.textCut, c.text.size() > 60);
    }
}

}  // namespace
}  // namespace tresk

namespace tresk {
namespace {

// The records of a netlist in the order they are written: "P name" a part line, "N name" a
// signal title, "n node" a node of the last one; each on the line of its place in the list.
PadsReaderLimits checkRecords(const std::vector<std::string>& records,
                              std::size_t nameLimit = NameClashes::kDefaultNameLimit) {
    PadsReaderLimits limits(nameLimit);
    std::int64_t line = 0;
    for (const std::string& record : records) {
        ++line;
        const std::string text = record.substr(2);
        if (record[0] == 'P') limits.checkPart(text, line, "1K", line + 2);
        if (record[0] == 'N') limits.checkNetName(text, line);
        if (record[0] == 'n') limits.checkNode(text, text.find('-'), line);
    }
    return limits;
}

// What PADS joins or cannot find across records, names compared as PADS does: in upper case.
TEST(PadsReaderLimits, NamesThatPadsJoinsOrCannotFindAcrossRecords) {
    struct Expected {
        Misread kind;
        std::int64_t count, firstLine;
        std::string firstText;
    };
    struct Case {
        const char* what;
        std::vector<std::string> records;
        std::vector<Expected> clashes;  // every other kind across records stays at 0
    };
    const Case cases[] = {
        {"a sound board", {"P R1", "P U1", "N VCC", "n R1-1", "n U1-14", "N GND", "n R1-2", "n U1-7"}, {}},
        {"a designator twice", {"P R1", "P R2", "P R1", "P r2"}, {{Misread::RepeatedDesignator, 2, 3, "R1"}}},
        {"only the letters a-z and A-Z are alike, in short names and long",
         {"P `1", "P @1", "P {1", "P [1",
          "P \xc3\xbc"
          "1",
          "P \xc3\x9c"
          "1",
          "P \xe1`", "P \xe1@", "P \xff`", "P \xff@", "P z~1", "P Z^1", "P a-long-designator-name",
          "P A-LONG-DESIGNATOR-NAME", "P abcdefghijklmnop", "P ABCDEFGHIJKLMNOP"},
         {{Misread::RepeatedDesignator, 2, 14, "A-LONG-DESIGNATOR-NAME"}}},
        {"a designator that PADS reads otherwise takes no part", {"P ", "P ", "P A B", "P A B"}, {}},
        {"a net name in another case; the very same name twice is one net",
         {"N GND", "N VCC", "N GND", "N vcc", "N VCC", "N Vcc"},
         {{Misread::NetNameInOtherCase, 2, 4, "vcc"}}},
        {"a node whose part no component declares",
         {"P U1", "N A", "n U1-1", "n U2-1", "n U2-2", "n u1-2"},
         {{Misread::UndeclaredPart, 2, 4, "U2-1"}}},
        {"a part declared after its nodes",
         {"N A", "n U1-1", "n U2-1", "P u1"},
         {{Misread::UndeclaredPart, 1, 3, "U2-1"}}},
        {"a node of a designator with a dash names the part before the dash",
         {"P usb_io-", "N A", "n usb_io--1"},
         {{Misread::UndeclaredPart, 1, 3, "usb_io--1"}}},
        {"a pin in two nets; twice in one net, or in two blocks of one net, is one pin",
         {"P R1", "N A", "n R1-1", "n R1-1", "N B", "n R1-2", "N A", "n R1-1", "N b", "n R1-2", "N C", "n r1-1"},
         {{Misread::NetNameInOtherCase, 1, 9, "b"}, {Misread::PinInOtherNet, 1, 12, "r1-1"}}},
        {"nodes that PADS reads otherwise take no part", {"N A", "n A B-1", "n -1", "n U1-"}, {}},
    };
    const Misread clashKinds[] = {Misread::RepeatedDesignator, Misread::NetNameInOtherCase, Misread::UndeclaredPart,
                                  Misread::PinInOtherNet};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PadsReaderLimits limits = checkRecords(c.records);
        for (Misread kind : clashKinds) {
            const MisreadTally& tally = limits.tally(kind);
            auto expected =
                std::find_if(c.clashes.begin(), c.clashes.end(), [&](const Expected& e) { return e.kind == kind; });
            SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)));
            if (expected == c.clashes.end()) {
                EXPECT_EQ(tally.count, 0);
                continue;
            }
            EXPECT_EQ(tally.count, expected->count);
            EXPECT_EQ(tally.firstLine, expected->firstLine);
            EXPECT_EQ(tally.firstText, expected->firstText);
        }
        EXPECT_TRUE(limits.comparingNames());
    }
}

// Two names are one only when their bytes are, the letters a-z and A-Z alike: a hash may
// choose where to look, never decide. Pairs that differ in one byte, or by one byte more at the
// end, at every length up to 32 and in every place, as designators, net names and pins; then
// the same pairs differing only in the case of a letter, which PADS joins. (Names that a
// hand-made hash of two words took for one: RN163-3 and RN163-31, U238-H1 and U238-H11.)
// Then names about 255 bytes long, where a name's length takes 5 bytes in place of 1, and one
// longer than a table's chunk, in the first, middle and last place: a name kept between the
// two of a pair lies right after the first, so that a length written longer than it was
// counted (a repeated designator of 255 bytes went unreported so) spoils the first one.
TEST(PadsReaderLimits, NamesAreOneOnlyWhenTheirBytesAreAlike) {
    struct Pair {
        std::string a, b;
    };
    std::vector<Pair> differ = {{"RN163-3", "RN163-31"}, {"U238-H1", "U238-H11"}};
    std::vector<Pair> inCase;
    const auto nameOf = [](std::size_t length) {
        std::string name;
        for (std::size_t i = 0; i < length; ++i) name += static_cast<char>('a' + (i * 7) % 26);
        return name;
    };
    for (std::size_t length = 1; length <= 32; ++length) {
        const std::string name = nameOf(length);
        differ.push_back({name, name + "1"});
        for (std::size_t at = 0; at < length; ++at) {
            std::string other = name;
            other[at] = '0';
            differ.push_back({name, other});
            // The same place in another case: only a letter's case differs.
            other[at] = static_cast<char>(name[at] - 'a' + 'A');
            inCase.push_back({name, other});
        }
    }
    // Designators and net names of 252 to 256 bytes, and so pins ("P-" and the name) of 254
    // to 258; and 100,000 bytes.
    for (std::size_t length : {252, 253, 254, 255, 256, 100000}) {
        const std::string name = nameOf(length);
        differ.push_back({name, name + "1"});
        differ.push_back({name + "1", name});
        for (std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
            std::string other = name;
            other[at] = '0';
            differ.push_back({name, other});
            other[at] = static_cast<char>(name[at] - 'a' + 'A');
            inCase.push_back({name, other});
        }
    }
    // Every letter against its other case, and every other byte against the byte 0x20 away,
    // which is never alike, not even over 0x7F.
    for (int byte = 0; byte < 0x100; ++byte) {
        const std::string name = "X" + std::string(1, static_cast<char>(byte)) + "1";
        std::string other = name;
        other[1] = static_cast<char>(byte ^ 0x20);
        const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
        // A space, a TAB or "-" in a name makes PADS read it otherwise: no comparison.
        if (byte == ' ' || (byte ^ 0x20) == ' ' || byte == '\t' || byte == '-' || (byte ^ 0x20) == '-' ||
            byte == 0 || (byte ^ 0x20) == 0)
            continue;
        (letter ? inCase : differ).push_back({name, other});
    }
    // BETWEEN is kept between the two, and is never one of them.
    const auto counts = [](const Pair& pair) {
        const PadsReaderLimits parts = checkRecords({"P " + pair.a, "P BETWEEN", "P " + pair.b});
        const PadsReaderLimits nets = checkRecords({"N " + pair.a, "N BETWEEN", "N " + pair.b});
        // The two as pins of a declared part, each in a net of its own.
        const PadsReaderLimits pins =
            checkRecords({"P P", "N A", "n P-" + pair.a, "n P-BETWEEN", "N B", "n P-" + pair.b});
        return std::vector<std::int64_t>{parts.tally(Misread::RepeatedDesignator).count,
                                         nets.tally(Misread::NetNameInOtherCase).count,
                                         pins.tally(Misread::PinInOtherNet).count,
                                         pins.tally(Misread::UndeclaredPart).count};
    };
    // A long name is shown by its length and the place where the two differ.
    const auto shown = [](const Pair& pair) {
        if (pair.a.size() <= 32) return pair.a + " / " + pair.b;
        const auto place = std::mismatch(pair.a.begin(), pair.a.end(), pair.b.begin(), pair.b.end()).first;
        return std::to_string(pair.a.size()) + " / " + std::to_string(pair.b.size()) + " bytes, apart at " +
               std::to_string(place - pair.a.begin());
    };
    for (const Pair& pair : differ) {
        SCOPED_TRACE(shown(pair));
        EXPECT_EQ(counts(pair), (std::vector<std::int64_t>{0, 0, 0, 0}));
    }
    for (const Pair& pair : inCase) {
        SCOPED_TRACE(shown(pair));
        EXPECT_EQ(counts(pair), (std::vector<std::int64_t>{1, 1, 1, 0}));
    }
    // A node of a designator one byte longer than a declared one names no part.
    const PadsReaderLimits longer = checkRecords({"P U12345", "N A", "n U123456-1", "n z1-1", "P Z1"});
    EXPECT_EQ(longer.tally(Misread::UndeclaredPart).count, 1);
    EXPECT_EQ(longer.tally(Misread::UndeclaredPart).firstText, "U123456-1");
}

// A node's pin is looked for among its part's pins, by number where it is one: what a number
// could get wrong is a pin that only reads as one, a designator not yet declared, and pins
// numbered higher than the room kept for numbered pins.
TEST(PadsReaderLimits, PinsAreFoundAmongTheirPartsPins) {
    const std::string longPin(255, 'p');
    struct Case {
        const char* what;
        std::vector<std::string> records;
        std::int64_t inOtherNet, firstLine, undeclared;
    };
    const Case cases[] = {
        {"a pin 01 is not the pin 1, nor 1 the pin 10",
         {"P U1", "N A", "n U1-1", "N B", "n U1-01", "n U1-10"},
         0,
         0,
         0},
        {"a pin 01 twice is one pin", {"P U1", "N A", "n U1-01", "N B", "n U1-01"}, 1, 5, 0},
        {"a pin 0 is a pin", {"P U1", "N A", "n U1-0", "N B", "n U1-00", "N C", "n U1-0"}, 1, 7, 0},
        {"a pin with letters, in any case", {"P U1", "N A", "n U1-A1", "n U1-A10", "N B", "n u1-a1"}, 1, 6, 0},
        {"a pin with letters is not a number", {"P U1", "N A", "n U1-1A", "N B", "n U1-1", "n U1-1a"}, 1, 6, 0},
        {"a node whose designator is not declared yet when it comes",
         {"N A", "n U9-1", "n U9-B", "N B", "n u9-1", "n U9-b", "P U9"},
         2,
         5,
         0},
        {"a node whose designator is never declared", {"N A", "n U9-1", "N B", "n U9-1"}, 1, 4, 2},
        {"a pin of 255 bytes, and one byte apart from it",
         {"P U1", "N A", "n U1-" + longPin, "N B", "n U1-" + longPin + "q", "n U1-" + longPin.substr(1) + "q", "N C",
          "n u1-" + longPin},
         1,
         8,
         0},
        {"a part declared after its nodes", {"N A", "n U2-3", "n U2-3", "P U2", "N B", "n U2-4", "n U2-3"}, 1, 7, 0},
        {"a pin below the one its part's first node named, then that one again",
         {"N A", "n U2-7", "P U2", "n U2-3", "N B", "n U2-7", "n U2-3"},
         2,
         6,
         0},
        {"a pin numbered past the highest kept by number, and the pins below it",
         {"P U1", "N A", "n U1-1023", "n U1-1024", "n U1-9999", "n U1-10000", "N B", "n U1-1024", "n U1-1023",
          "n U1-10000", "n U1-1"},
         3,
         8,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PadsReaderLimits limits = checkRecords(c.records);
        EXPECT_EQ(limits.tally(Misread::PinInOtherNet).count, c.inOtherNet);
        EXPECT_EQ(limits.tally(Misread::PinInOtherNet).firstLine, c.firstLine);
        EXPECT_EQ(limits.tally(Misread::UndeclaredPart).count, c.undeclared);
        EXPECT_TRUE(limits.comparingNames());
    }
}

// Parts whose pins are numbered in the thousands fill the room kept for numbered pins; the
// pins that find none are kept by name, and found again the same way: every pin in a second
// net is told, whichever way it was kept.
TEST(PadsReaderLimits, PinsBeyondTheRoomForNumberedPinsAreStillFound) {
    const int parts = 2500;
    std::vector<std::string> records;
    for (int i = 0; i < parts; ++i) {
        records.push_back("P P" + std::to_string(i));
        records.push_back("N A" + std::to_string(i));
        records.push_back("n P" + std::to_string(i) + "-1000");
        records.push_back("n P" + std::to_string(i) + "-5");
    }
    records.push_back("N B");
    for (int i = 0; i < parts; ++i) {
        records.push_back("n p" + std::to_string(i) + "-5");
        records.push_back("n p" + std::to_string(i) + "-1000");
        records.push_back("n p" + std::to_string(i) + "-6");
    }
    const PadsReaderLimits limits = checkRecords(records);
    EXPECT_EQ(limits.tally(Misread::PinInOtherNet).count, 2 * parts);
    EXPECT_EQ(limits.tally(Misread::PinInOtherNet).firstLine, 4 * parts + 2);
    EXPECT_EQ(limits.tally(Misread::UndeclaredPart).count, 0);
}

// Pin blocks that fill their first chunk of 16,384 entries (the first never a block) to a
// block's size short, and one block more: it goes to the next chunk, and its pins are found
// there. A declared part's first pin 1 takes a block of 4 pins and its head, 5 entries; an
// undeclared designator's first pin a block of 1 and its head, 2.
TEST(PadsReaderLimits, APinBlockNeverCrossesItsChunksEnd) {
    const int parts = 3275;
    std::vector<std::string> records;
    for (int i = 0; i < parts; ++i) records.push_back("P P" + std::to_string(i));
    records.push_back("P Z");
    records.push_back("N A");
    for (int i = 0; i < parts; ++i) records.push_back("n P" + std::to_string(i) + "-1");
    records.push_back("n Q1-1");
    records.push_back("n Q2-1");
    // At entry 16,380: a block of 5 entries ends at the chunk's end exactly, and pin 3 is its last.
    records.push_back("n Z-3");
    records.push_back("N B");
    records.push_back("n Z-3");
    records.push_back("n z-2");
    records.push_back("n P0-1");
    records.push_back("N C");
    records.push_back("n Z-2");
    const PadsReaderLimits limits = checkRecords(records);
    EXPECT_EQ(limits.tally(Misread::PinInOtherNet).count, 3);
    EXPECT_EQ(limits.tally(Misread::PinInOtherNet).firstLine, 2 * parts + 7);
    EXPECT_EQ(limits.tally(Misread::UndeclaredPart).count, 2);
}

// The text kept of each undeclared designator's first node is its own, whole up to 60 bytes,
// with its own cut flag, whichever of them is still undeclared at the end. (Found by fuzzing:
// a cut flag that passed from one designator to the next, a text one byte short.)
TEST(PadsReaderLimits, EachUndeclaredDesignatorKeepsItsOwnText) {
    const std::string longNode = "L-" + std::string(70, 'p');
    const std::string sixty = "S" + std::string(57, 's') + "-1";  // 60 bytes
    struct Case {
        const char* what;
        std::vector<std::string> records;
        std::string firstText;
        bool textCut;
    };
    const Case cases[] = {
        {"a long one declared, a short one left", {"N A", "n " + longNode, "n U2-1", "P L"}, "U2-1", false},
        {"a short one declared, a long one left", {"N A", "n U2-1", "n " + longNode, "P U2"},
         longNode.substr(0, 60), true},
        {"a short one first, then a long one", {"N A", "n U2-1", "n " + longNode}, "U2-1", false},
        {"one of 60 bytes, then another", {"N A", "n " + sixty, "n U3-1"}, sixty, false},
        {"one of 60 bytes left after another", {"N A", "n U3-1", "n " + sixty, "P U3"}, sixty, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PadsReaderLimits limits = checkRecords(c.records);
        const MisreadTally& tally = limits.tally(Misread::UndeclaredPart);
        EXPECT_EQ(tally.count, 1 + (c.records.back()[0] == 'P' ? 0 : 1));
        EXPECT_EQ(tally.firstText, c.firstText);
        EXPECT_EQ(tally.textCut, c.textCut);
    }
}

// Undeclared designators over several chunks of their records, the first of them declared at
// the end: the count is of the nodes of those left, and the first shown is the first left.
TEST(PadsReaderLimits, UndeclaredDesignatorsLeftAfterManyAreDeclared) {
    std::vector<std::string> records = {"N A"};
    const int designators = 10000, declared = 6000;
    for (int i = 0; i < designators; ++i) {
        records.push_back("n U" + std::to_string(i) + "-1");
        records.push_back("n u" + std::to_string(i) + "-2");
    }
    for (int i = 0; i < declared; ++i) records.push_back("P U" + std::to_string(i));
    const PadsReaderLimits limits = checkRecords(records);
    const MisreadTally& tally = limits.tally(Misread::UndeclaredPart);
    EXPECT_EQ(tally.count, 2 * (designators - declared));
    EXPECT_EQ(tally.firstLine, 2 + 2 * declared);
    EXPECT_EQ(tally.firstText, "U" + std::to_string(declared) + "-1");
    records.push_back("P U" + std::to_string(designators - 1));
    EXPECT_EQ(checkRecords(records).tally(Misread::UndeclaredPart).count, 2 * (designators - declared - 1));
}

// Undeclared designators whose records (13 bytes and the node's text) fill their first chunk
// of 64 KiB to one byte short, and a record one byte too long for what is left: it goes to a
// chunk of its own, and each designator keeps its own text. 3,276 records of 20 bytes take
// 65,520, and one of 17 would end at 65,537.
TEST(PadsReaderLimits, AnUndeclaredDesignatorsRecordNeverCrossesItsChunksEnd) {
    std::vector<std::string> records = {"N A"};
    const int designators = 3276;
    for (int i = 0; i < designators; ++i) {
        std::string number = std::to_string(i);
        records.push_back("n U" + std::string(4 - number.size(), '0') + number + "-1");  // 7 bytes
    }
    records.push_back("n X1-1");
    records.push_back("n Y123-1");
    for (int i = 0; i < designators; ++i) records.push_back("P " + records[1 + i].substr(2, 5));
    {
        const PadsReaderLimits undeclared = checkRecords(records);
        const MisreadTally& tally = undeclared.tally(Misread::UndeclaredPart);
        EXPECT_EQ(tally.count, 2);
        EXPECT_EQ(tally.firstText, "X1-1");
        EXPECT_EQ(tally.firstLine, designators + 2);
    }
    records.push_back("P X1");
    const PadsReaderLimits limits = checkRecords(records);
    EXPECT_EQ(limits.tally(Misread::UndeclaredPart).count, 1);
    EXPECT_EQ(limits.tally(Misread::UndeclaredPart).firstText, "Y123-1");
    EXPECT_EQ(limits.tally(Misread::UndeclaredPart).firstLine, designators + 3);
}

// A million names, all distinct, and each compared: no warning at all, up to the limit
// exactly; the record that brings one name more is where the comparison stops.
TEST(PadsReaderLimits, AMillionDistinctNamesGiveNoWarningUpToTheLimit) {
    // 48,576 parts, then 500,000 nets of one pin each: 1,048,576 names.
    std::vector<std::string> records;
    const int parts = 48576, nets = 500000;
    records.reserve(parts + 2 * nets + 1);
    for (int i = 0; i < parts; ++i) records.push_back("P U" + std::to_string(i));
    for (int i = 0; i < nets; ++i) {
        records.push_back("N N" + std::to_string(i));
        records.push_back("n U" + std::to_string(i % parts) + "-" + std::to_string(i));
    }
    {
        const PadsReaderLimits limits = checkRecords(records);
        EXPECT_TRUE(limits.comparingNames());
        for (int kind = kFirstClashKind; kind < kMisreadKinds; ++kind) {
            EXPECT_EQ(limits.tally(static_cast<Misread>(kind)).count, 0) << "kind " << kind;
        }
    }
    records.push_back("N LAST");
    const PadsReaderLimits limits = checkRecords(records);
    EXPECT_FALSE(limits.comparingNames());
    EXPECT_EQ(limits.nameLimitLine(), static_cast<std::int64_t>(records.size()));
    EXPECT_FALSE(limits.nameBytesLimitReached()) << "a million short names are far from the bytes' limit";
}

// A fixed number of names is compared; the record that brings one more ends the comparison
// for the rest of the run, and the kinds across records say nothing at all.
TEST(PadsReaderLimits, ComparesNoMoreNamesThanItsLimit) {
    const std::vector<std::string> records = {"P R1", "P R1", "N A", "n R1-1", "N a", "n R9-1", "P R2", "P R1"};
    // R1, A, R1-1, R9-1, R9 (waiting for its part) and R2 are six names.
    const PadsReaderLimits enough = checkRecords(records, 6);
    EXPECT_TRUE(enough.comparingNames());
    EXPECT_EQ(enough.tally(Misread::RepeatedDesignator).count, 2);
    EXPECT_EQ(enough.tally(Misread::NetNameInOtherCase).count, 1);
    EXPECT_EQ(enough.tally(Misread::UndeclaredPart).count, 1);
    // The node R9-1 of line 6 brings the fifth name, its designator.
    const PadsReaderLimits few = checkRecords(records, 4);
    EXPECT_FALSE(few.comparingNames());
    EXPECT_EQ(few.nameLimitLine(), 6);
    EXPECT_FALSE(few.nameBytesLimitReached());
    for (Misread kind :
         {Misread::RepeatedDesignator, Misread::NetNameInOtherCase, Misread::UndeclaredPart, Misread::PinInOtherNet}) {
        EXPECT_EQ(few.tally(kind).count, 0);
    }
}

// The bytes of the names kept count as well as their number (with them left out, comparing
// never stopped): a net keeps its name twice, in upper case and as spelt, each with 5 bytes of
// length and 4 of value beside them, so the 24 MiB hold 12,444 nets of 1,000-byte names
// followed by their number (0 to 12443), far below the count's limit, and the next one stops the
// comparisons.
TEST(PadsReaderLimits, ComparesNoMoreNameBytesThanItsLimit) {
    std::vector<std::string> records;
    for (int i = 0; i < 12444; ++i) records.push_back("N " + std::string(1000, 'N') + std::to_string(i));
    {
        const PadsReaderLimits limits = checkRecords(records);
        EXPECT_TRUE(limits.comparingNames());
        EXPECT_FALSE(limits.nameBytesLimitReached());
    }
    records.push_back("N " + std::string(1000, 'N') + "12444");
    const PadsReaderLimits limits = checkRecords(records);
    EXPECT_FALSE(limits.comparingNames());
    EXPECT_EQ(limits.nameLimitLine(), 12445);
    EXPECT_TRUE(limits.nameBytesLimitReached());
}

// A node of a new designator and a new pin takes the room of both, the pin's first: where the
// bytes left hold both exactly, the comparisons go on; one byte fewer, and the pin fits but its
// designator does not, so that the node's line is where they stop. 12,495 nets of 1,000-byte
// names take 2,014 bytes each (as above) and leave 894 of the 24 MiB; a part of 868 or 869
// bytes (4 of value, 5 and 1 of lengths) leaves 16 or 15; the node Z-1 brings its pin (9 bytes)
// and its designator Z (7).
TEST(PadsReaderLimits, ANewDesignatorsNodeTakesTheRoomOfItsPinThenOfItsDesignator) {
    for (const auto& [designatorSize, stops] : {std::pair<std::size_t, bool>{868, false}, {869, true}}) {
        SCOPED_TRACE(designatorSize);
        std::vector<std::string> records;
        for (int i = 0; i < 12495; ++i) {
            const std::string number = std::to_string(i);
            records.push_back("N " + std::string(1000 - number.size(), 'N') + number);
        }
        records.push_back("P " + std::string(designatorSize, 'U'));
        records.push_back("n Z-1");
        const PadsReaderLimits limits = checkRecords(records);
        EXPECT_EQ(limits.comparingNames(), !stops);
        if (!stops) continue;
        EXPECT_EQ(limits.nameLimitLine(), static_cast<std::int64_t>(records.size()));
        EXPECT_TRUE(limits.nameBytesLimitReached());
    }
}

// Records that wait to be compared are compared before a record checked at once: each of the
// three checks flushes them first, so that the nodes waiting belong to the net they came in
// and a designator repeated is told at its second line.
TEST(NameClashes, ACheckComparesTheRecordsWaitingFirst) {
    struct Case {
        const char* what;
        void (*records)(NameClashes&);
        const MisreadTally& (NameClashes::*tally)() const;
        std::int64_t firstLine;
    };
    const Case cases[] = {
        {"a net checked after a node waiting in the net before",
         [](NameClashes& clashes) {
             clashes.pendNet("A", 1);
             clashes.pendNode("U1-1", 2, 2);
             clashes.checkNet("B", 3);
             clashes.checkNode("U1-1", 2, 4);
         },
         &NameClashes::pinsInOtherNet, 4},
        {"a node checked after its net waiting",
         [](NameClashes& clashes) {
             clashes.pendNet("A", 1);
             clashes.pendNode("U1-1", 2, 2);
             clashes.pendNet("B", 3);
             clashes.checkNode("U1-1", 2, 4);
         },
         &NameClashes::pinsInOtherNet, 4},
        {"a part checked after the same part waiting",
         [](NameClashes& clashes) {
             clashes.pendPart("R1", 1);
             clashes.checkPart("r1", 2);
         },
         &NameClashes::repeatedDesignators, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NameClashes clashes;
        c.records(clashes);
        clashes.flush();
        EXPECT_EQ((clashes.*c.tally)().count, 1);
        EXPECT_EQ((clashes.*c.tally)().firstLine, c.firstLine);
    }
}

// The tables are made ready for the input's size, but never for more names than they may
// keep: sized without that cap, the slots made ready for a 150 MB netlist took 96 MiB, and for
// 1 GB 768 MiB. Room for the limit's names in each of the three tables, 8 bytes a slot at most
// three quarters full, is 24 MiB.
TEST(NameClashes, TablesMadeReadyForAHugeInputHoldNoMoreThanTheNameLimit) {
    for (std::uint64_t bytes : {std::uint64_t{150} * 1000 * 1000, std::uint64_t{1000} * 1000 * 1000}) {
        SCOPED_TRACE(bytes);
        NameClashes clashes;
        clashes.expectInput(bytes);
        EXPECT_LE(clashes.reservedBytes(), std::size_t{24} << 20);
    }
}

}  // namespace
}  // namespace tresk
