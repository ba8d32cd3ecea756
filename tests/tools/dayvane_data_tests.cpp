// dayvane-data end to end: the commands run on a test folder, then the files
// they left, their output and status, and what the organiser shows of them.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/cardfile.h"
#include "data/folderlock.h"
#include "exchange/calendarevent.h"
#include "shell/calendar_screen.h"
#include "support/buildpaths.h"
#include "support/casename.h"
#include "support/replay.h"

namespace {

// Runs the dayvane-data program as a child process on a temporary folder and checks what it
// prints, the status it ends with and the bytes it leaves. Small builders lay out a folder by
// hand: day marks in box.dat, one note file a day, cards in puhnum.dat, and input files kept apart
// from them. A typical test fills a folder, runs a command through runData, then reads the folder
// back with the matching readers or compares snapshots taken before and after. Some tests also
// replay keys in the organiser on the same folder. The date is pinned with --date, so the window
// of years and the expected weekdays stay the same whenever the tests run.
constexpr const char* Today = "2026-12-20";  // a Sunday; the window is 2025 … 2027

// Puts the program, the folder and the pinned date in front of the arguments, so a test names just
// the command and its own options. Tests that need another date, an environment variable or no
// --dir build their command line themselves.
ProcessRun runData(TempDir& dir, std::vector<std::string> args) {
    std::vector<std::string> command = {testpaths::dataTool, "--dir", dir.path().string(), "--date",
                                        Today};
    command.insert(command.end(), args.begin(), args.end());
    return runProcess(command);
}

// A box.dat dated this year with the days marked (slot 1 last year … 3 next year).
std::string marksFile(const std::vector<CivilDay>& days) {
    // Three years of twelve months of 31 days at two bytes a day: 3 * 12 * 31 * 2 = 2232. Short
    // months keep their unused places, so a day's place follows from the date without a calendar.
    std::string bytes(2232, '\0');
    for (const CivilDay& d : days) {
        // 372 is 12 * 31, the places of one year. 20 December 2026 gives 372 + 341 + 19 = 732, so
        // its mark is byte 1464. The year has to lie in 2025 to 2027, or the index falls outside
        // the string.
        const int index = (d.year - 2025) * 372 + (d.month - 1) * 31 + (d.day - 1);
        bytes[2 * index] = 1;
    }
    return bytes;
}

// Replaces the whole of box.dat, so marks from an earlier call are gone and a later call must name
// them again. The date is set after the write because writing the file would date it anew, and the
// slots are read relative to the year of that date.
void putMarks(TempDir& dir, const std::vector<CivilDay>& days) {
    dir.put("box.dat", marksFile(days));
    dir.setYear("box.dat", 2026);
}

// A missing file or one of another size counts as not marked, and the size is tested before the
// day is indexed. Both bytes of the day's place are compared, so a mark with a stray second byte
// fails too.
bool marked(const TempDir& dir, CivilDay d) {
    const std::optional<std::string> bytes = dir.read("box.dat");
    const int index = (d.year - 2025) * 372 + (d.month - 1) * 31 + (d.day - 1);
    return bytes && bytes->size() == 2232 && (*bytes)[2 * index] == 1 &&
           (*bytes)[2 * index + 1] == 0;
}

// Note lines as the organiser writes them: 25 lines ended by CR LF.
std::string noteFile(const std::vector<std::string>& lines) {
    // A line not given becomes one blank rather than nothing, and lines past the 25th are dropped.
    // An empty string that is given stays empty, so {"a", ""} has an empty second line and a blank
    // third.
    std::string bytes;
    for (size_t n = 0; n < 25; ++n) bytes += (n < lines.size() ? lines[n] : " ") + "\r\n";
    return bytes;
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> folderBytes(const TempDir& dir) {
    // Holds names and contents but no file dates. A test that must show a file was not even
    // rewritten has to compare its modification time as well.
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.list()) files[name] = dir.read(name).value_or("");
    return files;
}

// Writes beside the data folder, in the outputs, so an input file does not appear in folderBytes
// or change a before-and-after comparison. Binary mode keeps the line ends exactly as the test
// spelled them, which matters where a line number is expected.
std::string writeInput(TempDir& dir, const std::string& name, const std::string& text) {
    const std::filesystem::path path = dir.outputs() / name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path.string();
}

std::string calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:test\r\n" + body + "END:VCALENDAR\r\n";
}

// There is no DTEND, so the event covers its one day. Anything in more follows the summary inside
// the event and has to be complete lines, each ended by CR LF.
std::string allDay(const std::string& uid, const std::string& date, const std::string& summary,
                   const std::string& more = "") {
    return "BEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20261201T000000Z\r\nDTSTART;VALUE=DATE:" + date + "\r\nSUMMARY:" + summary +
           "\r\n" + more + "END:VEVENT\r\n";
}

TEST(DataAgenda, ListsEachNotedDayWithItsLinesIndentedAndNothingForOthers) {
    TempDir dir;
    putMarks(dir, {{2026, 12, 20}, {2026, 12, 22}, {2026, 12, 23}, {2026, 12, 30}});
    // 0x82 is é in the DOS code page of the note files and is expected as UTF-8 on output. Blanks
    // at a line's end and blank lines at the note's end disappear, while leading blanks and blank
    // lines in between stay.
    dir.put("20122026.dat", noteFile({"Coffee with Anna   ", "", "  at the caf\x82", "", "   "}));
    dir.put("22122026.dat", noteFile({"", "Dentist 8:30\x1b[2J"}));  // an escape code goes out as ?
    // 23 December is marked but its file is gone; 21 December has a file but no mark.
    dir.put("21122026.dat", noteFile({"not marked"}));
    dir.put("30122026.dat", noteFile({"past the days asked for"}));
    // The count includes today: three days are 20, 21 and 22 December, which leaves out the note
    // of the 30th.
    const ProcessRun run = runData(dir, {"agenda", "--days", "3"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Each line of a note is indented by two blanks, so "  at the café" comes out with four and an
    // inner empty line as two blanks alone. One empty line separates two days, and none follows
    // the last.
    EXPECT_EQ(run.out,
              "2026-12-20 Sunday\n  Coffee with Anna\n  \n    at the café\n\n"
              "2026-12-22 Tuesday\n  \n  Dentist 8:30?[2J\n");
    const ProcessRun none = runData(dir, {"agenda"});
    EXPECT_EQ(none.status, 0);
    // Two days end on 21 December, so the noted 22nd is the first day past the range.
    EXPECT_EQ(runData(dir, {"agenda", "--days", "2"}).out.find("2026-12-22"), std::string::npos);
    TempDir empty;
    // 366 is the largest count the option takes. A folder without box.dat is one the organiser has
    // not yet filled, so the result is success with no output, not an error.
    const ProcessRun nothing = runData(empty, {"agenda", "--days", "366"});
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.out, "");
}

TEST(DataExport, NotesAreAllDayEventsWithSummaryDescriptionAndTheFilesDate) {
    TempDir dir;
    // The first and last day of the three-year window, where a wrong index or a wrong end date
    // would show first.
    putMarks(dir, {{2025, 1, 1}, {2027, 12, 31}});
    // The name is day, month and year without padding, so 1 January 2025 is 112025.dat. The
    // leading empty line is passed over for the summary, the next line becomes the description,
    // and the blanks around both are trimmed.
    dir.put("112025.dat", noteFile({"", "  New Year  ", "second line  ", "", "   "}));
    dir.put("31122027.dat", noteFile({"Last day, really"}));
    dir.setYear("112025.dat", 2025);  // 1 July 2025, noon local time
    const ProcessRun run = runData(dir, {"export", "ics"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& ics = run.out;
    // DTEND names the day after, as iCalendar's end date is exclusive: 31 December 2027 ends on
    // 20280101, past the window itself. The comma in the second summary has to be escaped with a
    // backslash.
    for (const char* line : {"BEGIN:VCALENDAR\r\n", "VERSION:2.0\r\n", "UID:dayvane-20250101\r\n",
                             "DTSTART;VALUE=DATE:20250101\r\n", "DTEND;VALUE=DATE:20250102\r\n",
                             "SUMMARY:New Year\r\n", "DESCRIPTION:second line\r\n",
                             "TRANSP:TRANSPARENT\r\n", "UID:dayvane-20271231\r\n",
                             "DTEND;VALUE=DATE:20280101\r\n", "SUMMARY:Last day\\, really\r\n"})
        EXPECT_NE(ics.find(line), std::string::npos) << line << " not in\n" << ics;
    // The expected stamp is taken from the file's real modification time and turned into UTC, so
    // the check holds in whatever zone the test runs.
    struct stat st {};
    ASSERT_EQ(stat((dir.path() / "112025.dat").c_str(), &st), 0);
    std::tm utc{};
    gmtime_r(&st.st_mtime, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "DTSTAMP:%Y%m%dT%H%M%SZ\r\n", &utc);
    EXPECT_NE(ics.find(stamp), std::string::npos) << stamp;
}

// Texts carry one blank at their end, as the card file keeps them, and a field left empty is a
// single blank. The exports are expected to trim the first and leave out or empty the second.
Card person(const char* first, const char* last, const char* phone = " ") {
    Card c;
    c.firstName = first;
    c.lastName = last;
    c.street = "Katu 1 ";
    c.stateZip = "90100 ";
    c.city = "Oulu ";
    c.phone = phone;
    return c;
}

// The name goes in through setCompanyName once the company flag is set, and is read back with
// companyName. The address fields are single blanks, which is why a company made here exports
// without an ADR line.
Card company(const char* name) {
    Card c;
    c.isCompany = 1;
    setCompanyName(c, name);
    c.street = " ";
    c.stateZip = " ";
    c.city = " ";
    c.phone = "555-0100 ";
    return c;
}

// The file begins with a header the size of one card, whose second byte is the number of cards;
// card i follows at CardSize * (i + 1). Cards are written in the order given and not sorted, so
// the caller has to pass them in key order. The copy relies on Card having the very layout of the
// record.
void putCardFile(TempDir& dir, const std::vector<Card>& cards) {
    std::string bytes(CardSize * (cards.size() + 1), '\0');
    bytes[1] = static_cast<char>(cards.size());
    for (size_t i = 0; i < cards.size(); ++i)
        std::memcpy(&bytes[CardSize * (i + 1)], &cards[i], CardSize);
    dir.put("puhnum.dat", bytes);
}

// Gives the cards in file order, or none when the file is missing or shorter than its header. The
// count in the header is believed, so the file must hold as many cards as it says.
std::vector<Card> cardsIn(const TempDir& dir) {
    std::vector<Card> cards;
    const std::string bytes = dir.read("puhnum.dat").value_or("");
    // The size test comes first because bytes[1] is read right after it. The cast matters above
    // 127 cards: where char is signed, a count of 199 would read as -57 and the loop would not
    // run.
    for (size_t i = 1; bytes.size() >= CardSize && i <= static_cast<uint8_t>(bytes[1]); ++i) {
        Card c;
        std::memcpy(&c, bytes.data() + CardSize * i, CardSize);
        cards.push_back(c);
    }
    return cards;
}

TEST(DataExport, CardsAsVCard3And4AndCsvInCardOrder) {
    TempDir dir;
    // The semicolon in the company name has to be escaped in vCard but needs no quotes in CSV, and
    // 0x84 is ä in the file's code page. The two cards are already in key order, as putCardFile
    // wants them.
    putCardFile(dir, {company("Acme; Oy "), person("Matti ", "M\x84kel\x84 ", "040 123 ")});
    const ProcessRun v3 = runData(dir, {"export", "vcf"});
    ASSERT_EQ(v3.status, 0) << v3.err;
    // A UID is 29 characters, the 13 of "dayvane-card-" and 16 more. It is taken from the output
    // instead of being spelled out here; the first UID belongs to the company and the last one,
    // found with rfind, to the person.
    const std::string acmeUid = v3.out.substr(v3.out.find("UID:") + 4, 29);
    EXPECT_EQ(acmeUid.substr(0, 13), "dayvane-card-");
    // Comparing the whole text also proves what is absent: the company has no ADR line. Its N line
    // is present though empty, since vCard 3.0 requires one.
    EXPECT_EQ(
        v3.out,
        "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Dayvane//dayvane-data//EN\r\nUID:" + acmeUid +
            "\r\nN:;;;;\r\nFN:Acme\\; Oy\r\nORG:Acme\\; Oy\r\nTEL:555-0100\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Dayvane//dayvane-data//EN\r\nUID:" +
            v3.out.substr(v3.out.rfind("UID:") + 4, 29) +
            "\r\nN:Mäkelä;Matti;;;\r\nFN:Matti Mäkelä\r\nADR:;;Katu 1;Oulu;;90100;\r\n"
            "TEL:040 123\r\nEND:VCARD\r\n");
    // KIND exists from vCard 4.0 on, so the company is told apart by it there. The UID is the same
    // in both versions.
    const ProcessRun v4 = runData(dir, {"export", "vcf", "--vcard", "4.0"});
    EXPECT_NE(v4.out.find("VERSION:4.0\r\nPRODID:-//Dayvane//dayvane-data//EN\r\nUID:" + acmeUid +
                          "\r\nKIND:org\r\n"),
              std::string::npos)
        << v4.out;
    // The UID stays from one export to the next, and follows the names only.
    putCardFile(dir, {company("Acme; Oy "), person("Matti ", "M\x84kel\x84 ", "050 999 ")});
    // The company is the first card, so its UID must stand at the same offset as before, although
    // the other card's phone number has changed.
    EXPECT_EQ(runData(dir, {"export", "vcf"}).out.find(acmeUid), v3.out.find(acmeUid));
    const ProcessRun csv = runData(dir, {"export", "csv"});
    EXPECT_EQ(csv.out,
              "kind,last,first,company,street,st_zip,city,phone\r\n"
              "company,,,Acme; Oy,,,,555-0100\r\n"
              "person,Mäkelä,Matti,,Katu 1,90100,Oulu,050 999\r\n");
    // The file written with -o must hold the same bytes as standard output. It is read in binary
    // so that the CR LF line ends are compared too.
    const std::string file = (dir.outputs() / "cards.csv").string();
    EXPECT_EQ(runData(dir, {"export", "csv", "-o", file}).status, 0);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), csv.out);
}

// The iCalendar codec is a module of its own: a copy of the program without it
// beside it still does every card command and the search, and a calendar
// command says why it cannot, with status 69, before it touches the folder.
TEST(DataCalendarModule, CardCommandsDoWithoutItCalendarCommandsSayItIsMissing) {
    TempDir dir;
    putCardFile(dir, {company("Acme; Oy "), person("Matti ", "M\x84kel\x84 ", "040 123 ")});
    // The program is copied into a folder of its own, so that it finds no codec module beside it.
    // Running it from its usual place would load the module and prove nothing.
    const std::filesystem::path alone = dir.outputs() / "alone";
    std::filesystem::create_directories(alone);
    const std::string program = (alone / "dayvane-data").string();
    std::filesystem::copy_file(testpaths::dataTool, program);
    auto runAlone = [&](std::vector<std::string> args) {
        std::vector<std::string> command = {program, "--dir", dir.path().string(), "--date", Today};
        command.insert(command.end(), args.begin(), args.end());
        return runProcess(command);
    };
    // The expected text comes from the complete program on the same folder, so these checks hold
    // whatever the exports look like in detail.
    EXPECT_EQ(runAlone({"export", "vcf"}).out, runData(dir, {"export", "vcf"}).out);
    EXPECT_EQ(runAlone({"export", "csv"}).out, runData(dir, {"export", "csv"}).out);
    EXPECT_EQ(runAlone({"search", "oulu"}).status, 0);
    const std::string cards = writeInput(dir, "more.csv",
                                         "kind,last,first,company,street,st_zip,city,phone\r\n"
                                         "person,Virtanen,Liisa,,,,,\r\n");
    EXPECT_EQ(runAlone({"import", "csv", cards}).status, 0);
    // Taken after the CSV import, which is meant to write. From here on the commands must leave
    // the folder as it is.
    const std::map<std::string, std::string> before = folderBytes(dir);
    const std::string events = writeInput(dir, "in.ics", calendar(allDay("u1", "20261221", "Eve")));
    // The input calendar is a valid one and sync is given no folders, yet each ends with 69: the
    // missing module is reported ahead of any other complaint about the arguments.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"import", "ics", events}, {"export", "ics"}, {"sync"}}) {
        const ProcessRun run = runAlone(args);
        EXPECT_EQ(run.status, 69) << args[0] << " " << run.err;
        EXPECT_NE(run.err.find("the iCalendar codec cannot be loaded: no dayvane-data-calendar.so"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "") << args[0];
    }
    EXPECT_EQ(folderBytes(dir), before);
}

TEST(DataImportIcs, AddsAfterTheLastLineMakesNewNotesAndSkipsByTheRules) {
    TempDir dir;
    putMarks(dir, {{2026, 12, 24}, {2026, 1, 11}});
    dir.put("24122026.dat", noteFile({"Buy a tree", "", "Wrap gifts", "   "}));
    dir.put("1112026.dat", noteFile({"11 January's note"}));  // shared with 1 November
    // 24 lines are in use, which leaves room for exactly one more in a note of 25.
    std::vector<std::string> full;
    for (int n = 1; n <= 24; ++n) full.push_back("line " + std::to_string(n));
    // Writes box.dat anew with the two earlier marks and 28 December, because putMarks does not
    // add to what is there.
    putMarks(dir, {{2026, 12, 24}, {2026, 1, 11}, {2026, 12, 28}});
    dir.put("28122026.dat", noteFile(full));
    const std::string ics = calendar(
        allDay("a", "20261224", "Christmas Eve",
               "LOCATION:Grandma's\r\nDESCRIPTION:Bring a cake\r\n") +
        "BEGIN:VEVENT\r\nUID:b\r\nDTSTAMP:20261201T000000Z\r\nDTSTART:20261227T093000\r\nSUMMARY:"
        "A timed event whose summary is far too long for one note line\r\nEND:VEVENT\r\n" +
        allDay("c", "20261101", "Shares a file with 11 January") +
        allDay("d", "20281224", "Two years ahead") +
        allDay("e", "20261228", "Would be line 26", "DESCRIPTION:and 27\r\n") +
        allDay("f", "20261228", "Fits as line 25") + allDay("g", "20261224", "Christmas Eve"));
    const std::string file = writeInput(dir, "in.ics", ics);
    const ProcessRun run = runData(dir, {"import", "ics", file});
    ASSERT_EQ(run.status, 0) << run.err;
    // a, b and f are imported; g, c, d and e are skipped, in the order of the reasons printed. The
    // two numbers add up to the seven events of the file.
    EXPECT_EQ(run.out,
              "imported 3, skipped 4: 1 already there, 1 file name shared with a noted day, "
              "1 outside the window, 1 past line 25\n");
    // The new lines go straight after the last line with text, over the blank ones at the end. The
    // empty line between the two old entries is kept.
    EXPECT_EQ(dir.read("24122026.dat"), noteFile({"Buy a tree", "", "Wrap gifts", "Christmas Eve",
                                                  "Grandma's", "Bring a cake"}));
    // A timed event begins with its time, and a long summary is broken between words: the first
    // line is 44 characters, and "long" would have made it 49.
    EXPECT_EQ(dir.read("27122026.dat"),
              noteFile({"09:30 A timed event whose summary is far too", "long for one note line"}));
    EXPECT_TRUE(marked(dir, {2026, 12, 27}));
    EXPECT_FALSE(marked(dir, {2026, 11, 1}));
    // The file two days share stays with the day that is marked. Adding 1 November's event would
    // have shown it under 11 January as well.
    EXPECT_EQ(dir.read("1112026.dat"), noteFile({"11 January's note"}));
    full.push_back("Fits as line 25");
    EXPECT_EQ(dir.read("28122026.dat"), noteFile(full));

    // The same file again changes nothing, not even a file's date.
    const std::map<std::string, std::string> before = folderBytes(dir);
    // folderBytes compares contents alone, so a rewrite with the same bytes would go unseen there.
    // The date of box.dat has a meaning of its own, the year its slots belong to, and is compared
    // down to the nanosecond.
    struct stat marksBefore {};
    stat((dir.path() / "box.dat").c_str(), &marksBefore);
    const ProcessRun again = runData(dir, {"import", "ics", file});
    // The three events imported before now join g as already there, which makes four. The other
    // three are refused for the same reasons as the first time.
    EXPECT_EQ(again.out,
              "imported 0, skipped 7: 4 already there, 1 file name shared with a noted day, "
              "1 outside the window, 1 past line 25\n");
    EXPECT_EQ(folderBytes(dir), before);
    struct stat marksAfter {};
    stat((dir.path() / "box.dat").c_str(), &marksAfter);
    EXPECT_EQ(marksAfter.st_mtim.tv_sec, marksBefore.st_mtim.tv_sec);
    EXPECT_EQ(marksAfter.st_mtim.tv_nsec, marksBefore.st_mtim.tv_nsec);
}

// A folder as an import stopped between its note files and box.dat left it:
// the note file of a shared-name pair holds the first day's lines without its
// mark. The import again marks that day alone and leaves the file as it is,
// as the run that was not stopped would have.
TEST(DataImportIcs, ANoteFileLeftWithoutItsMarkGoesToTheDayWhoseLinesItHolds) {
    TempDir dir;
    // No day is marked, so nothing but the lines in the file can tell whose note 1112026.dat is.
    putMarks(dir, {});
    dir.put("1112026.dat", noteFile({"Eleventh of January"}));
    // 11 and 1 with 1 and 11 run together into the same digits, so both events lead to
    // 1112026.dat. The first finds its line there and gets the mark; the second then meets a file
    // name taken by a marked day.
    const std::string file = writeInput(dir, "in.ics",
                                        calendar(allDay("a", "20260111", "Eleventh of January") +
                                                 allDay("b", "20261101", "First of November")));
    const ProcessRun run = runData(dir, {"import", "ics", file});
    ASSERT_EQ(run.status, 0) << run.err;
    // Restoring a mark does not count as an import: no line was added, so the event is reported as
    // already there.
    EXPECT_EQ(run.out,
              "imported 0, skipped 2: 1 already there, 1 file name shared with a noted day\n");
    EXPECT_TRUE(marked(dir, {2026, 1, 11}));
    EXPECT_FALSE(marked(dir, {2026, 11, 1}));
    EXPECT_EQ(dir.read("1112026.dat"), noteFile({"Eleventh of January"}));
}

TEST(DataImportIcs, WhatTheOrganiserShowsOfIt) {
    TempDir dir;
    // é has a code in the note files and becomes 0x82. The cup sign has none and becomes a
    // question mark, and it is the one character the report counts.
    const std::string file =
        writeInput(dir, "in.ics",
                   calendar(allDay("a", "20261218", "Caf\xc3\xa9 with \xe2\x98\x95 Ren\xc3\xa9") +
                            allDay("b", "20261225", "Christmas")));
    const ProcessRun run = runData(dir, {"import", "ics", file});
    EXPECT_EQ(run.out, "imported 2, skipped 0; 1 character without a code became ?\n");
    // Today is Sunday the 20th; two steps left put the cursor on the 18th, S shows its note.
    const ReplayResult shown =
        runReplay(dir, {.keys = "{shot grid}{Left}{Left}s{shot note}{F2}{Esc}", .date = Today});
    EXPECT_EQ(shown.status, 0);
    const Image grid = shown.shot("grid", 0);
    // Both imported days are framed in the grid. The 19th has no note and shows that the frame
    // marks notes and not days in general.
    EXPECT_TRUE(framed(grid, cellOf(2, 18)));
    EXPECT_TRUE(framed(grid, cellOf(2, 25)));
    EXPECT_FALSE(framed(grid, cellOf(2, 19)));
    // The summary has to be drawn at the place of the note's line. Matching position and text
    // together keeps the same words elsewhere on the screen from passing.
    bool lineShown = false;
    for (const TextEvent& t : shown.texts())
        lineShown = lineShown || (t.x == 260 && t.y == 70 && t.text == "Caf\x82 with ? Ren\x82");
    EXPECT_TRUE(lineShown);
}

TEST(DataImportVcf, CardsGoInKeyOrderCutToTheirFieldsAndShowOnThePile) {
    TempDir dir;
    putCardFile(dir, {person("Anna ", "Berg ")});
    // Five cards: one with a number too long, a company, one the folder already has, the same name
    // in small letters, and one with an empty N whose FN must serve as the name.
    const std::string file = writeInput(
        dir, "in.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zetterlund;Monica;;;\r\nFN:Monica Zetterlund\r\n"
        "TEL:+46 8 123 456 789 000\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:org\r\nFN:Ab Oy\r\nORG:Ab Oy\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Anna;;;\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:berg;anna;;;\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:nobody\r\nN:;;;;\r\nEND:VCARD\r\n");
    // The dry run must report just what the real run reports, cut fields included, while the file
    // keeps its single card.
    const ProcessRun dry = runData(dir, {"import", "vcf", file, "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(cardsIn(dir).size(), 1u);
    const ProcessRun run = runData(dir, {"import", "vcf", file});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, dry.out);
    // Anna Berg is skipped although her vCard has no address and the card in the file has one, so
    // the names decide. "berg anna" differs in its letters' case and is a card of its own.
    EXPECT_EQ(run.out,
              "cut: Monica Zetterlund phone\n"
              "imported 4, skipped 1: 1 already there; 1 field cut to its length\n");
    std::vector<std::string> keys;
    for (const Card& c : cardsIn(dir)) keys.push_back(cardKey(c));
    // Byte order: capitals before small letters.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"Ab Oy ", "Berg ", "Zetterlund ", "berg ", "nobody "}));
    // Too many digits even without the spaces: the digits are cut, not the spaces.
    EXPECT_EQ(cardsIn(dir)[2].phone.str(), "+46812345678900");
    const std::map<std::string, std::string> before = folderBytes(dir);
    // A card that is skipped is not cut, so the second run prints no line about the phone.
    EXPECT_EQ(runData(dir, {"import", "vcf", file}).out,
              "imported 0, skipped 5: 5 already there\n");
    EXPECT_EQ(folderBytes(dir), before);
    const ReplayResult shown = runReplay(dir, {.keys = "c{shot pile}{Esc}{Esc}", .date = Today});
    EXPECT_EQ(shown.status, 0);
    // The names are picked from the drawn texts by position: one place at 152, 238 and a staircase
    // on which each 12 to the right goes 14 up, such as 150, 233 then 162, 219. Other texts on the
    // page fall outside both.
    std::vector<std::string> names;
    for (const TextEvent& t : shown.texts())
        if (t.page == 1 && ((t.x == 152 && t.y == 238) || t.y == 233 - 14 * ((t.x - 150) / 12)))
            names.push_back(t.text);
    // An empty first name is one blank, as the editor leaves a field not typed in.
    EXPECT_EQ(names, (std::vector<std::string>{"Ab Oy ", "Anna Berg ", "Monica Zetterlund ",
                                               "anna berg ", " nobody "}));
}

TEST(DataImportVcf, StopsAt199CardsAsFileIsFull) {
    TempDir dir;
    std::vector<Card> cards;
    cards.reserve(198);
    // Starting the number at 1000 keeps it at four digits, P1000 to P1197, so byte order is the
    // same as counting order and the cards are already sorted.
    for (int i = 0; i < 198; ++i)
        cards.push_back(person("A ", ("P" + std::to_string(1000 + i) + " ").c_str()));
    putCardFile(dir, cards);
    const std::string file =
        writeInput(dir, "in.csv",
                   "kind,last,first,company,street,st_zip,city,phone\r\nperson,Aalto,Alvar,,,,,\r\n"
                   "company,,,Nokia,,,,\r\nperson,Sibelius,Jean,,,,,\r\n");
    const ProcessRun run = runData(dir, {"import", "csv", file});
    // 198 cards leave one place. Aalto takes it, and the two rows after it are refused without an
    // error, so what fitted stays in the file.
    EXPECT_EQ(run.out, "imported 1, skipped 2: 2 file is full\n");
    // This count is above 127, where the unsigned reading of the header byte in cardsIn is needed.
    // Aalto sorts before the P names and so stands at the front.
    EXPECT_EQ(cardsIn(dir).size(), 199u);
    EXPECT_EQ(cardKey(cardsIn(dir)[0]), "Aalto ");
}

TEST(DataImportCsv, EachFieldIsCutToItsLengthAndEveryCutIsNamed) {
    TempDir dir;
    const std::string file = writeInput(
        dir, "in.csv",
        "kind,last,first,company,street,st_zip,city,phone\r\n"
        "company,,,Suomen Yhdistyneet Paperitehtaat Oy,,,,\r\n"
        "person,Lindqvist-Andersson,Maria-Kristiina,,Pohjoisesplanadi 33 A 12 B,FI 00100 HKI,"
        "Helsinki-Vantaa airport,+358 9 1234 5678 9\r\n");
    // The cards are named by their fields as already cut, "Maria-Kris" and not "Maria-Kristiina".
    // A company's name is its own field, so that line ends with "company".
    EXPECT_EQ(runData(dir, {"import", "csv", file}).out,
              "cut: Suomen Yhdistyneet Paperitehta company\n"
              "cut: Maria-Kris Lindqvist-Andersson first\n"
              "cut: Maria-Kris Lindqvist-Andersson st_zip\n"
              "cut: Maria-Kris Lindqvist-Andersson city\n"
              "imported 2, skipped 0; 4 fields cut to their length\n");
    const std::vector<Card> cards = cardsIn(dir);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cardKey(cards[0]), "Lindqvist-Andersson ");
    // A cut field is filled to its last place and has no blank at its end: ten characters here.
    // The street, which fitted, still has its blank.
    EXPECT_EQ(cards[0].firstName.str(), "Maria-Kris");
    EXPECT_EQ(cards[0].street.str(), "Pohjoisesplanadi 33 A 12 B ");
    EXPECT_EQ(cards[0].stateZip.str(), "FI 00100 H");
    EXPECT_EQ(cards[0].city.str(), "Helsinki-Vantaa a");
    // "+" and 13 digits with the closing blank make exactly 15. Nothing but separators was
    // dropped, which is why no cut is reported for the phone.
    EXPECT_EQ(cards[0].phone.str(), "+3589123456789 ");  // its blanks gave way, no digit
    EXPECT_EQ(companyName(cards[1]).str(), "Suomen Yhdistyneet Paperitehta");
}

// The phone field holds 15 characters: spaces, dots, dashes and brackets give
// way first, so no digit is cut while the digits fit; what is still cut is
// named, on a line of its own and in the JSON report.
TEST(DataImport, APhoneLosesItsBlanksBeforeAnyDigitAndWhatIsStillCutIsNamed) {
    // The same two people in both formats. The first number is 16 characters as written and 13
    // without its blanks, so it fits; the second is 17 even without separators and must lose two
    // digits. The vCard 4.0 entry gives its number as a tel: address, whose prefix is not part of
    // the number.
    const struct {
        const char* format;
        const char* text;
    } inputs[] = {
        {"vcf",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Virtanen;Aino;;;\r\nTEL:+358 50 987 6543\r\n"
         "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nN:Zorn;Bo;;;\r\n"
         "TEL;VALUE=uri:tel:+46-(0)8-123-456-789-000\r\nEND:VCARD\r\n"},
        {"csv",
         "kind,last,first,company,street,st_zip,city,phone\r\n"
         "person,Virtanen,Aino,,,,,+358 50 987 6543\r\n"
         "person,Zorn,Bo,,,,,+46 (0)8 123.456.789.000\r\n"},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.format);
        TempDir dir;
        const std::string file = writeInput(dir, std::string("in.") + input.format, input.text);
        const ProcessRun dry = runData(dir, {"import", input.format, file, "--dry-run", "--json"});
        EXPECT_EQ(dry.status, 0) << dry.err;
        // One field is cut, and it is Zorn's: removing separators from Virtanen's number does not
        // count. The dry run already knows this, since the cut is worked out before anything is
        // written.
        EXPECT_NE(dry.out.find(R"("cut_fields":1,"cut":[{"card":"Bo Zorn","field":"phone"}],)"),
                  std::string::npos)
            << dry.out;
        const ProcessRun run = runData(dir, {"import", input.format, file});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out,
                  "cut: Bo Zorn phone\nimported 2, skipped 0; 1 field cut to its length\n");
        const std::vector<Card> cards = cardsIn(dir);
        ASSERT_EQ(cards.size(), 2u);
        EXPECT_EQ(cards[0].phone.str(), "+358509876543 ");
        // +4608123456789000 is 17 characters, and the first 15 are kept. Both spellings, with
        // dashes and with blanks and dots, come to the same text.
        EXPECT_EQ(cards[1].phone.str(), "+46081234567890");
        const std::string vcf = runData(dir, {"export", "vcf"}).out;
        EXPECT_NE(vcf.find("TEL:+358509876543\r\n"), std::string::npos) << vcf;
    }
}

TEST(DataRoundTrip, ExportThenImportIntoAnEmptyFolderGivesTheSameNotesAndCards) {
    TempDir dir;
    // One note in each year of the window. 11 January 2027 shares its file name with 1 November,
    // and the mark must come back on the January day alone.
    putMarks(dir, {{2025, 3, 5}, {2026, 12, 24}, {2027, 1, 11}});
    dir.put("532025.dat", noteFile({"Spring \x84\x94", "", "  indented", "last"}));
    dir.put("24122026.dat", noteFile({"", "", "Eve, with; marks\\ and \"quotes\""}));
    dir.put("1112027.dat", noteFile({"shared name, one day marked"}));
    // Two cards with the same last name and phone number, told apart by the first name. Neither
    // may be taken for the other on import, and their order has to survive.
    putCardFile(dir, {company("Acme, Inc. "), person("Liisa ", "Virtanen ", "09 123 "),
                      person("Matti ", "Virtanen ", "09 123 ")});
    // The notes' files get new dates, so DTSTAMP is left out of the comparison.
    auto withoutStamps = [](std::string text) {
        // Removes each DTSTAMP line up to and including its CR LF and searches again until none is
        // left. Every such line must be ended by CR LF, as the export writes them.
        for (size_t at; (at = text.find("DTSTAMP:")) != std::string::npos;)
            text.erase(at, text.find("\r\n", at) + 2 - at);
        return text;
    };
    for (const char* format : {"ics", "vcf", "csv"}) {
        // A fresh folder for each format, so what comes out of it can have come from that one
        // import alone. The input is named "x", with no ending, so the format has to be taken from
        // the argument.
        TempDir copy;
        const ProcessRun out = runData(dir, {"export", format});
        ASSERT_EQ(out.status, 0) << out.err;
        const ProcessRun in = runData(copy, {"import", format, writeInput(copy, "x", out.out)});
        ASSERT_EQ(in.status, 0) << in.err;
        EXPECT_EQ(withoutStamps(runData(copy, {"export", format}).out), withoutStamps(out.out))
            << format;
        // The agenda also compares indentation and blank lines as a reader sees them. It runs from
        // 20 December 2026, so it covers the notes of December and January; the one of March 2025
        // is compared through the export alone.
        if (std::string(format) == "ics") {
            EXPECT_EQ(runData(copy, {"agenda", "--days", "366"}).out,
                      runData(dir, {"agenda", "--days", "366"}).out);
        }
    }
}

// A note with appointments goes out as its all-day item and one timed item an
// appointment, and comes back from them as the very same file, in a folder
// that had none of it; importing it again changes nothing.
struct AppointmentNoteCase {
    const char* name;
    std::vector<std::string> lines;
};

// Blank lines are written as one blank because import writes them so, and the files are compared
// byte by byte. The last case holds near misses that must remain plain lines: a time with no text,
// a time with no blank after it, and a range without an end.
const AppointmentNoteCase appointmentNotes[] = {
    {"appointment alone", {"09:00 Dentist"}},
    {"appointment with its lines", {"09:00 Dentist", "bring the card", "Room 5"}},
    {"lines of the day around",
     {"Shopping", "09:00 Dentist", "Room 5", " ", "milk", "14:00-15:30 Meeting", " ", "last"}},
    {"blank lines first and between", {" ", " ", "10:00 Bank", " ", " ", "11:00 Post"}},
    {"two at one minute", {"14:00 Call Bob", "14:00 Call Ann", "Ann's number", "14:00 Call Eve"}},
    {"an end past midnight", {"Party day", "23:00-01:00 Party", "bring \x84\x94"}},
    {"later first, as typed", {"16:00 Gym", "08:00 Run", "Day"}},
    {"time lines that are none", {"09:00", "10:00Dentist", "11:00- Bank"}},
};

// One test for each row of the table above, so a failure names the kind of note that did not
// survive.
class DataAppointmentRoundTrip : public ::testing::TestWithParam<AppointmentNoteCase> {};

TEST_P(DataAppointmentRoundTrip, ExportThenImportGivesTheSameNoteFile) {
    TempDir dir, copy;
    // 28 March 2027 is the day summer time begins in Helsinki, a day of 23 hours. A time turned
    // into UTC and back with the wrong offset would come back an hour off.
    putMarks(dir, {{2027, 3, 28}});
    dir.put("2832027.dat", noteFile(GetParam().lines));
    const std::vector<std::string> zone = {"TZ=Europe/Helsinki"};
    // Does what runData does, with the time zone fixed as well. Export and import must run in the
    // same zone for the typed times to return unchanged.
    const auto data = [&](TempDir& d, const std::vector<std::string>& args) {
        std::vector<std::string> command = {testpaths::dataTool, "--dir", d.path().string(),
                                            "--date", Today};
        command.insert(command.end(), args.begin(), args.end());
        return runProcess(command, zone);
    };
    const ProcessRun out = data(dir, {"export", "ics"});
    ASSERT_EQ(out.status, 0) << out.err;
    const std::string file = writeInput(copy, "x.ics", out.out);
    const ProcessRun in = data(copy, {"import", "ics", file});
    ASSERT_EQ(in.status, 0) << in.err;
    // The bytes of the whole file are compared, so the order of the lines, the blank ones between
    // appointments and the padding to 25 lines all have to come back.
    EXPECT_EQ(copy.read("2832027.dat"), dir.read("2832027.dat")) << out.out;
    EXPECT_TRUE(marked(copy, {2027, 3, 28}));
    const ProcessRun again = data(copy, {"import", "ics", file});
    // Just the first number is checked, since how many items are skipped depends on how many
    // appointments the case has.
    EXPECT_NE(again.out.find("imported 0,"), std::string::npos) << again.out;
    EXPECT_EQ(copy.read("2832027.dat"), dir.read("2832027.dat"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DataAppointmentRoundTrip, ::testing::ValuesIn(appointmentNotes),
                         caseName);

TEST(DataExport, AnAppointmentIsATimedEventInTheSystemsZone) {
    TempDir dir;
    putMarks(dir, {{2027, 3, 28}});
    // Three appointments, two of them beginning at 14:00, and "Day", which belongs to none. "Room
    // 5" follows the dentist's line and so goes with that appointment.
    dir.put("2832027.dat",
            noteFile({"Day", "09:00 Dentist", "Room 5", "14:00-15:30 Meeting", "14:00 Call Bob"}));
    const ProcessRun run = runProcess(
        {testpaths::dataTool, "--dir", dir.path().string(), "--date", Today, "export", "ics"},
        {"TZ=Europe/Helsinki"});
    ASSERT_EQ(run.status, 0) << run.err;
    // An appointment's UID is the day's with the time added, and a second one at the same minute
    // gets "-2" so that the two stay distinct. Times are local with a TZID, and the zone's own
    // definition is in the file.
    for (const char* line :
         {"TZID:Europe/Helsinki\r\n", "UID:dayvane-20270328\r\n", "SUMMARY:Day\r\n",
          "UID:dayvane-20270328-0900\r\n", "DTSTART;TZID=Europe/Helsinki:20270328T090000\r\n",
          "SUMMARY:Dentist\r\n", "DESCRIPTION:Room 5\r\n", "UID:dayvane-20270328-1400\r\n",
          "DTEND;TZID=Europe/Helsinki:20270328T153000\r\n", "SUMMARY:Meeting\r\n",
          "UID:dayvane-20270328-1400-2\r\n", "SUMMARY:Call Bob\r\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in\n" << run.out;
    EXPECT_EQ(run.out.find("VALARM"), std::string::npos);
    // The all-day item holds none of the appointments' lines.
    const size_t allDay = run.out.find("UID:dayvane-20270328\r\n");
    // The search for the UID includes its CR LF, so it finds the all-day item and not an
    // appointment whose UID begins the same way. The text from there to the next END:VEVENT is
    // that item; "Day" is its summary, so a DESCRIPTION could only hold appointment lines.
    const std::string item = run.out.substr(allDay, run.out.find("END:VEVENT", allDay) - allDay);
    EXPECT_EQ(item.find("DESCRIPTION"), std::string::npos) << item;
}

TEST(DataImport, BadInputIs65WithTheLineAndWritesNothing) {
    TempDir dir;
    putMarks(dir, {});
    const std::map<std::string, std::string> before = folderBytes(dir);
    struct Case {
        const char* format;
        const char* text;
        const char* where;
    };
    const Case cases[] = {
        {"ics",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20261224\r\nSUMMARY:ok\r\n"
         "END:VEVENT\r\nBEGIN:VEVENT\r\nDTSTART:tomorrow\r\nEND:VCALENDAR\r\n",
         "in:8: not valid iCalendar"},
        {"vcf", "BEGIN:VCARD\nN:A;B;;;\nEND:VCARD\nBEGIN:VCARD\nN:C;D;;;\n",
         "in:4: not valid vCard"},
        {"csv", "kind,last,first,company,street,st_zip,city,phone\nperson,\"A,,,,,,\n",
         "in:2: not valid CSV"},
    };
    for (const Case& c : cases) {
        writeInput(dir, "in", c.text);
        // "in" is named from where the command starts.
        const ProcessRun run =
            runProcess({"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir.outputs().string(),
                        testpaths::dataTool, "--dir", dir.path().string(), "--date", Today,
                        "import", c.format, "in"});
        EXPECT_EQ(run.status, 65) << c.format;
        EXPECT_NE(run.err.find(c.where), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // The calendar's first event and the first vCard were readable, yet nothing of them may be
        // in the folder: the input is read to its end before any writing.
        EXPECT_EQ(folderBytes(dir), before);
    }
    // An input that does not exist has its own status, 66, apart from the 65 of one that cannot be
    // understood.
    EXPECT_EQ(runData(dir, {"import", "ics", (dir.outputs() / "missing").string()}).status, 66);
}

// The calendars of tests/fixtures/ics-invalid: what an import of each reports
// (its line, the lines on standard error, the events not valid in --json) and
// the agenda it leaves. A file that is not iCalendar is 65 and writes nothing;
// in one that is, an event that cannot be read is skipped and the rest come in.
struct InvalidFixture {
    const char* name;
    int status;
    const char* report;    // standard output
    const char* err;       // standard error, each line after "dayvane-data: NAME.ics:"
    const char* notValid;  // the --json document's "not_valid"
    const char* agenda;    // of the week after
};

// In the misspelt-zone file two lines go to standard error, one for the zone and one for the event
// that uses it, but the count and the JSON hold just the event. Its fault_line is 7, inside the
// zone, while line is 13, where the event begins. Things that are not events are counted apart and
// give no error line.
const InvalidFixture invalidFixtures[] = {
    {"bad-value", 0, "imported 2, skipped 1: 1 not valid\n",
     "4: skipped: VEVENT not valid: line 7 cannot be read: DTEND:19970701T1100000Z\n",
     R"([{"line":4,"fault_line":7,"text":"DTEND:19970701T1100000Z"}])",
     "2026-12-22 Tuesday\n  08:00 Dentist\n\n2026-12-23 Wednesday\n  Sauna\n"},
    {"misspelt-zone", 0, "imported 1, skipped 1: 1 not valid\n",
     "4: skipped: VTIMEZONE not valid: line 7 cannot be read: DTSTAR:19671029T020000\n"
     "13: skipped: VEVENT not valid: its time zone America/New_York cannot be read (line 7)\n",
     R"([{"line":13,"fault_line":7,"text":"DTSTAR:19671029T020000"}])",
     "2026-12-21 Monday\n  10:00 Lunch\n"},
    {"cut-name", 0, "imported 1, skipped 1: 1 not valid\n",
     "4: skipped: VEVENT not valid: line 7 cannot be read: DESCRIPTI\n",
     R"([{"line":4,"fault_line":7,"text":"DESCRIPTI"}])", "2026-12-24 Thursday\n  Christmas Eve\n"},
    {"not-events", 0, "imported 1, skipped 3: 3 not an event\n", "", "[]",
     "2026-12-22 Tuesday\n  Party\n"},
    {"no-calendar", 65, "", "1: not valid iCalendar: BEGIN:VEVENT outside a VCALENDAR\n", "", ""},
    {"unbalanced", 65, "", "13: not valid iCalendar: END:VCALENDAR without its BEGIN\n", "", ""},
};

class DataImportInvalid : public testing::TestWithParam<InvalidFixture> {};

TEST_P(DataImportInvalid, SkipsWhatCannotBeReadOrRefusesAFileThatIsNotICalendar) {
    const InvalidFixture& c = GetParam();
    TempDir dir;
    putMarks(dir, {});
    const std::map<std::string, std::string> before = folderBytes(dir);
    const std::string file = std::string(c.name) + ".ics";
    const std::filesystem::path fixtures =
        std::filesystem::path(testpaths::fixtures) / "ics-invalid";
    // The shell takes the folder as $0 and the command as "$@", changes directory and replaces
    // itself with the program. The file is therefore named without its path in the messages, and
    // the expected text does not depend on where the fixtures are. The zone is fixed so that the
    // times in the notes do not depend on the machine.
    const auto import = [&](std::vector<std::string> flags) {
        std::vector<std::string> command = {"/bin/sh",
                                            "-c",
                                            "cd \"$0\" && exec \"$@\"",
                                            fixtures.string(),
                                            testpaths::dataTool,
                                            "--dir",
                                            dir.path().string(),
                                            "--date",
                                            Today,
                                            "import",
                                            "ics",
                                            file};
        command.insert(command.end(), flags.begin(), flags.end());
        return runProcess(command, {"TZ=UTC"});
    };
    // Each line of the table gets the prefix the program prints, so the table holds just what
    // differs. A case with no error lines leaves this empty and demands a silent run.
    std::string err;
    std::istringstream lines(c.err);
    for (std::string line; std::getline(lines, line);)
        err += "dayvane-data: " + file + ":" + line + "\n";
    const ProcessRun json = import({"--json", "--dry-run"});
    EXPECT_EQ(json.status, c.status) << json.err;
    EXPECT_EQ(json.err, err);
    if (c.status == 0) {
        // The closing brace is part of what is searched for, so the list must be complete and the
        // last member of the document.
        EXPECT_NE(json.out.find(std::string(R"("not_valid":)") + c.notValid + "}"),
                  std::string::npos)
            << json.out;
    }
    EXPECT_EQ(folderBytes(dir), before) << "a dry run writes nothing";

    const ProcessRun run = import({});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.report);
    EXPECT_EQ(run.err, err);
    if (c.status != 0) {
        // When the file is refused not even box.dat is touched. When single events are skipped the
        // run still succeeds, and the agenda below shows what came in.
        EXPECT_EQ(folderBytes(dir), before);
    }
    // Seven days from 20 December, so the 20th to the 26th. It runs for the refused files too,
    // where it has to be empty.
    EXPECT_EQ(runProcess({testpaths::dataTool, "--dir", dir.path().string(), "--date", Today,
                          "agenda", "--days", "7"},
                         {"TZ=UTC"})
                  .out,
              c.agenda);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DataImportInvalid, testing::ValuesIn(invalidFixtures), caseName);

TEST(DataImport, ADamagedDataFileIs65NamingItAndNothingIsWritten) {
    TempDir dir;
    // 100 bytes instead of 2232, so box.dat cannot be a marks file whatever it contains.
    dir.put("box.dat", std::string(100, '\0'));
    putCardFile(dir, {person("A ", "B ")});
    std::string cards = *dir.read("puhnum.dat");
    cards[1] = 3;  // the header promises more cards than the file holds
    dir.put("puhnum.dat", cards);
    const std::map<std::string, std::string> before = folderBytes(dir);
    const std::string ics = writeInput(dir, "in.ics", calendar(allDay("a", "20261224", "Eve")));
    const std::string vcf = writeInput(dir, "in.vcf", "BEGIN:VCARD\nN:C;D;;;\nEND:VCARD\n");
    // Both files are damaged the whole time, so the message has to name the one the command needs:
    // box.dat for notes, puhnum.dat for cards.
    for (const auto& [args, file] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"import", "ics", ics}, "box.dat"},
             {{"import", "vcf", vcf}, "puhnum.dat"},
             {{"agenda"}, "box.dat"},
             {{"export", "csv"}, "puhnum.dat"}}) {
        const ProcessRun run = runData(dir, args);
        EXPECT_EQ(run.status, 65) << args[0];
        EXPECT_NE(run.err.find((dir.path() / file).string() + " is damaged"), std::string::npos)
            << run.err;
        EXPECT_EQ(folderBytes(dir), before);
    }
}

TEST(DataLock, WritingCommandsAre75WhileTheFolderIsHeldAndReadingOnesStillWork) {
    TempDir dir;
    putMarks(dir, {{2026, 12, 20}});
    dir.put("20122026.dat", noteFile({"today"}));
    const std::string ics = writeInput(dir, "in.ics", calendar(allDay("a", "20261224", "Eve")));
    // Held by the test itself, which plays the running organiser. It is released when the test
    // ends, so each command below meets a folder in use.
    FolderLock lock;
    ASSERT_EQ(lock.acquire(dir.path().string()), LockResult::Held);
    const std::map<std::string, std::string> before = folderBytes(dir);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"import", "ics", ics}, {"marks", "rebuild"}}) {
        const ProcessRun run = runData(dir, args);
        EXPECT_EQ(run.status, 75) << args[0];
        EXPECT_EQ(run.err,
                  "dayvane-data: Dayvane is already running on " + dir.path().string() + "\n");
    }
    EXPECT_EQ(folderBytes(dir), before);
    // Commands that write nothing do not need the folder to themselves. A dry run of an import is
    // one of them and reports its result as usual.
    EXPECT_EQ(runData(dir, {"agenda"}).status, 0);
    EXPECT_EQ(runData(dir, {"export", "ics"}).status, 0);
    EXPECT_EQ(runData(dir, {"import", "ics", ics, "--dry-run"}).out, "imported 1, skipped 0\n");
}

// A save cut short leaves a temporary file; every command that writes the
// folder removes such files first, as the organiser does at its start, and the
// reading ones leave them to the copy that may be writing them.
TEST(DataLeftovers, WritingCommandsRemoveTheTemporaryFilesOfCutShortSaves) {
    // A dot, the name of a data file, another dot and six characters. The three stand for the
    // marks, a note and the cards.
    const std::vector<std::string> leftovers = {".box.dat.Ab12Cd", ".20122026.dat.x1Y2z3",
                                                ".puhnum.dat.000000"};
    struct Case {
        std::vector<std::string> args;
        bool writes;
    };
    // IN and VDIR stand for paths that are not known until the folder of each round exists; the
    // loop below puts them in. The dry run is listed with the reading commands.
    const Case cases[] = {
        {{"agenda"}, false},
        {{"export", "vcf"}, false},
        {{"import", "ics", "IN", "--dry-run"}, false},
        {{"import", "ics", "IN"}, true},
        {{"marks", "rebuild"}, true},
        {{"sync", "--calendar", "VDIR/calendar", "--contacts", "VDIR/contacts"}, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        putMarks(dir, {{2026, 12, 20}});
        dir.put("20122026.dat", noteFile({"today"}));
        for (const std::string& name : leftovers) dir.put(name, "part of a save");
        // It has the same form, but notes.txt is not one of the organiser's files, so it must
        // outlive the writing commands too.
        dir.put(".notes.txt.Ab12Cd", "not the organiser's");
        const std::string ics = writeInput(dir, "in.ics", calendar(allDay("a", "20261224", "Eve")));
        std::vector<std::string> args = c.args;
        for (std::string& arg : args) {
            if (arg == "IN") arg = ics;
            if (arg.starts_with("VDIR/")) arg = (dir.outputs() / arg.substr(5)).string();
        }
        const ProcessRun run = runData(dir, args);
        EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
        for (const std::string& name : leftovers) {
            // A single comparison covers both kinds of command: the file is there exactly when the
            // command does not write.
            EXPECT_EQ(std::filesystem::exists(dir.path() / name), !c.writes)
                << args[0] << " " << name;
        }
        EXPECT_TRUE(std::filesystem::exists(dir.path() / ".notes.txt.Ab12Cd")) << args[0];
    }
}

TEST(DataMarks, RebuildMarksTheDaysWithFilesClearsTheOthersAndDatesTheFileToday) {
    TempDir dir;
    putMarks(dir, {{2026, 12, 1}, {2026, 2, 21}});
    dir.setYear("box.dat", 2026);
    // The digits 24122026 fit one day. 2122025 fits 21 February and 2 December, and with neither
    // marked both get a mark. 2122026 is just as ambiguous, but 21 February is marked already, so
    // 2 December is left alone.
    dir.put("24122026.dat", noteFile({"a file without its mark"}));
    dir.put("2122025.dat", noteFile({"21 February or 2 December 2025"}));  // neither marked
    dir.put("2122026.dat", noteFile({"21 February 2026's, by its mark"}));
    dir.put("1999.dat", noteFile({"not a day of the window"}));
    const ProcessRun run = runData(dir, {"marks", "rebuild"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Marked are 24 December 2026 and the two days of 2025; cleared is 1 December 2026, which has
    // no file. 21 February 2026 keeps its mark and is in neither number.
    EXPECT_EQ(run.out,
              "both 2025-02-21 and 2025-12-02 marked: they share the note file 2122025.dat\n"
              "marked 3, cleared 1\n");
    EXPECT_TRUE(marked(dir, {2026, 12, 24}));
    EXPECT_TRUE(marked(dir, {2025, 2, 21}));
    EXPECT_TRUE(marked(dir, {2025, 12, 2}));
    EXPECT_TRUE(marked(dir, {2026, 2, 21}));
    EXPECT_FALSE(marked(dir, {2026, 12, 2}));
    EXPECT_FALSE(marked(dir, {2026, 12, 1}));
    // The date of box.dat tells which year the middle slot stands for, so the rebuild has to set
    // it to the day given by --date and not to the machine's clock.
    struct stat st {};
    stat((dir.path() / "box.dat").c_str(), &st);
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    EXPECT_EQ(local.tm_year + 1900, 2026);
    EXPECT_EQ(local.tm_mon + 1, 12);
    EXPECT_EQ(local.tm_mday, 20);
}

TEST(DataMarks, RebuildKeepsADamagedFileAsDamagedNeverOverwrittenAndMarksFromTheFiles) {
    TempDir dir;
    dir.put("box.dat", std::string(100, '\x01'));  // cut short
    dir.put("24122026.dat", noteFile({"Eve"}));
    // The organiser's message for it says what to run.
    const ProcessRun agenda = runData(dir, {"agenda"});
    // A reading command stops at the damage and points to the repair; it does not attempt one
    // itself.
    EXPECT_EQ(agenda.status, 65);
    EXPECT_NE(agenda.err.find("dayvane-data: \"dayvane-data marks rebuild\" keeps it as "
                              "box.dat.damaged"),
              std::string::npos)
        << agenda.err;
    ProcessRun run = runData(dir, {"marks", "rebuild"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The damaged file's bytes are not read as marks, so the count starts from nothing: one note
    // file, one mark, none cleared.
    EXPECT_EQ(run.out, "box.dat was damaged: kept as box.dat.damaged\nmarked 1, cleared 0\n");
    EXPECT_EQ(dir.read("box.dat.damaged"), std::string(100, '\x01'));
    EXPECT_TRUE(marked(dir, {2026, 12, 24}));
    // Five days from the 20th end on the 24th, so the day just marked is the last one in range.
    EXPECT_EQ(runData(dir, {"agenda", "--days", "5"}).out, "2026-12-24 Thursday\n  Eve\n");
    // A second damaged file is kept beside the first, which stays as it was; a
    // missing one is no damage.
    dir.put("box.dat", std::string(7, '\x02'));
    run = runData(dir, {"marks", "rebuild"});
    // The next free number is taken, starting at 2. The mark made by the first rebuild went with
    // the file that was overwritten, so it is counted as new again.
    EXPECT_EQ(run.out, "box.dat was damaged: kept as box.dat.damaged.2\nmarked 1, cleared 0\n");
    EXPECT_EQ(dir.read("box.dat.damaged"), std::string(100, '\x01'));
    EXPECT_EQ(dir.read("box.dat.damaged.2"), std::string(7, '\x02'));
    std::filesystem::remove(dir.path() / "box.dat");
    run = runData(dir, {"marks", "rebuild"});
    // With no box.dat the marks are again built from the note files, but there is nothing to keep
    // and no line about damage.
    EXPECT_EQ(run.out, "marked 1, cleared 0\n");
    EXPECT_TRUE(marked(dir, {2026, 12, 24}));
    EXPECT_FALSE(dir.exists("box.dat.damaged.3"));
}

TEST(DataFiles, StandardInAndOutTheDefaultFolderAndOutputsThatCannotBeWritten) {
    TempDir dir;
    const std::string ics = writeInput(dir, "in.ics", calendar(allDay("a", "20261224", "Eve")));
    // "-" reads standard input.
    const ProcessRun piped = runProcess(
        {"/bin/sh", "-c", "exec \"$0\" --dir \"$1\" --date 2026-12-20 import ics - <\"$2\"",
         testpaths::dataTool, dir.path().string(), ics});
    EXPECT_EQ(piped.out, "imported 1, skipped 0\n") << piped.err;
    // No --dir: the organiser's own folder under XDG_DATA_HOME.
    const std::filesystem::path data = dir.outputs() / "xdg";
    // XDG_DATA_HOME itself exists, but the dayvane folder in it does not; the import has to make
    // that one.
    std::filesystem::create_directories(data);
    const ProcessRun first =
        runProcess({testpaths::dataTool, "--date", Today, "import", "ics", ics},
                   {"XDG_DATA_HOME=" + data.string()});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(std::filesystem::exists(data / "dayvane/24122026.dat"));
    // The folder must be open to its owner alone, mode 700. The mask leaves out the set-ID and
    // sticky bits, which are not what is checked here.
    EXPECT_EQ(
        (std::filesystem::status(data / "dayvane").permissions() & std::filesystem::perms::all),
        std::filesystem::perms::owner_all);
    const ProcessRun agenda = runProcess({testpaths::dataTool, "--date", "2026-12-24", "agenda"},
                                         {"XDG_DATA_HOME=" + data.string()});
    EXPECT_EQ(agenda.out, "2026-12-24 Thursday\n  Eve\n");
    // An output that cannot be written is 73 and leaves nothing behind.
    const ProcessRun nowhere =
        runData(dir, {"export", "ics", "-o", (dir.outputs() / "no/such/folder/x.ics").string()});
    EXPECT_EQ(nowhere.status, 73);
    EXPECT_NE(nowhere.err.find("cannot write"), std::string::npos);
    // A folder named by --dir that is not there: the agenda has nothing to show
    // before the organiser's first run, an export nothing to read (66), and a
    // command that writes makes it as the default folder is made, the shipped
    // picture in it.
    const std::filesystem::path missing = dir.outputs() / "missing/dayvane";
    const ProcessRun noFolder = runProcess({testpaths::dataTool, "--dir", missing, "agenda"});
    EXPECT_EQ(noFolder.status, 0) << noFolder.err;
    // Output and errors are joined so that one comparison shows both are empty.
    EXPECT_EQ(noFolder.out + noFolder.err, "");
    EXPECT_EQ(runProcess({testpaths::dataTool, "--dir", missing, "export", "csv"}).status, 66);
    // Neither of the two reading commands may have made the folder on its way.
    EXPECT_FALSE(std::filesystem::exists(missing));
    const ProcessRun made =
        runProcess({testpaths::dataTool, "--dir", missing, "--date", Today, "import", "ics", ics});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(std::filesystem::exists(missing / "24122026.dat"));
    EXPECT_EQ((std::filesystem::status(missing).permissions() & std::filesystem::perms::all),
              std::filesystem::perms::owner_all);
    std::ifstream shipped(testpaths::picture, std::ios::binary),
        put(missing / "KUVA.frc", std::ios::binary);
    // The form with four iterators also fails when one file is longer than the other, so a picture
    // copied in part does not pass.
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(shipped), {},
                           std::istreambuf_iterator<char>(put), {}));
}

TEST(DataUsage, AMistakeIsOneLineAndWhereToLookAnd64) {
    TempDir dir;
    const struct {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"agenda", "--days", "0"}, "dayvane-data: --days wants a number from 1 to 366"},
        {{"agenda", "--later"}, "dayvane-data: agenda: unknown option --later"},
        {{"export", "pdf"}, "dayvane-data: export: unknown format pdf"},
        {{"export", "vcf", "--vcard", "2.1"}, "dayvane-data: --vcard wants 3.0 or 4.0"},
        {{"import", "ics"}, "dayvane-data: import: a format (ics, vcf, csv) and a file"},
        {{"marks"}, "dayvane-data: marks: the command is \"marks rebuild\""},
        {{"frobnicate"}, "dayvane-data: unknown command frobnicate"},
        {{"agenda", "--date"}, "dayvane-data: --date needs a value"},
        {{"agenda", "--date=2026-02-30"},
         "dayvane-data: --date wants a day as YYYY-MM-DD, not 2026-02-30"},
        {{"agenda", "--date=1000-12-31"},
         "dayvane-data: --date wants a day as YYYY-MM-DD, not 1000-12-31"},
        {{"agenda", "--date=9999-01-01"},
         "dayvane-data: --date wants a day as YYYY-MM-DD, not 9999-01-01"},
        {{"--frob", "agenda"}, "dayvane-data: unknown option --frob"},
    };
    for (const auto& c : cases) {
        const ProcessRun run = runData(dir, c.args);
        EXPECT_EQ(run.status, 64) << c.line;
        // The whole of standard error is compared, so a mistake gives exactly two lines, and
        // standard output stays empty for whoever reads it through a pipe.
        EXPECT_EQ(run.err, std::string(c.line) + "\nTry 'dayvane-data --help'.\n");
        EXPECT_EQ(run.out, "");
    }
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"agenda", "--help"}}) {
        // Run without --dir, so asking for help must not depend on a data folder. It is accepted
        // with or without a command before it.
        const ProcessRun help = runProcess([&] {
            std::vector<std::string> line{testpaths::dataTool};
            line.insert(line.end(), args.begin(), args.end());
            return line;
        }());
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("usage: dayvane-data"), std::string::npos);
        EXPECT_NE(help.out.find("marks rebuild"), std::string::npos);
    }
}

// The options of export, import and marks as every command takes its own: a
// value after a space or "=", a short one joined to its value, before or after
// the operands; a mistake is the one line of usage and 64.
struct OptionFormCase {
    const char* name;
    std::vector<std::string> args;  // OUT: a file in the outputs, IN: a calendar
    const char* out;                // what the standard output holds
    bool writesOut;                 // the export is in OUT, not on the standard output
    const char* error;              // the usage error's line; none when it runs
};

// The same option appears in its different spellings and places with the same expected result.
// Where a value is missing or an option is unknown, the message names it as it was typed, with the
// command in front. --vcard is known to export but does not go with ics, so there it is
// "unexpected" and not "unknown".
const OptionFormCase optionFormCases[] = {
    {"vcard after a space", {"export", "vcf", "--vcard", "4.0"}, "VERSION:4.0\r\n", false, ""},
    {"vcard after equals", {"export", "vcf", "--vcard=4.0"}, "VERSION:4.0\r\n", false, ""},
    {"vcard before the format", {"export", "--vcard=3.0", "vcf"}, "VERSION:3.0\r\n", false, ""},
    {"output after a space", {"export", "vcf", "-o", "OUT"}, "", true, ""},
    {"output joined", {"export", "vcf", "-oOUT"}, "", true, ""},
    {"output by its long name", {"export", "vcf", "--output=OUT"}, "", true, ""},
    {"dry run after the file",
     {"import", "ics", "IN", "--dry-run"},
     "imported 1, skipped 0\n",
     false,
     ""},
    {"dry run before the format",
     {"import", "--dry-run", "ics", "IN"},
     "imported 1, skipped 0\n",
     false,
     ""},
    {"marks rebuild", {"marks", "rebuild"}, "marked ", false, ""},
    {"export unknown option",
     {"export", "vcf", "--frob"},
     "",
     false,
     "export: unknown option --frob"},
    {"export unknown short option",
     {"export", "vcf", "-x"},
     "",
     false,
     "export: unknown option -x"},
    {"export output without a file",
     {"export", "vcf", "-o"},
     "",
     false,
     "export: -o needs a value"},
    {"export vcard without a version",
     {"export", "vcf", "--vcard"},
     "",
     false,
     "export: --vcard needs a value"},
    {"export vcard of a calendar",
     {"export", "ics", "--vcard=4.0"},
     "",
     false,
     "export: unexpected --vcard"},
    {"export two formats", {"export", "vcf", "csv"}, "", false, "export: unexpected csv"},
    {"import unknown option",
     {"import", "ics", "IN", "--frob"},
     "",
     false,
     "import: unknown option --frob"},
    {"import two files", {"import", "ics", "IN", "IN"}, "", false, "import: unexpected IN"},
    {"marks unknown option",
     {"marks", "rebuild", "--frob"},
     "",
     false,
     "marks: unknown option --frob"},
};

// Each row runs on a folder with one note and one card, so the exports have something to show and
// marks rebuild has a day to find.
class DataOptionForms : public ::testing::TestWithParam<OptionFormCase> {};

TEST_P(DataOptionForms, AreReadAsEveryCommandReadsItsOwn) {
    const OptionFormCase& c = GetParam();
    TempDir dir;
    putMarks(dir, {{2026, 12, 20}});
    dir.put("20122026.dat", noteFile({"today"}));
    putCardFile(dir, {company("Acme")});
    const std::string ics = writeInput(dir, "in.ics", calendar(allDay("a", "20261224", "Eve")));
    const std::string out = (dir.outputs() / "cards.vcf").string();
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
        // OUT is looked for inside the argument because it can be joined to its option, as in
        // -oOUT and --output=OUT. IN is always an argument by itself and is compared whole.
        if (const size_t at = arg.find("OUT"); at != std::string::npos)
            arg.replace(at, 3, out);
        else if (arg == "IN")
            arg = ics;
    }
    const ProcessRun run = runData(dir, args);
    if (*c.error != 0) {
        std::string line = c.error;
        // The message repeats the argument as the program got it, so the placeholder in the
        // expected line is replaced by the same path.
        if (const size_t at = line.find("IN"); at != std::string::npos) line.replace(at, 2, ics);
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.err, "dayvane-data: " + line + "\nTry 'dayvane-data --help'.\n");
        EXPECT_EQ(run.out, "");
        return;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    // With an output file the standard output must stay empty, and the card has to be in the file
    // instead.
    if (c.writesOut) {
        EXPECT_EQ(run.out, "");
        std::ifstream in(out, std::ios::binary);
        EXPECT_NE(std::string(std::istreambuf_iterator<char>(in), {}).find("FN:Acme"),
                  std::string::npos);
    } else {
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DataOptionForms, ::testing::ValuesIn(optionFormCases), caseName);

// --dir and --date before the command, after it, or in between its own
// options, as "--opt VALUE" or "--opt=VALUE"; after "--" they are the command's.
TEST(DataUsage, TheGlobalOptionsGoBeforeOrAfterTheCommand) {
    TempDir dir;
    putMarks(dir, {{2026, 12, 24}});
    dir.put("24122026.dat", noteFile({"Eve"}));
    const std::string d = dir.path().string();
    // The note is on 24 December, so a run that missed the date option would show a different day
    // or none. In the last line --date is given twice, and the later one, after the command,
    // counts.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--dir", d, "--date", "2026-12-24", "agenda"},
             {"agenda", "--dir", d, "--date", "2026-12-24"},
             {"--dir=" + d, "agenda", "--date=2026-12-24"},
             {"agenda", "--days", "1", "--date", "2026-12-24", "--dir", d},
             {"--date", "2020-01-01", "agenda", "--date", "2026-12-24", "--dir", d},
         }) {
        std::vector<std::string> line{testpaths::dataTool};
        line.insert(line.end(), args.begin(), args.end());
        const ProcessRun run = runProcess(line);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "2026-12-24 Thursday\n  Eve\n") << args[0] << " " << args[1];
    }
    const ProcessRun text = runProcess({testpaths::dataTool, "--dir", d, "search", "--", "--date"});
    // After "--" the word --date is the text to search for. Status 1 means it was not found; taken
    // as an option without its value it would have been a usage mistake, 64 with a message.
    EXPECT_EQ(text.status, 1) << text.err;  // looked for, not taken
    EXPECT_EQ(text.err, "");
}

}  // namespace
