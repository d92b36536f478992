// What PADS misreads: each kind from the text that causes it, and what it must leave alone.
#include "netlist/pads_reader_limits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tresk {
namespace {

enum class Field { Designator, Comment, NetName, Node };

void check(PadsReaderLimits& limits, Field field, std::string_view text, std::int64_t line) {
    switch (field) {
        case Field::Designator:
            limits.checkPart(text, line, "10K", line + 2);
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
        {"designator with odd bytes", Field::Designator, "D/A/C1*\xcf\x95\r", std::nullopt},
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PadsReaderLimits limits;
        check(limits, c.field, c.text, 7);
        for (int kind = 0; kind < kMisreadKinds; ++kind) {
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
        {"not UTF-8 before the cut", "\xff" + std::string(58, 'a') + cyrillic + "x", 60},
        {"a cut between two letters", std::string(58, 'a') + cyrillic, 60},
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
