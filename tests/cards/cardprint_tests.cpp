// Card printing end to end: the lines on paper, the pause after each 15 cards,
// and a printer that is not ready or fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cards/cardreplay.h"

namespace {

// Replays key presses against small piles of cards and checks what reaches the printer's file, the
// trace and the screen shots. The cards of lettered are named FA, FB and so on and take four lines
// each on paper, so lineCount tells how many were printed. The runs print with p and end with two
// more Esc than the boxes need, which leave the program with status 0. The two tests of a failing
// printer share one key string and one set of checks.
std::vector<Card> lettered(int n) {
    std::vector<Card> cards;
    cards.reserve(n);
    // With 31 cards the letters run past Z up to '_' (65 + 30 = 95), which is still a single
    // printable character.
    for (int i = 0; i < n; ++i)
        cards.push_back(personCard("F", std::string(1, char('A' + i)), "S", "Z", "C", "1"));
    return cards;
}

int lineCount(const std::string& printed) {
    int lines = 0;
    // The search goes on two characters later, past the pair just found; from the same place it
    // would find that pair again without end.
    for (size_t at = printed.find("\r\n"); at != std::string::npos;
         at = printed.find("\r\n", at + 2))
        ++lines;
    return lines;
}

constexpr const char* PauseText = "text 1 40 100 0 default 1 Hit c to continue";
constexpr const char* NotReadyText = "text 1 48 110 0 default 1 Printer is not ready";

TEST(CardPrint, PausesAfterEach15Cards) {
    struct Case {
        int cards;
        const char* keys;  // after P
        int lines;
        int pauses;
    };
    // The pause comes after card 15 even when no card is left. There c goes on and Esc stops: 31
    // cards with c{Esc} print 15 and 15 more, then stop at the second pause with 30 * 4 = 120
    // lines. In Cx{Up}c only the last key is an answer.
    const Case cases[] = {
        {14, "", 56, 0},      {15, "c", 60, 1},       {15, "{Esc}", 60, 1}, {16, "c", 64, 1},
        {16, "{Esc}", 60, 1}, {16, "Cx{Up}c", 64, 1}, {31, "cc", 124, 2},   {31, "c{Esc}", 120, 2},
    };
    for (const Case& c : cases) {
        TempDir dir;
        putCards(dir, lettered(c.cards));
        const ReplayResult run = runCards(dir, std::string("p") + c.keys + "{Esc}{Esc}");
        const std::string why = std::to_string(c.cards) + " cards, " + c.keys;
        EXPECT_EQ(run.status, 0) << why;
        EXPECT_EQ(lineCount(run.printer), c.lines) << why;
        EXPECT_EQ(run.count(PauseText), c.pauses) << why;
        // The printer stays open across the pauses: one open and one close span the whole job.
        EXPECT_EQ(run.count("printer open"), 1) << why;
        EXPECT_EQ(run.count("printer close"), 1) << why;
    }
}

TEST(CardPrint, ACapitalCLeavesThePauseBoxUp) {
    TempDir dir;
    putCards(dir, lettered(16));
    // The sixteenth card is still unprinted at the pause, so the job is not over when the shot is
    // taken.
    const ReplayResult run = runCards(dir, "{shot pile}pC{shot paused}c{shot done}{Esc}{Esc}");
    EXPECT_EQ(run.status, 0);
    const Image paused = run.shot("paused", 1);
    EXPECT_EQ(paused.at(35, 135), 10);
    EXPECT_TRUE(run.traceHas("text 1 40 120 0 default 1 Esc - Quit"));
    EXPECT_EQ(run.shot("pile", 1).index, run.shot("done", 1).index);  // no trace of the box
}

TEST(CardPrint, TheLinesOnPaper) {
    Card company = companyCard("Acme", "Road 1", "NY 2", "Metro", "999");
    // Fills the record from byte 83 to its end, so it has to come before the texts are set again.
    // The name is not set again and still prints as Acme, so it lies before that byte.
    std::memset(reinterpret_cast<uint8_t*>(&company) + 83, 'x', CardSize - 83);
    company.street = "Road 1";  // the tail of the record, not the texts, carries junk
    company.stateZip = "NY 2";
    company.city = "Metro";
    company.phone = "999";
    TempDir dir;
    putCards(dir, {company, personCard("Ann ", "Lee ", "Main St 1 ", "CA 9 ", "Town ", "555 ")});
    const ReplayResult run = runCards(dir, "p{Esc}{Esc}");
    EXPECT_EQ(run.status, 0);
    // Street, state and city follow each other with nothing added between them; the spaces on the
    // second card come from its own texts.
    EXPECT_EQ(run.printer,
              "Acme\r\nRoad 1NY 2Metro\r\npuh: 999\r\n\r\n"
              "Ann Lee \r\nMain St 1 CA 9 Town \r\npuh: 555 \r\n\r\n");
}

TEST(CardPrint, AnEmptyListOpensAndClosesThePrinter) {
    TempDir dir;
    const ReplayResult run = runCards(dir, "p{Esc}{Esc}");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.traceHas("printer open"));
    EXPECT_TRUE(run.traceHas("printer close"));
    EXPECT_EQ(run.printer, "");
}

TEST(CardPrint, OnlyStatus0x90IsReady) {
    // 0xD0 and 0x91 contain both bits of 0x90, while 0x10 and 0x80 contain one each. A test by
    // mask would let some of them through, so the whole byte has to match.
    for (const char* status : {"0xD0", "0x10", "0x00", "0x91", "0x80"}) {
        TempDir dir;
        putCards(dir, lettered(2));
        ReplayOptions options;
        options.printerStatus = status;
        // The x and c before the shot show that neither takes the box down; Esc does.
        const ReplayResult run =
            runCards(dir, "{shot pile}pxc{shot box}{Esc}{shot after}{Esc}{Esc}", options);
        EXPECT_EQ(run.status, 0) << status;
        EXPECT_TRUE(run.traceHas(NotReadyText)) << status;
        EXPECT_TRUE(run.traceHas("text 1 40 130 0 default 1 <Esc>")) << status;
        EXPECT_FALSE(run.traceHas("printer open")) << status;
        EXPECT_EQ(run.printer, "") << status;
        EXPECT_EQ(run.shot("box", 1).at(35, 135), 10) << status;
        EXPECT_EQ(run.shot("pile", 1).index, run.shot("after", 1).index) << status;
    }
}

// Expects a run of PrintThenBrowse over at least two lettered cards. closes is 0 when the printer
// could not be opened and 1 when it was opened and failed later. The last check needs the Down
// after the box: it brings the second card, FB, to the front.
void expectPrintEndsWithTheBox(const ReplayResult& run, int closes) {
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.traceHas(NotReadyText));
    EXPECT_EQ(run.count("printer close"), closes);
    EXPECT_EQ(run.shot("box", 1).at(35, 135), 10);
    EXPECT_EQ(lastTextAt(run, 152, 238), "FB");  // the mode goes on
}

constexpr const char* PrintThenBrowse = "p{shot box}{Esc}{Down}{Esc}{Esc}";

TEST(CardPrint, APrinterThatCannotBeOpenedIsNotFatal) {
    TempDir dir;
    putCards(dir, lettered(2));
    ReplayOptions options;
    options.printerOut = false;  // into a folder that is not there
    options.extraArgs = {"--printer-out", (dir.outputs() / "missing" / "printer.out").string()};
    expectPrintEndsWithTheBox(runCards(dir, PrintThenBrowse, options), 0);
}

TEST(CardPrint, APrinterThatFailsOnTheWayIsNotFatal) {
    TempDir dir;
    putCards(dir, lettered(2));
    // The printer's file is as large as files may grow: its first line fails.
    constexpr uint64_t Limit = 4 << 20;
    const std::filesystem::path out = dir.outputs() / "full.out";
    std::ofstream(out).close();
    // The file already fills the limit, so any byte added at its end is refused. This depends on
    // the printer appending; truncating the file would make room again.
    std::filesystem::resize_file(out, Limit);
    ReplayOptions options;
    options.printerOut = false;
    options.extraArgs = {"--printer-out", out.string()};
    // Needs a name to live through the run below; an unnamed temporary would be destroyed at its
    // own semicolon.
    const FileSizeLimit limit(Limit);
    expectPrintEndsWithTheBox(runCards(dir, PrintThenBrowse, options), 1);
}

}  // namespace
