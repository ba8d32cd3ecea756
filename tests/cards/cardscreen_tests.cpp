// The card screen end to end: the front card, the name strips, browsing, deletion.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cards/cardreplay.h"

namespace {

// Drives the card mode with replayed keys and checks the result in three places: the texts in the
// trace, the pixels of the shots and the card file on disk. The piles hold Card01, Card02 and so
// on, so a name tells which card stands where. The selected card's name is drawn at (152, 238) and
// the cards after it go on the strips behind, whose places stripX and stripY compute. Some runs
// stop without leaving the program and then end with status 124 instead of 0.
std::string numbered(int i) {
    // Card01 takes seven bytes with its terminator, so there is room up to Card999; snprintf would
    // cut a longer number short.
    char name[8];
    std::snprintf(name, sizeof name, "Card%02d", i);
    return name;
}

std::vector<Card> numberedCards(int n) {
    std::vector<Card> cards;
    for (int i = 1; i <= n; ++i) cards.push_back(keyCard(numbered(i)));
    return cards;
}

std::string repeat(std::string_view keys, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += keys;
    return all;
}

// Strip k (1 … 13) of the pile: where the name of card selected + k stands.
int stripX(int k) { return 150 + 12 * k; }
// Each strip lies 12 to the right of the one before and 14 less in y: strip 1 is at (162, 219),
// strip 10 at (270, 93) and strip 13 at (306, 51).
int stripY(int k) { return 233 - 14 * k; }
// Both corners belong to the area, which gives 224 * 8 = 1792 pixels. A single pixel of a colour
// other than 15 makes the strip count as not blank.
bool stripBlank(const Image& page, int k) {
    return page.count(stripX(k), stripY(k), stripX(k) + 223, stripY(k) + 7, 15) == 224 * 8;
}

TEST(CardScreen, FrontCardAndStripsOfTwentyCardsWithCardTenSelected) {
    std::vector<Card> cards = numberedCards(20);
    // Index 9 is card 10, the one selected after nine Downs. The shot before the ninth Down
    // separates the drawing of that last move from all earlier drawing.
    cards[9] = personCard("Ann ", "Card10", "Main Street 1", "CA 90210", "Springfield", "555-1234");
    TempDir dir;
    putCards(dir, cards);
    const ReplayResult run =
        runCards(dir, repeat("{Down}", 8) + "{shot before}{Down}{shot pile}{Esc}{Esc}");
    ASSERT_EQ(run.status, 0);

    std::vector<TextEvent> drawn;
    for (const TextEvent& t : textsAfterShot(run, "before"))
        if (t.y > 40 && t.y < 330) drawn.push_back(t);  // leave out the clock and the page 0 texts
    // Listed in drawing order, since the texts are compared one by one: the front card first, then
    // the strips from the nearest one on. On screen a space is put between state and city, which
    // the card's own texts do not have.
    std::vector<std::tuple<int, int, std::string>> wanted = {
        {152, 238, "Ann Card10"},
        {152, 262, "Main Street 1"},
        {152, 274, "CA 90210 Springfield"},
        {152, 294, "Phone: 555-1234"},
    };
    for (int k = 1; k <= 10; ++k) wanted.emplace_back(stripX(k), stripY(k), numbered(10 + k));
    // Has to stop the test on a mismatch, because the loop below indexes drawn by the size of
    // wanted.
    ASSERT_EQ(drawn.size(), wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
        EXPECT_EQ(std::tie(drawn[i].x, drawn[i].y, drawn[i].text), wanted[i]) << "text " << i;
        EXPECT_EQ(drawn[i].colour, 0);
        EXPECT_EQ(drawn[i].font, "default");
    }
    const Image pile = run.shot("pile", 1);
    for (int k = 1; k <= 10; ++k) EXPECT_FALSE(stripBlank(pile, k)) << "strip " << k;
    // With card 10 of 20 selected, ten cards remain for the strips, so the last three of the 13
    // have no name.
    for (int k = 11; k <= 13; ++k) EXPECT_TRUE(stripBlank(pile, k)) << "strip " << k;
}

TEST(CardScreen, MovesPastEitherEndBeepAndChangeNothing) {
    TempDir dir;
    putCards(dir, numberedCards(2));
    const ReplayResult run =
        runCards(dir, "{shot first}{Up}{shot up}{Down}{shot last}{Down}{shot down}{Esc}{Esc}");
    ASSERT_EQ(run.status, 0);
    // One beep for Up on the first card and one for Down on the last; the Down between them moves
    // and is silent.
    EXPECT_EQ(run.count(Beep), 2);
    EXPECT_EQ(run.shot("first", 1).index, run.shot("up", 1).index);
    EXPECT_EQ(run.shot("last", 1).index, run.shot("down", 1).index);
    // Shows that a real move does change the page, without which the two equalities above would
    // prove little.
    EXPECT_NE(run.shot("first", 1).index, run.shot("last", 1).index);
    EXPECT_EQ(lastTextAt(run, 152, 238), "Card02");
}

TEST(CardScreen, DeletingTheSecondOfTwoCards) {
    TempDir dir;
    putCards(dir, numberedCards(2));
    // No Esc: the deletion is on disk as soon as it is made.
    const ReplayResult run = runCards(dir, "{Down}D{shot deleted}");
    EXPECT_EQ(run.status, 124);
    EXPECT_EQ(keysOnDisk(dir), std::vector<std::string>{"Card01"});
    // The deleted card was the last one, so the selection steps back to the card before it.
    EXPECT_EQ(lastTextAt(run, 152, 238), "Card01");
    const Image pile = run.shot("deleted", 1);
    for (int k = 1; k <= 13; ++k) EXPECT_TRUE(stripBlank(pile, k)) << "strip " << k;
}

TEST(CardScreen, DeletingACardMovesTheCardsAfterItForward) {
    struct Case {
        const char* keys;
        std::vector<std::string> after;     // on disk, without leaving the mode
        const char* front;                  // the selected card keeps its number
        std::optional<std::string> strip1;  // the name on the strip behind it, if any
    };
    // Deleting card 1 or 2 of three brings the next card to the selected number. Deleting card 3
    // leaves no card with that number, so card 2 is selected instead.
    const Case cases[] = {
        {"d", {"Card02", "Card03"}, "Card02", "Card03"},
        {"{Down}d", {"Card01", "Card03"}, "Card03", std::nullopt},
        {"{Down}{Down}d", {"Card01", "Card02"}, "Card02", std::nullopt},
    };
    for (const Case& c : cases) {
        TempDir dir;
        putCards(dir, numberedCards(3));
        const ReplayResult run = runCards(dir, std::string(c.keys) + "{shot deleted}");
        EXPECT_EQ(keysOnDisk(dir), c.after) << c.keys;
        EXPECT_EQ(lastTextAt(run, 152, 238), c.front) << c.keys;
        const Image pile = run.shot("deleted", 1);
        if (c.strip1) {
            EXPECT_EQ(lastTextAt(run, stripX(1), stripY(1)), c.strip1) << c.keys;
        }
        // Checks the pixels as well as the texts: a name left over from before the deletion would
        // show here although no new text was drawn.
        EXPECT_EQ(stripBlank(pile, 1), !c.strip1) << c.keys;
        EXPECT_TRUE(stripBlank(pile, 2)) << c.keys;
    }
}

TEST(CardScreen, TheLastCardIsNotDeleted) {
    TempDir dir;
    putCards(dir, numberedCards(1));
    // The whole file is compared, header included, so a refused deletion must not alter the count
    // either.
    const std::optional<std::string> before = dir.read(CardFileName);
    const ReplayResult run = runCards(dir, "dD{Up}{Down}{Esc}{Esc}");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.count(Beep), 2);  // Up and Down only
    EXPECT_EQ(dir.read(CardFileName), before);
}

TEST(CardScreen, EscShowsTheCalendarAsItWasLeft) {
    TempDir dir;
    putCards(dir, numberedCards(3));
    ReplayOptions options;
    // Calls runReplay itself because runCards would put its c before the first shot. The single
    // Esc leaves the card mode but not the program, hence the 124 below.
    options.keys = "{shot calendar}c{Down}d{Esc}{shot back}";
    const ReplayResult run = runReplay(dir, options);
    EXPECT_EQ(run.status, 124);
    EXPECT_EQ(run.shot("calendar", 0).index, run.shot("back", 0).index);
    const std::vector<std::string> lines = run.traceLines();
    // Searches from the end for the last switch of the visible page, the one made by Esc. In a
    // reverse iterator esc - 1 is the following line of the trace, so drawing has to turn to page
    // 0 right after showing it.
    const auto esc = std::find(lines.rbegin(), lines.rend(), "page visual 0");
    ASSERT_NE(esc, lines.rend());
    EXPECT_EQ(*(esc - 1), "page active 0");
}

}  // namespace
