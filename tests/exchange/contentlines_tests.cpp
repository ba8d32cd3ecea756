// Content lines: the one folder (75 octets, never inside a UTF-8 sequence) and
// the one unfolder (CR LF or LF, a continuation starting with a space or a tab).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/contentlines.h"

namespace {

std::string repeat(std::string_view piece, size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += piece;
    return text;
}

struct FoldCase {
    const char* name;
    std::string line;
    const char* lineEnd;
    std::string folded;
};

const std::string A74 = repeat("a", 74);
const std::string A75 = repeat("a", 75);
const std::string Ae = "\xc3\xa4";             // ä, two octets
const std::string Euro = "\xe2\x82\xac";       // €, three octets
const std::string Emoji = "\xf0\x9f\x98\x80";  // four octets

const FoldCase foldCases[] = {
    {"empty", "", "\r\n", "\r\n"},
    {"exactly 75 octets", A75, "\r\n", A75 + "\r\n"},
    {"76 octets", A75 + "b", "\r\n", A75 + "\r\n b\r\n"},
    {"a continuation holds 74 after its space", A75 + A74, "\r\n", A75 + "\r\n " + A74 + "\r\n"},
    {"the 75th of a continuation moves on", A75 + A74 + "c", "\r\n",
     A75 + "\r\n " + A74 + "\r\n c\r\n"},
    {"two octets across the boundary", A74 + Ae, "\r\n", A74 + "\r\n " + Ae + "\r\n"},
    {"two octets ending at 75", repeat("a", 73) + Ae + "b", "\r\n",
     repeat("a", 73) + Ae + "\r\n b\r\n"},
    {"three octets across the boundary", repeat("a", 73) + Euro, "\r\n",
     repeat("a", 73) + "\r\n " + Euro + "\r\n"},
    {"four octets across the boundary", repeat("a", 72) + Emoji, "\r\n",
     repeat("a", 72) + "\r\n " + Emoji + "\r\n"},
    {"line feeds as the text has them", A75 + "b", "\n", A75 + "\n b\n"},
    {"no UTF-8: a run of continuation octets", "a" + repeat("\x80", 75), "\r\n",
     "a\r\n \x80\r\n " + repeat("\x80", 74) + "\r\n"},
};

class Folding : public ::testing::TestWithParam<FoldCase> {};

TEST_P(Folding, CutsAt75OctetsBetweenCharacters) {
    const FoldCase& c = GetParam();
    std::string out = "before\r\n";
    appendFolded(out, c.line, c.lineEnd);
    EXPECT_EQ(out, "before\r\n" + c.folded);
    ContentLineReader reader(c.folded);
    ContentLine line;
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line.text, c.line) << "unfolded again";
}

std::string caseName(const ::testing::TestParamInfo<FoldCase>& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Folding, ::testing::ValuesIn(foldCases), caseName);

std::vector<std::pair<int, std::string>> unfolded(std::string_view text) {
    std::vector<std::pair<int, std::string>> lines;
    ContentLineReader reader(text);
    ContentLine line;
    while (reader.next(line)) lines.emplace_back(line.line, line.text);
    return lines;
}

TEST(Unfolding, JoinsContinuationsOfSpaceOrTabWhateverTheLineEnds) {
    using Lines = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(unfolded("A:1\r\n 2\r\nB:3\r\n"), (Lines{{1, "A:12"}, {3, "B:3"}}));
    EXPECT_EQ(unfolded("A:1\n 2\nB:3\n"), (Lines{{1, "A:12"}, {3, "B:3"}}));
    EXPECT_EQ(unfolded("A:1\r\n\t2\n  3\r\nB:4"), (Lines{{1, "A:12 3"}, {4, "B:4"}}));
    EXPECT_EQ(unfolded("A:1\r\n\r\n 2\r\n"), (Lines{{1, "A:1"}, {2, "2"}}));
    EXPECT_EQ(unfolded(" A:1\r\n"), (Lines{{1, " A:1"}}));
    EXPECT_EQ(unfolded("A:1\r\r\n"), (Lines{{1, "A:1\r"}}));
    EXPECT_EQ(unfolded(""), Lines{});
}

// An editor replaces a content line by its bytes: the spans, folds and line
// ends included, follow one another and cover the whole text.
TEST(Unfolding, EachLineKnowsTheBytesItWasWrittenIn) {
    const std::string text = "A:1\r\n 2\r\n\nB:3";
    ContentLineReader reader(text);
    ContentLine line;
    std::vector<std::string> spans;
    while (reader.next(line)) spans.push_back(text.substr(line.begin, line.end - line.begin));
    EXPECT_EQ(spans, (std::vector<std::string>{"A:1\r\n 2\r\n", "\n", "B:3"}));
}

TEST(Unfolding, AContinuationIsALineThatStartsWithASpaceOrATab) {
    EXPECT_TRUE(continuesContentLine(" x"));
    EXPECT_TRUE(continuesContentLine("\tx"));
    EXPECT_TRUE(continuesContentLine(" "));
    EXPECT_FALSE(continuesContentLine(""));
    EXPECT_FALSE(continuesContentLine("x "));
    EXPECT_FALSE(continuesContentLine("\r\n"));
}

}  // namespace
