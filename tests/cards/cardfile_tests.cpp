// puhnum.dat end to end: what a visit to the card mode reads and writes.

#include <gtest/gtest.h>

#include <string>

#include "cards/cardreplay.h"

namespace {

TEST(CardFile, WithoutAFileThePileIsEmptyAndEscWritesTheHeader) {
    TempDir dir;
    // Up, Down and D have no card to act on here, and none of them may create one or end the run.
    const ReplayResult run = runCards(dir, "{Up}{Down}d{shot pile}{Esc}{Esc}");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.count(Beep), 2);  // Up and Down; D is silent
    EXPECT_FALSE(lastTextAt(run, 152, 238));
    const Image pile = run.shot("pile", 1);
    // The bounds are inclusive, so the area is 243 by 95 pixels, and the count demands that every
    // one of them has colour 15: no text or frame of a card may show.
    EXPECT_EQ(pile.count(148, 233, 390, 327, 15), (390 - 148 + 1) * (327 - 233 + 1));
    // A header alone is one record of 115 bytes, and its count of 0 makes it all zeros.
    EXPECT_EQ(dir.read(CardFileName), std::string(115, '\0'));
}

TEST(CardFile, ThreeCardsMakeFourRecords) {
    TempDir dir;
    // F2 is pressed on field 1, so no last name is typed and the three keys are a single blank.
    // Equal keys must still be stored as separate cards: 4 * 115 = 460 bytes with the header.
    const ReplayResult run = runCards(dir, "npA{F2}npB{F2}npC{F2}{Esc}{Esc}");
    EXPECT_EQ(run.status, 0);
    const std::optional<std::string> bytes = dir.read(CardFileName);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 460u);
    EXPECT_EQ((*bytes)[0], 0);
    EXPECT_EQ((*bytes)[1], 3);
    EXPECT_EQ((*bytes)[2], 0);
    EXPECT_EQ(keysOnDisk(dir), (std::vector<std::string>{" ", " ", " "}));
}

TEST(CardFile, BytesBehindTextsAndAfterACompanyNameSurvive) {
    // Every text carries bytes behind its length, the company card bytes 109 to 114,
    // and the header bytes 3 to 114; a new card sorting last makes the file be written.
    Card person = personCard("Ann", "Adams", "Main Street 1", "CA 1", "Town", "555");
    Card company = companyCard("Beta Ltd", "Road 2", "NY 2", "City", "777");
    // Only zero bytes are filled, and the texts above are all non-empty, so their length bytes
    // stay valid. isCompany is skipped because its 0 marks the person. The largest value, 0x80 +
    // 114 = 242, still fits a byte and is not zero.
    for (Card* card : {&person, &company}) {
        uint8_t* b = reinterpret_cast<uint8_t*>(card);
        for (size_t i = 1; i < CardSize; ++i)
            if (b[i] == 0 && i != offsetof(Card, isCompany)) b[i] = static_cast<uint8_t>(0x80 + i);
    }
    std::vector<uint8_t> before = cardFile({person, company});
    for (size_t i = 3; i < CardSize; ++i) before[i] = static_cast<uint8_t>(i);
    TempDir dir;
    dir.put(CardFileName, std::string(before.begin(), before.end()));

    // "Zed " sorts after both old keys, so the old cards keep their places and can be compared as
    // one block.
    const ReplayResult run = runCards(dir, "npX{Enter}Zed{F2}{Esc}{Esc}");
    EXPECT_EQ(run.status, 0);
    const std::optional<std::string> after = dir.read(CardFileName);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->size(), 4 * CardSize);
    EXPECT_EQ(static_cast<uint8_t>((*after)[1]), 3);
    // The comparison starts at byte 2, since byte 1 rises from 2 to 3. It runs through the rest of
    // the header and both old cards, 3 * 115 - 2 = 343 bytes.
    EXPECT_EQ(after->substr(2, 3 * CardSize - 2), std::string(before.begin() + 2, before.end()));
    EXPECT_EQ(keysOnDisk(dir), (std::vector<std::string>{"Adams", "Beta Ltd", "Zed "}));
}

TEST(CardFile, AFileOnlyViewedIsNotRewritten) {
    TempDir dir;
    putCards(dir, {personCard("Ann ", "Lee ")});
    std::string bytes = *dir.read(CardFileName);
    const ReplayResult run = runCards(dir, "{Esc}{Esc}");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read(CardFileName), bytes);
    // The whole directory is compared, so a helper file left behind would fail the test as well.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"KUVA.frc", "box.dat", CardFileName}));
}

// Files the card mode refuses: run-time error 100 naming the file, which stays as it was.
TEST(CardFile, DamagedFilesStopWithError100) {
    struct Case {
        const char* fixture;
        const char* why;
    };
    // The list holds at most 199 cards, so 200 is the first count refused. In the second file the
    // low byte alone would be a valid 3, and only with the high byte does it become 256 + 3 = 259.
    const Case cases[] = {
        {"cards/header-200.dat", "a header of 200 cards"},
        {"cards/header-high-byte.dat", "a count of 259 in the header's two bytes"},
        {"cards/short.dat", "a header of 2 cards before one record"},
        {"cards/empty.dat", "no header record"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.putFixture(CardFileName, c.fixture);
        const std::optional<std::string> before = dir.read(CardFileName);
        const ReplayResult run = runCards(dir, "{Esc}{Esc}");
        EXPECT_EQ(run.status, 100) << c.why;
        EXPECT_TRUE(run.traceHas("runtime-error 100")) << c.why;
        EXPECT_NE(run.err.find(CardFileName), std::string::npos) << c.why << ": " << run.err;
        EXPECT_EQ(dir.read(CardFileName), before) << c.why;
    }
}

TEST(CardFile, OverlongLengthBytesAreCutToTheirFields) {
    Card card = personCard("Annabelle", "Lee", "Main Street", "CA 90210", "Springfield", "555");
    std::memcpy(card.firstName.chars, "AnnabelleX", 10);
    card.firstName.len = 200;  // capacity 10
    card.lastName.len = 26;    // capacity 25
    std::memset(card.lastName.chars + 3, '.', 22);
    card.phone.len = 255;  // capacity 15
    std::memcpy(card.phone.chars, "123456789012345", 15);
    TempDir dir;
    putCards(dir, {card});
    const std::string before = *dir.read(CardFileName);
    // One card is printed without a pause, so the two {Esc} that follow leave the program.
    const ReplayResult run = runCards(dir, "p{Esc}{Esc}");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(lastTextAt(run, 152, 238), "AnnabelleXLee" + std::string(22, '.'));
    EXPECT_EQ(lastTextAt(run, 152, 294), "Phone: 123456789012345");
    // The cut names are 10 and 25 characters long, and with the line end that makes 37.
    EXPECT_EQ(run.printer.substr(0, 37), "AnnabelleXLee" + std::string(22, '.') + "\r\n");
    EXPECT_EQ(dir.read(CardFileName), before);  // written back as read: not at all
}

}  // namespace
