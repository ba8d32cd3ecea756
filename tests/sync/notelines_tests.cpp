// Which lines of a note are whose after the user edited it, and which fields
// of an occurrence the edit changed: tables of edits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/casename.h"
#include "sync/notelines.h"

namespace {

struct OwnersCase {
    const char* name;
    std::vector<std::string> before;
    std::vector<int> owners;  // of before: 0 and 1 blocks, -1 the note's own
    std::vector<std::string> now;
    std::vector<int> expected;  // of now
};

const OwnersCase ownersCases[] = {
    {"unchanged",
     {"Own", "09:00 Dentist", "Room 5"},
     {-1, 0, 0},
     {"Own", "09:00 Dentist", "Room 5"},
     {-1, 0, 0}},
    {"a block's line changed",
     {"09:00 Dentist", "Room 5"},
     {0, 0},
     {"09:30 Dentist", "Room 5"},
     {0, 0}},
    {"a line added after a block is the note's own",
     {"09:00 Dentist"},
     {0},
     {"09:00 Dentist", "Buy flowers"},
     {0, -1}},
    {"a line added inside a block is the block's",
     {"09:00 Dentist", "Room 5"},
     {0, 0},
     {"09:00 Dentist", "bring the card", "Room 5"},
     {0, 0, 0}},
    {"an edited line and an added one after it", {"08:07 E1"}, {0}, {"08:07 U1", "Own 1"}, {0, -1}},
    {"a block's line replaced by something unlike it",
     {"08:07 E1", "Own 1"},
     {0, -1},
     {"Own 1"},
     {-1}},
    {"a block removed, the next one kept",
     {"09:00 Dentist", "10:00 Yoga"},
     {0, 1},
     {"10:00 Yoga"},
     {1}},
    {"lines moved above a block", {"10:00 Yoga", "Own"}, {0, -1}, {"Own", "10:00 Yoga"}, {-1, 0}},
};

class Owners : public ::testing::TestWithParam<OwnersCase> {};

TEST_P(Owners, FollowTheLinesThroughTheEdit) {
    const OwnersCase& c = GetParam();
    EXPECT_EQ(ownersNow(c.before, c.owners, c.now), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Owners, ::testing::ValuesIn(ownersCases), caseName);

TEST(BlockEdit, ChangedLinesGoToTheFieldTheyStandIn) {
    BlockFields before;
    before.minute = 14 * 60;
    before.summary = {"Dentist"};
    before.location = {"Main street 5"};
    before.description = {"Bring the card"};
    // The time and the location changed; the summary and the description not.
    BlockFields after = splitEdited(before, {"15:30 Dentist", "Side street 2", "Bring the card"});
    EXPECT_EQ(after.minute, 15 * 60 + 30);
    EXPECT_EQ(after.summary, before.summary);
    EXPECT_EQ(after.location, std::vector<std::string>{"Side street 2"});
    EXPECT_EQ(after.description, before.description);
    // A line added at the end belongs to the description.
    after = splitEdited(before, {"14:00 Dentist", "Main street 5", "Bring the card", "and cash"});
    EXPECT_EQ(after.description, (std::vector<std::string>{"Bring the card", "and cash"}));
    EXPECT_EQ(descriptionText(after), "Bring the card\nand cash");
    // The time taken away keeps the time (the line is still the summary).
    after = splitEdited(before, {"Dentist moved", "Main street 5", "Bring the card"});
    EXPECT_EQ(after.minute, 14 * 60);
    EXPECT_EQ(summaryText(after), "Dentist moved");
}

TEST(BlockEdit, ALineAsItWasWrittenSplitsBackIntoItsFields) {
    const BlockFields f = splitBlock({"09:00 Call", "Room 4", "Dial in:", "PIN 1"}, true, 1, 1);
    EXPECT_EQ(f.minute, 9 * 60);
    EXPECT_EQ(f.summary, std::vector<std::string>{"Call"});
    EXPECT_EQ(f.location, std::vector<std::string>{"Room 4"});
    EXPECT_EQ(f.description, (std::vector<std::string>{"Dial in:", "PIN 1"}));
    EXPECT_EQ(linesOf(f), (std::vector<std::string>{"09:00 Call", "Room 4", "Dial in:", "PIN 1"}));
}

}  // namespace
