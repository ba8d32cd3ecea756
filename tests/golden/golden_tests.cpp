// Golden screens: every screen of the organiser, drawn by dayvane-replay on a
// fixed day (Sunday 20 December 2026, 10:00) and compared whole, pixel for
// pixel, with its reference in this folder. README.md here says how to make the
// references again after an intended change.
//
// December 2026 starts on a Tuesday: from the cursor on the 20th, Up goes to
// the 13th and Left to the 19th.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/cardreplay.h"
#include "support/casename.h"
#include "support/golden.h"
#include "support/replay.h"

namespace {

// A note file's bytes: 25 lines with CR LF.
std::string noteFile(const std::vector<std::string>& lines) {
    std::string bytes;
    for (size_t n = 0; n < 25; ++n) bytes += (n < lines.size() ? lines[n] : "") + "\r\n";
    return bytes;
}

// A box.dat of 2026 with these days of December marked.
void putDecemberMarks(TempDir& dir, const std::vector<int>& days) {
    std::string box(2232, '\0');
    for (int day : days) box[2 * (372 + 11 * 31 + day - 1)] = 1;  // this year's slot, December
    dir.put("box.dat", box);
    dir.setYear("box.dat", 2026);
}

// Marks on the 3rd (its file is gone), the 13th and the 24th (notes).
void marksAndNotes(TempDir& dir) {
    putDecemberMarks(dir, {3, 13, 24});
    dir.put("13122026.dat", noteFile({"Dentist at 9:30", "Buy stamps"}));
    dir.put("24122026.dat", noteFile({"Christmas Eve"}));
}

// Today's note, which opens by itself at the start.
void todaysNote(TempDir& dir) {
    putDecemberMarks(dir, {20});
    dir.put("20122026.dat", noteFile({"Fourth Sunday of Advent", "", "Call Anna about the",
                                      "  concert tickets", "Water the plants"}));
}

// 11 February 2026 has its note, in the file that 1 December's would have.
void sharedFileName(TempDir& dir) {
    std::string box(2232, '\0');
    box[2 * (372 + 1 * 31 + 11 - 1)] = 1;  // this year's slot, February
    dir.put("box.dat", box);
    dir.setYear("box.dat", 2026);
    dir.put("1122026.dat", noteFile({"Ski trip"}));
}

std::vector<Card> someCards() {
    return {
        personCard("Anna ", "Berg", "Lake Road 4", "TX 75001", "Addison", "555-0101"),
        companyCard("City Library", "Main Street 1", "TX 75002", "Allen", "555-0102"),
        personCard("Carl ", "Dahl", "Hill Lane 12", "TX 75006", "Carrollton", "555-0103"),
        personCard("Eva ", "Falk", "Pine Street 3", "TX 75007", "Carrollton", "555-0104"),
        personCard("Gus ", "Holm", "Oak Avenue 77", "TX 75010", "Carrollton", "555-0105"),
        personCard("Ida ", "Jensen", "Elm Court 5", "TX 75013", "Allen", "555-0106"),
        personCard("Kai ", "Lund", "River Road 9", "TX 75019", "Coppell", "555-0107"),
        companyCard("Main Garage", "Depot Street 2", "TX 75024", "Plano", "555-0108"),
        personCard("Nils ", "Olsen", "Bay Road 21", "TX 75025", "Plano", "555-0109"),
        personCard("Pia ", "Quist", "Mill Street 8", "TX 75034", "Frisco", "555-0110"),
        personCard("Rolf ", "Strand", "Park Lane 14", "TX 75035", "Frisco", "555-0111"),
        personCard("Tove ", "Ulf", "Sea View 6", "TX 75038", "Irving", "555-0112"),
        personCard("Vera ", "Wik", "Field Road 30", "TX 75039", "Irving", "555-0113"),
        personCard("Axel ", "Young", "Bridge Street 11", "TX 75040", "Garland", "555-0114"),
        personCard("Bo ", "Zorn", "Harbour Road 1", "TX 75041", "Garland", "555-0115"),
        personCard("Cia ", "Zorn", "Harbour Road 1", "TX 75041", "Garland", "555-0116"),
        personCard("Dag ", "Zorn", "Harbour Road 3", "TX 75041", "Garland", "555-0117"),
    };
}

void cards(TempDir& dir) { putCards(dir, someCards()); }

// 199 cards: the file is full.
void fullCardFile(TempDir& dir) {
    std::vector<Card> all;
    for (int i = 1; i <= 199; ++i) all.push_back(keyCard("Card" + std::to_string(1000 + i)));
    putCards(dir, all);
}

void nothing(TempDir&) {}

struct Screen {
    const char* name;                // the reference is NAME-pageN.png for each page kept
    void (*prepare)(TempDir&);       // the program's folder before the run
    const char* keys;                // the key script, with {shot NAME} (or the final pages)
    std::vector<int> pages;          // the pages compared
    const char* printerStatus = "";  // --printer-status when not empty
};

const Screen screens[] = {
    // The calendar with three marked days; page 1 is the blank page shown while it is drawn.
    {"calendar", marksAndNotes, "{shot calendar}{Esc}", {0, 1}},
    {"calendar-next-month", marksAndNotes, "{PgDn}{shot calendar-next-month}{Esc}", {0}},
    {"note-today", todaysNote, "{shot note-today}{F2}{Esc}", {0}},
    {"note-shown", marksAndNotes, "{Up}S{Down}{shot note-shown}{F2}{Esc}", {0}},
    {"note-new", marksAndNotes, "{Left}NMeet Tom{shot note-new}{F2}{Esc}", {0}},
    {"info", marksAndNotes, "I{shot info}{Enter}{Esc}", {0}},
    {"overwrite", marksAndNotes, "{Up}N{shot overwrite}n{Esc}", {0}},
    {"delete", marksAndNotes, "{Up}D{shot delete}n{Esc}", {0}},
    // N on the 1st, whose file name 1122026.dat is that of 11 February's note.
    {"file-in-use",
     sharedFileName,
     "{Up}{Up}{Left}{Left}{Left}{Left}{Left}N{shot file-in-use}{Esc}{Esc}",
     {0}},
    {"file-not-found",
     marksAndNotes,
     "{Up}{Up}{Left}{Left}{Left}S{shot file-not-found}x{Esc}",
     {0}},
    {"printer-not-ready", marksAndNotes, "{Up}P{shot printer-not-ready}{Esc}{Esc}", {0}, "0x10"},
    // What Esc leaves: the banner over the calendar on page 0, page 1 still blank.
    {"final", marksAndNotes, "{Esc}", {0, 1}},
    // The card pile on page 1; page 0 keeps the calendar for the way back.
    {"card-pile", cards, "c{Down}{Down}{shot card-pile}{Esc}{Esc}", {0, 1}},
    // D takes the front card away at once: the card mode asks nothing first.
    {"card-delete", cards, "c{Down}{Down}d{shot card-delete}{Esc}{Esc}", {1}},
    {"card-empty", nothing, "c{shot card-empty}{Esc}{Esc}", {1}},
    {"card-kind", cards, "cn{shot card-kind}p{F2}{Esc}{Esc}", {1}},
    {"card-form-person",
     cards,
     "cnpJohn{Enter}Smith{Enter}{shot card-form-person}{F2}{Esc}{Esc}",
     {1}},
    {"card-form-company", cards, "cnsNorth Bakery{shot card-form-company}{F2}{Esc}{Esc}", {1}},
    {"card-change", cards, "cc{shot card-change}{F2}{Esc}{Esc}", {1}},
    {"card-file-full", fullCardFile, "cn{shot card-file-full}{Esc}{Esc}{Esc}", {1}},
    {"card-printer-not-ready",
     cards,
     "cp{shot card-printer-not-ready}{Esc}{Esc}{Esc}",
     {1},
     "0x10"},
    {"card-print-pause", cards, "cp{shot card-print-pause}{Esc}{Esc}{Esc}", {1}},
    {"biorhythm", nothing, "b{shot biorhythm}{close}", {1}},
    {"biorhythm-two-persons",
     nothing,
     "b15 06 196001 01 1970{F2}{shot biorhythm-two-persons}{Esc}{Esc}",
     {1}},
    // A chart after the last leap year of the first table (2008): the physical
    // peak on the 12th, the emotional on the 6th.
    {"biorhythm-january-2027",
     nothing,
     "b15 06 1960{Enter}{Del}{Del}{Del}{Del}{Del}{Del}{Del}01 2027{F2}"
     "{shot biorhythm-january-2027}{Esc}{Esc}",
     {1}},
    // A leap February after 2008 has its 29 columns.
    {"biorhythm-february-2028",
     nothing,
     "b29 02 199601 01 1970{Del}{Del}{Del}{Del}{Del}{Del}{Del}02 2028{F2}"
     "{shot biorhythm-february-2028}{Esc}{Esc}",
     {1}},
};

// A failing case is named by its screen.
void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

class GoldenScreen : public ::testing::TestWithParam<Screen> {};

TEST_P(GoldenScreen, IsDrawnAsItsReference) {
    const Screen& screen = GetParam();
    TempDir dir;
    screen.prepare(dir);
    ReplayOptions options;
    options.keys = screen.keys;
    if (*screen.printerStatus != 0) options.printerStatus = screen.printerStatus;
    const ReplayResult run = runReplay(dir, options);
    EXPECT_EQ(run.status, 0) << run.err;  // every script ends the program with Esc or a close
    const std::string shot = screen.name;
    for (int page : screen.pages)
        expectGolden(run.shot(shot, page), shot + "-page" + std::to_string(page));
}

INSTANTIATE_TEST_SUITE_P(Screens, GoldenScreen, ::testing::ValuesIn(screens), caseName);

}  // namespace
