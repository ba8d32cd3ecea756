// The card file's safety rules end to end: immediate saves, read-only files,
// C on an empty list, and a window closed in the middle of things.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cards/cardreplay.h"

namespace {

TEST(CardSafety, ACardIsOnDiskRightAfterF2) {
    TempDir dir;
    const ReplayResult run = runCards(dir, "npAnn{Enter}Lee{F2}");
    EXPECT_EQ(run.status, 124);  // the script ran out in the card mode
    const std::vector<Card> cards = cardsOnDisk(dir);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cardName(cards[0]), "Ann Lee ");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"KUVA.frc", CardFileName}));
}

TEST(CardSafety, AReadOnlyFileIsShownAndAChangeIsRefused) {
    TempDir dir;
    putCards(dir, {keyCard("Kim"), keyCard("Lee")});
    const std::filesystem::path file = dir.path() / CardFileName;
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    const std::optional<std::string> before = dir.read(CardFileName);

    const ReplayResult viewed = runCards(dir, "{Down}{Esc}{Esc}");
    EXPECT_EQ(viewed.status, 0);
    EXPECT_EQ(lastTextAt(viewed, 152, 238), "Lee");
    EXPECT_EQ(dir.read(CardFileName), before);

    const ReplayResult changed = runCards(dir, "d{Esc}{Esc}");
    EXPECT_EQ(changed.status, 5);
    EXPECT_TRUE(changed.traceHas("runtime-error 5"));
    EXPECT_EQ(dir.read(CardFileName), before);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

// Bytes that no reader looks at (a header's byte 0, bytes after the last card) do
// not make a read-only file that was only viewed count as changed.
TEST(CardSafety, AReadOnlyFileWithForeignBytesIsOnlyViewed) {
    TempDir dir;
    putCards(dir, {keyCard("Kim"), keyCard("Lee")});
    std::string bytes = *dir.read(CardFileName);
    bytes[0] = 1;
    dir.put(CardFileName, bytes + "junk");
    const std::filesystem::path file = dir.path() / CardFileName;
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    const std::optional<std::string> before = dir.read(CardFileName);

    const ReplayResult run = runCards(dir, "{Down}{Esc}{Esc}");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lastTextAt(run, 152, 238), "Lee");
    EXPECT_EQ(dir.read(CardFileName), before);
}

TEST(CardSafety, AFileThatMayNotBeReadIsNotReplacedByAnEmptyList) {
    // Root reads a file without read permission, so the run is a user's without that right.
    std::string whyNot;
    const std::optional<Identity> user = unprivilegedIdentity(whyNot);
    if (!user) GTEST_SKIP() << whyNot;
    TempDir dir;
    putCards(dir, {keyCard("Kim")});
    const std::filesystem::path file = dir.path() / CardFileName;
    ASSERT_EQ(chmod(file.c_str(), 0200), 0);
    const ReplayResult run = runCards(dir, "npAnn{F2}{Esc}{Esc}", {.runAs = user});
    EXPECT_EQ(run.status, 5);
    EXPECT_NE(run.err.find(CardFileName), std::string::npos) << run.err;
    EXPECT_FALSE(run.traceHas("key 110"));  // stopped on entry, before N was read
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(keysOnDisk(dir), std::vector<std::string>{"Kim"});
}

TEST(CardSafety, COnAnEmptyListOnlyBeeps) {
    TempDir dir;
    const ReplayResult run = runCards(dir, "{shot pile}c{shot after}C{Esc}{Esc}");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.count(Beep), 2);
    EXPECT_FALSE(run.traceHas("text 1 40 110 0 default 1 F2 - Save"));
    EXPECT_EQ(run.shot("pile", 1).index, run.shot("after", 1).index);
    EXPECT_EQ(dir.read(CardFileName), std::string(CardSize, '\0'));
}

// A closed window finishes an open form as F2 would, then the program ends with 0.
TEST(CardSafety, ClosingTheWindowInAFormStoresTheCard) {
    struct Case {
        const char* keys;  // after C, before {close}
        std::vector<std::string> names;
        const char* why;
    };
    const Case cases[] = {
        {"npAnn{Enter}Le", {"B", "Ann Le "}, "in the middle of a field"},
        {"n", {"  ", "B"}, "at the choice of kind: a person's card"},
        {"ns", {" ", "B"}, "a company's card on field 2"},
        {"cX", {"X B"}, "a change"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        putCards(dir, {keyCard("B")});
        const ReplayResult run = runCards(dir, std::string(c.keys) + "{close}");
        EXPECT_EQ(run.status, 0) << c.why;
        EXPECT_TRUE(run.traceHas("close")) << c.why;
        std::vector<std::string> names;
        for (const Card& card : cardsOnDisk(dir)) names.push_back(cardName(card));
        EXPECT_EQ(names, c.names) << c.why;
    }
}

TEST(CardSafety, ClosingTheWindowAtThePauseEndsThePrint) {
    TempDir dir;
    putCards(dir, std::vector<Card>(16, keyCard("B")));
    const ReplayResult run = runCards(dir, "p{close}");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.traceHas("text 1 40 100 0 default 1 Hit c to continue"));
    EXPECT_TRUE(run.traceHas("printer close"));
    std::string card = "B\r\n\r\npuh: \r\n\r\n";
    std::string fifteen;
    for (int i = 0; i < 15; ++i) fifteen += card;
    EXPECT_EQ(run.printer, fifteen);
}

TEST(CardSafety, ClosingTheWindowAtTheFullListBox) {
    std::vector<Card> cards(199, keyCard("B"));
    TempDir dir;
    putCards(dir, cards);
    const std::optional<std::string> before = dir.read(CardFileName);
    const ReplayResult run = runCards(dir, "n{close}");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.traceHas("text 1 40 100 0 default 1 File is full"));
    EXPECT_EQ(dir.read(CardFileName), before);
}

}  // namespace
