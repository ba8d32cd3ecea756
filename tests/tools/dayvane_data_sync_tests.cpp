// dayvane-data sync with vdirs changed as another program changes them: the
// note or card an item of the organiser's stands for follows the item, and what
// cannot be taken is reported and left alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/buildpaths.h"
#include "support/casename.h"
#include "support/fileops.h"
#include "support/replay.h"
#include "sync/syncengine.h"
#include "sync/syncstate.h"
#include "sync/vdir.h"
#include "tools/datatool.h"

namespace fs = std::filesystem;

namespace {

using datatool::noteFile;
using datatool::Today;  // the window is 2025 … 2027

// A box.dat of 2026 with the days (year, month, day) marked.
std::string marksFile(const std::vector<std::array<int, 3>>& days) {
    // Three years of 12 months with 31 places each, two bytes a place: 3 * 372 * 2 = 2232. Shorter
    // months leave their last places unused.
    std::string bytes(2232, '\0');
    // For 19 December 2026 the place is 372 + 11 * 31 + 18 = 731, so byte 1462 is set. Years must
    // be 2025 to 2027: 31 December 2027 is place 1115, byte 2230, the last one that fits.
    for (const auto& [y, m, d] : days) bytes[2 * ((y - 2025) * 372 + (m - 1) * 31 + (d - 1))] = 1;
    return bytes;
}

// Holds one organiser folder and the two vdirs it is synced with. A test fills one side, syncs,
// changes a side as its user or another program would, syncs again, and then reads both sides and
// the counts the run printed.
class DataSync : public ::testing::Test {
protected:
    // Must stay declared before the two paths below, whose initialisers call it.
    TempDir dir;
    fs::path calendar = dir.outputs() / "calendar";
    fs::path contacts = dir.outputs() / "contacts";

    // The date is always given, so the window of years and the printed dates do not depend on the
    // day the tests run. Another date moves the window.
    ProcessRun run(std::vector<std::string> args, const char* today = Today) {
        std::vector<std::string> command = {testpaths::dataTool, "--dir", dir.path().string(),
                                            "--date", today};
        command.insert(command.end(), args.begin(), args.end());
        return runProcess(command);
    }
    // For syncs that must succeed. It returns a value, so it can only use EXPECT, and the caller
    // goes on after a failure; a test that wants another status calls run itself.
    ProcessRun sync() {
        ProcessRun r =
            run({"sync", "--calendar", calendar.string(), "--contacts", contacts.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
    // The sync had nothing to do.
    static void expectNothingDone(const ProcessRun& r) {
        EXPECT_EQ(r.status, 0) << r.err;
        // Both directions are searched for as one text, so the two lines must follow each other
        // and all eight counts be zero. Other lines, such as items not shown, may still be
        // printed.
        EXPECT_NE(r.out.find("organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0\n"
                             "vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0\n"),
                  std::string::npos)
            << r.out;
    }
    // The next sync has nothing to do.
    void expectSettled() { expectNothingDone(sync()); }
    // A sync that took the notes of 14 and 15 December gone as the user's
    // removal: both their items deleted in the vdir, the files kept if emptied.
    void expectBothItemsDeleted(const ProcessRun& r, bool emptied) {
        EXPECT_NE(r.out.find("organiser -> vdir: added 0, changed 0, deleted 2, conflicts 0\n"),
                  std::string::npos)
            << r.out;
        // The folder was listed whole, so an item written anew under another name would fail this
        // as well.
        EXPECT_EQ(names(calendar), std::vector<std::string>{});
        // An emptied note leaves its file behind, while a deleted one must not come back as an
        // empty file.
        EXPECT_EQ(dir.exists("14122026.dat"), emptied);
        EXPECT_EQ(dir.exists("15122026.dat"), emptied);
    }
    // Both lists run in step: lines[i] is the note of days[i], so there must be at least as many
    // notes as days. The marks are written as a whole and replace those of an earlier call.
    void putNotes(const std::vector<std::array<int, 3>>& days,
                  const std::vector<std::vector<std::string>>& lines) {
        dir.put("box.dat", marksFile(days));
        dir.setYear("box.dat", 2026);
        for (size_t i = 0; i < days.size(); ++i) {
            const auto& [y, m, d] = days[i];
            // No padding: 5 March 2025 becomes 532025.dat. This is why 11 January and 1 November
            // share the name 1112026.dat.
            const std::string name =
                std::to_string(d) + std::to_string(m) + std::to_string(y) + ".dat";
            dir.put(name, noteFile(lines[i]));
            // The note gets a file date in 2026, so a test that later puts it again without this
            // call gives it another date.
            dir.setYear(name, 2026);
        }
    }
    // Goes through the program's own import, so the cards are stored as the organiser stores them.
    // A failed import ends only this helper, not the test.
    void putCards(const std::string& vcards) {
        const fs::path file = dir.outputs() / "cards.vcf";
        std::ofstream(file, std::ios::binary) << vcards;
        ASSERT_EQ(run({"import", "vcf", file.string()}).status, 0);
    }
    // Binary, so that line ends count in comparisons. A file that is not there reads as an empty
    // string, not as an error.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // The item with every match of the pattern replaced.
    static void edit(const fs::path& path, const std::string& pattern, const std::string& with) {
        // The text is read in full before write truncates the file. The pattern is a regular
        // expression, so its special characters need escaping, and one that matches nothing leaves
        // the content as it was.
        write(path, std::regex_replace(read(path), std::regex(pattern), with));
    }
    // Directory order is unspecified, so the names are sorted before they are compared. Hidden
    // files are listed too, which lets a comparison of the whole list catch leftovers. A missing
    // folder throws.
    static std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(folder))
            all.push_back(entry.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    }
    std::vector<std::string> cardNames() {
        const ProcessRun r = run({"export", "csv"});
        std::vector<std::string> rows;
        std::istringstream lines(r.out);
        std::string line;
        std::getline(lines, line);  // the header
        while (std::getline(lines, line)) rows.push_back(line.substr(0, line.find(",,")));
        return rows;
    }
};

// The first line of a note is the item's SUMMARY and the rest its DESCRIPTION; a change to the one
// must leave the other in place on the way back.
TEST_F(DataSync, ASummaryChangedElsewhereIsTheNotesFirstLine) {
    putNotes({{2026, 12, 19}}, {{"Meeting", "at the office"}});
    sync();
    edit(calendar / "dayvane-20261219.ics", "SUMMARY:Meeting", "SUMMARY:Meeting at ten");
    const ProcessRun r = sync();
    EXPECT_NE(r.out.find("vdir -> organiser: added 0, changed 1, deleted 0, conflicts 0"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(dir.read("19122026.dat"), noteFile({"Meeting at ten", "at the office"}));
    // The own item's DESCRIPTION is the lines after its SUMMARY's, so no client
    // shows the title twice.
    const std::string item = read(calendar / "dayvane-20261219.ics");
    EXPECT_NE(item.find("SUMMARY:Meeting at ten\r\nDESCRIPTION:at the office\r\n"),
              std::string::npos)
        << item;
}

// What counts as a change is the content, not the file date: otherwise each closing of a note
// would send an item out again.
TEST_F(DataSync, ANoteSavedAgainWithTheSameLinesIsNoChange) {
    putNotes({{2026, 12, 19}}, {{"Meeting", "at the office"}});
    sync();
    const fs::path item = calendar / "dayvane-20261219.ics";
    const std::string before = read(item);
    // The organiser closes the note with F2 a day later: the same lines, a newer
    // file date, and so a newer DTSTAMP in the item the organiser would write.
    dir.put("19122026.dat", noteFile({"Meeting", "at the office"}));  // dated now
    // The 25 characters are "DTSTAMP:", a stamp of 16 characters and the \r after it. If the
    // export still had the old stamp, the check below that nothing is written would prove nothing.
    ASSERT_EQ(run({"export", "ics"}).out.find(before.substr(before.find("DTSTAMP:"), 25)),
              std::string::npos)
        << "the file date did not move";
    const ProcessRun r = sync();
    EXPECT_NE(r.out.find("organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0"),
              std::string::npos)
        << r.out;
    // Byte for byte, old DTSTAMP included: the item was not rewritten with the newer stamp.
    EXPECT_EQ(read(item), before);
    // A real change still goes out.
    dir.put("19122026.dat", noteFile({"Meeting", "at home"}));
    EXPECT_NE(sync().out.find("organiser -> vdir: added 0, changed 1, deleted 0, conflicts 0"),
              std::string::npos);
    EXPECT_NE(read(item).find("at home"), std::string::npos);
}

TEST_F(DataSync, AnEventMovedElsewhereMovesTheNote) {
    putNotes({{2026, 12, 19}}, {{"Dentist"}});
    sync();
    // The DTEND of an all-day event is the day after its last, so both dates move: 19 and 20
    // become 22 and 23.
    edit(calendar / "dayvane-20261219.ics", "DTSTART;VALUE=DATE:20261219",
         "DTSTART;VALUE=DATE:20261222");
    edit(calendar / "dayvane-20261219.ics", "DTEND;VALUE=DATE:20261220",
         "DTEND;VALUE=DATE:20261223");
    sync();
    EXPECT_FALSE(dir.exists("19122026.dat"));
    EXPECT_EQ(dir.read("22122026.dat"), noteFile({"Dentist"}));
    // An own item is named after its day, so the move also replaces the item under the old name;
    // the edited file does not stay beside the new one.
    EXPECT_EQ(names(calendar), std::vector<std::string>{"dayvane-20261222.ics"});
    // Asks the program as well as the file names, so the moved note must be one the organiser
    // itself lists on its new day.
    EXPECT_NE(run({"agenda", "--days", "5"}).out.find("2026-12-22 Tuesday\n  Dentist"),
              std::string::npos);
}

TEST_F(DataSync, ACardRenamedElsewhereIsReplacedAndGetsItsNewItem) {
    putCards(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Virtanen;Matti;;;\r\nFN:Matti Virtanen\r\nTEL:040 "
        "1\r\nEND:VCARD\r\n");
    sync();
    const std::vector<std::string> before = names(contacts);
    ASSERT_EQ(before.size(), 1u);
    // Only N is edited and FN keeps the old name, so the FN checked at the end can only come from
    // an item written anew from the card.
    edit(contacts / before[0], "N:Virtanen;Matti;;;", "N:Virtanen;Matias;;;");
    sync();
    EXPECT_EQ(cardNames(), std::vector<std::string>{"person,Virtanen,Matias"});
    const std::vector<std::string> after = names(contacts);
    ASSERT_EQ(after.size(), 1u);
    // The item of the old name is gone and the new one has another file name; with the size check
    // above, no second copy is left.
    EXPECT_NE(after[0], before[0]);
    EXPECT_NE(read(contacts / after[0]).find("FN:Matias Virtanen"), std::string::npos);
}

TEST_F(DataSync, ACardDeletedElsewhereIsDeleted) {
    putCards(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:A;B;;;\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nN:C;"
        "D;;;\r\nEND:VCARD\r\n");
    sync();
    // Which of the two cards goes depends on how the item names sort, so only the number of cards
    // is checked afterwards.
    fs::remove(contacts / names(contacts)[0]);
    const ProcessRun r = sync();
    EXPECT_NE(r.out.find("vdir -> organiser: added 0, changed 0, deleted 1"), std::string::npos);
    EXPECT_EQ(cardNames().size(), 1u);
}

// One file cannot hold the notes of two days. The day already noted keeps it, and the other
// client's event is reported and left untouched in its vdir.
TEST_F(DataSync, AnEventOnTheOtherDayOfASharedFileNameIsNotShownAndKept) {
    putNotes({{2026, 1, 11}}, {{"Eleventh of January"}});  // 1112026.dat, also 1 November's name
    sync();
    write(calendar / "other.ics",
          "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:other\r\nDTSTAMP:"
          "20261201T000000Z\r\nDTSTART;VALUE=DATE:20261101\r\nSUMMARY:First of November\r\n"
          "END:VEVENT\r\nEND:VCALENDAR\r\n");
    const std::string item = read(calendar / "other.ics");
    // The second round matters: an item that was left out must not look, one sync later, like one
    // the user deleted from the notes.
    for (int round = 0; round < 2; ++round) {
        const ProcessRun r = sync();
        EXPECT_NE(r.out.find("not shown 1: file name shared with a noted day 1\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(dir.read("1112026.dat"), noteFile({"Eleventh of January"}));
        EXPECT_EQ(read(calendar / "other.ics"), item);
    }
}

// The sync reads items as the import reads files: an event of an item with a
// line that cannot be read is left out, and an item with no other is skipped
// and named, left as it is; the other items are read.
TEST_F(DataSync, AnItemWhoseEventCannotBeReadIsSkippedAndTheOthersRead) {
    putNotes({}, {});
    fs::create_directories(calendar);
    const std::string begin = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:test\r\n";
    const std::string bad = begin +
                            "BEGIN:VEVENT\r\nUID:bad\r\nDTSTART:20261221T100000Z\r\n"
                            "DTEND:19970701T1100000Z\r\nSUMMARY:Bad end\r\nEND:VEVENT\r\n"
                            "END:VCALENDAR\r\n";
    write(calendar / "bad.ics", bad);
    write(calendar / "good.ics", begin +
                                     "BEGIN:VEVENT\r\nUID:good\r\nDTSTART;VALUE=DATE:20261222\r\n"
                                     "SUMMARY:Good one\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    const ProcessRun r = sync();
    EXPECT_NE(r.out.find("skipped bad.ics: not valid iCalendar (line 7 cannot be read: "
                         "DTEND:19970701T1100000Z)"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(dir.read("22122026.dat"), noteFile({"Good one"}));
    EXPECT_FALSE(dir.exists("21122026.dat"));
    EXPECT_EQ(read(calendar / "bad.ics"), bad);
}

// A whole vdir that vanishes may be an unmounted or mistyped folder, so it is an error and not the
// deletion of every item.
TEST_F(DataSync, AVdirOfTheLastSyncThatIsGoneChangesNothing) {
    putNotes({{2026, 12, 19}}, {{"Dentist"}});
    sync();
    fs::remove_all(calendar);
    // Calls run directly, because sync expects status 0.
    const ProcessRun r =
        run({"sync", "--calendar", calendar.string(), "--contacts", contacts.string()});
    EXPECT_EQ(r.status, 66);
    EXPECT_NE(r.err.find("is not there"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("19122026.dat"), noteFile({"Dentist"}));
}

// On 1 January a year leaves the window and its notes leave the organiser's
// grid; their items stay in the vdir (and on the server) as they are.
TEST_F(DataSync, ANoteWhoseYearLeftTheWindowKeepsItsItem) {
    // The older note is within the window for the first sync, which gives both notes an item.
    putNotes({{2025, 3, 5}, {2026, 12, 19}}, {{"Old news"}, {"Dentist"}});
    sync();
    const std::vector<std::string> args = {"sync", "--calendar", calendar.string(), "--contacts",
                                           contacts.string()};
    // From 2 January 2027 the window no longer takes in 2025, so the note of 5 March 2025 has no
    // place in the grid. That must not pass for a deletion on either side.
    const ProcessRun next = run(args, "2027-01-02");
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.out.find("vdir -> organiser: added 0, changed 0, deleted 0"), std::string::npos);
    EXPECT_NE(next.out.find("left as it is: 1 item the organiser cannot hold now"),
              std::string::npos)
        << next.out;
    EXPECT_EQ(names(calendar),
              (std::vector<std::string>{"dayvane-20250305.ics", "dayvane-20261219.ics"}));
    // The item is reported when it drops out, and the next sync with the same date no longer
    // mentions it.
    const ProcessRun quiet = run(args, "2027-01-02");
    EXPECT_EQ(quiet.out.find("left as"), std::string::npos) << quiet.out;
}

// A misspelt option, an option without its value, and one folder named for both vdirs.
TEST_F(DataSync, BadOptionsAreUsageErrors) {
    EXPECT_EQ(run({"sync", "--calender", "x"}).status, 64);
    EXPECT_EQ(run({"sync", "--calendar"}).status, 64);
    EXPECT_EQ(run({"sync", "--calendar", "same", "--contacts", "same"}).status, 64);
    // The request is refused before anything is written: no sync state is left in the data folder.
    EXPECT_FALSE(fs::exists(dir.path() / ".dayvane-sync"));
}

TEST_F(DataSync, TheDefaultVdirsAreInTheDataFolder) {
    putNotes({{2026, 12, 19}}, {{"Dentist"}});
    // Without the options the fixture's own two paths are not used. The contacts folder is made
    // even though there is no card to put in it.
    ASSERT_EQ(run({"sync"}).status, 0);
    EXPECT_TRUE(fs::exists(dir.path() / "calendar" / "dayvane-20261219.ics"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "contacts"));
}

}  // namespace

// --- the organiser's own appointments: a timed item each ---

namespace {

class OwnAppointmentsSync : public DataSync {
protected:
    void SetUp() override { setenv("TZ", "Europe/Helsinki", 1); }
    void TearDown() override { unsetenv("TZ"); }
};

const std::vector<std::string> ThreeItems = {"Day", "09:00 Dentist", "Room 5", "", "14:00 Gym"};

TEST_F(OwnAppointmentsSync, EachAppointmentIsATimedItemAndTheRestOneAllDayItem) {
    putNotes({{2026, 12, 19}}, {ThreeItems});
    const ProcessRun r = sync();
    EXPECT_NE(r.out.find("organiser -> vdir: added 3,"), std::string::npos) << r.out;
    EXPECT_EQ(names(calendar),
              (std::vector<std::string>{"dayvane-20261219-0900.ics", "dayvane-20261219-1400.ics",
                                        "dayvane-20261219.ics"}));
    const std::string dentist = read(calendar / "dayvane-20261219-0900.ics");
    for (const char* line :
         {"TZID:Europe/Helsinki\r\n", "DTSTART;TZID=Europe/Helsinki:20261219T090000\r\n",
          "SUMMARY:Dentist\r\n", "DESCRIPTION:Room 5\r\n"})
        EXPECT_NE(dentist.find(line), std::string::npos) << line << " not in\n" << dentist;
    EXPECT_EQ(dentist.find("VALARM"), std::string::npos);  // no alarm unless asked for
    const std::string day = read(calendar / "dayvane-20261219.ics");
    EXPECT_NE(day.find("SUMMARY:Day\r\n"), std::string::npos) << day;
    EXPECT_EQ(day.find("Dentist"), std::string::npos) << day;
    expectSettled();
}

// What another client does to the items of a day's note, and the note it gives.
struct OwnItemEdit {
    const char* name;
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>>
        edits;                          // file: from, to
    std::vector<std::string> removed;   // files the client deletes
    std::vector<std::string> note;      // 19 December's lines after the sync; none: gone
    std::vector<std::string> otherDay;  // 22 December's
    std::vector<std::string> files;     // the vdir after it
};

const OwnItemEdit ownItemEdits[] = {
    {"appointment moved",
     {{"dayvane-20261219-0900.ics", {"T090000", "T101500"}}},
     {},
     {"Day", "10:15 Dentist", "Room 5", "", "14:00 Gym"},
     {},
     {"dayvane-20261219-1015.ics", "dayvane-20261219-1400.ics", "dayvane-20261219.ics",
      "dayvane-20261220.ics"}},
    {"appointment renamed and its lines changed",
     {{"dayvane-20261219-0900.ics", {"SUMMARY:Dentist", "SUMMARY:Dentist Dr Who"}},
      {"dayvane-20261219-0900.ics", {"DESCRIPTION:Room 5", "DESCRIPTION:Room 6\\nbring the card"}}},
     {},
     {"Day", "09:00 Dentist Dr Who", "Room 6", "bring the card", "", "14:00 Gym"},
     {},
     {"dayvane-20261219-0900.ics", "dayvane-20261219-1400.ics", "dayvane-20261219.ics",
      "dayvane-20261220.ics"}},
    {"appointment given an end",
     {{"dayvane-20261219-1400.ics",
       {"DTSTART;TZID=Europe/Helsinki:20261219T140000",
        "DTSTART;TZID=Europe/Helsinki:20261219T140000\r\nDTEND;TZID=Europe/Helsinki:"
        "20261219T153000"}}},
     {},
     {"Day", "09:00 Dentist", "Room 5", "", "14:00-15:30 Gym"},
     {},
     {"dayvane-20261219-0900.ics", "dayvane-20261219-1400.ics", "dayvane-20261219.ics",
      "dayvane-20261220.ics"}},
    {"appointment moved to another day",
     {{"dayvane-20261219-0900.ics", {"20261219T090000", "20261222T090000"}}},
     {},
     {"Day", "", "14:00 Gym"},
     {"09:00 Dentist", "Room 5"},
     {"dayvane-20261219-1400.ics", "dayvane-20261219.ics", "dayvane-20261220.ics",
      "dayvane-20261222-0900.ics"}},
    {"appointment made all-day",
     {{"dayvane-20261219-0900.ics",
       {"DTSTART;TZID=Europe/Helsinki:20261219T090000", "DTSTART;VALUE=DATE:20261219"}}},
     {},
     {"Day", "Dentist", "Room 5", "", "14:00 Gym"},
     {},
     {"dayvane-20261219-1400.ics", "dayvane-20261219.ics", "dayvane-20261220.ics"}},
    {"all-day item given a time",
     {{"dayvane-20261219.ics",
       {"DTSTART;VALUE=DATE:20261219\r\nDTEND;VALUE=DATE:20261220",
        "DTSTART;TZID=Europe/Helsinki:20261219T080000"}}},
     {},
     {"08:00 Day", "09:00 Dentist", "Room 5", "", "14:00 Gym"},
     {},
     {"dayvane-20261219-0800.ics", "dayvane-20261219-0900.ics", "dayvane-20261219-1400.ics",
      "dayvane-20261220.ics"}},
    {"appointment deleted",
     {},
     {"dayvane-20261219-0900.ics"},
     {"Day", "", "14:00 Gym"},
     {},
     {"dayvane-20261219-1400.ics", "dayvane-20261219.ics", "dayvane-20261220.ics"}},
    {"all-day item changed",
     {{"dayvane-20261219.ics", {"SUMMARY:Day", "SUMMARY:Busy day\r\nDESCRIPTION:all of it"}}},
     {},
     {"Busy day", "all of it", "09:00 Dentist", "Room 5", "", "14:00 Gym"},
     {},
     {"dayvane-20261219-0900.ics", "dayvane-20261219-1400.ics", "dayvane-20261219.ics",
      "dayvane-20261220.ics"}},
    {"all-day item deleted",
     {},
     {"dayvane-20261219.ics"},
     {"09:00 Dentist", "Room 5", "", "14:00 Gym"},
     {},
     {"dayvane-20261219-0900.ics", "dayvane-20261219-1400.ics", "dayvane-20261220.ics"}},
    {"every item deleted",
     {},
     {"dayvane-20261219.ics", "dayvane-20261219-0900.ics", "dayvane-20261219-1400.ics"},
     {},
     {},
     {"dayvane-20261220.ics"}},
};

class OwnItemEdited : public OwnAppointmentsSync,
                      public ::testing::WithParamInterface<OwnItemEdit> {};

TEST_P(OwnItemEdited, ChangesOnlyItsLinesOfTheNote) {
    const OwnItemEdit& c = GetParam();
    putNotes({{2026, 12, 19}, {2026, 12, 20}}, {ThreeItems, {"Sunday"}});
    sync();
    for (const auto& [file, change] : c.edits) edit(calendar / file, change.first, change.second);
    for (const std::string& file : c.removed) fs::remove(calendar / file);
    sync();
    if (c.note.empty())
        EXPECT_FALSE(dir.exists("19122026.dat"));
    else
        EXPECT_EQ(dir.read("19122026.dat"), noteFile(c.note));
    if (c.otherDay.empty())
        EXPECT_FALSE(dir.exists("22122026.dat"));
    else
        EXPECT_EQ(dir.read("22122026.dat"), noteFile(c.otherDay));
    EXPECT_EQ(names(calendar), c.files);
    expectSettled();
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnItemEdited, ::testing::ValuesIn(ownItemEdits), caseName);

// A new machine: the data folder empty, the vdir full. The note is made of all
// of the day's items, in its own order and with its blank lines.
TEST_F(OwnAppointmentsSync, ANoteComesBackWholeFromItsItems) {
    const std::vector<std::string> note = {" ",   "16:00 Gym",       " ",
                                           "Day", "08:00 Run",       "shoes",
                                           " ",   "more of the day", "08:00 Call Ann"};
    putNotes({{2026, 12, 19}}, {note});
    sync();
    TempDir fresh;
    const ProcessRun r =
        runProcess({testpaths::dataTool, "--dir", fresh.path().string(), "--date", Today, "sync",
                    "--calendar", calendar.string(), "--contacts", contacts.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Blank lines come back as the organiser writes them: one space.
    EXPECT_EQ(fresh.read("19122026.dat"),
              noteFile({"", "16:00 Gym", "", "Day", "08:00 Run", "shoes", "", "more of the day",
                        "08:00 Call Ann"}));
    expectSettled();
}

// A vdir and state of a version that made a day one all-day item holding the
// whole note: the first sync turns it into the new items once, and a sync
// stopped at any of its writes is finished by the next.
TEST_F(OwnAppointmentsSync, ADaysSingleItemOfAnEarlierVersionBecomesTheNewItemsOnce) {
    putNotes({{2026, 12, 19}}, {ThreeItems});
    sync();
    // The vdir and state as the earlier version left them.
    for (const std::string& name : names(calendar)) fs::remove(calendar / name);
    const std::string old =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Dayvane//dayvane-data//EN\r\nBEGIN:VEVENT\r\n"
        "UID:dayvane-20261219\r\nDTSTAMP:20261201T000000Z\r\nDTSTART;VALUE=DATE:20261219\r\n"
        "DTEND;VALUE=DATE:20261220\r\nSUMMARY:Day\r\nDESCRIPTION:09:00 Dentist\\nRoom 5\\n\\n14:00 "
        "Gym\r\nTRANSP:TRANSPARENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    write(calendar / "dayvane-20261219.ics", old);
    std::string significant = old;
    significant.erase(significant.find("DTSTAMP:"), 26);
    const SyncState earlier{
        fs::canonical(calendar).string(),
        {{"dayvane-20261219",
          {"dayvane-20261219.ics", contentHash(significant), contentHash(old)}}},
        {}};
    const fs::path stateFolder = dir.path() / SyncStateFolder;
    ASSERT_TRUE(saveSyncState(stateFolder.string(), "calendar.state", earlier).ok);
    const fs::path saved = dir.outputs() / "saved";
    fs::create_directories(saved);
    fs::copy(dir.path(), saved / "data", fs::copy_options::recursive);
    fs::copy(calendar, saved / "calendar", fs::copy_options::recursive);

    const ProcessRun r = sync();
    EXPECT_NE(r.out.find("organiser -> vdir: added 2, changed 1, deleted 0, conflicts 0\n"
                         "vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(dir.read("19122026.dat"), noteFile(ThreeItems));
    EXPECT_EQ(names(calendar),
              (std::vector<std::string>{"dayvane-20261219-0900.ics", "dayvane-20261219-1400.ics",
                                        "dayvane-20261219.ics"}));
    EXPECT_EQ(read(calendar / "dayvane-20261219.ics").find("Dentist"), std::string::npos);
    expectSettled();

    // Stopped after some of the vdir's writes (each is one file, the state comes
    // last): the next sync finishes it, nothing doubled on either side.
    const fs::path finished = dir.outputs() / "finished";
    fs::copy(calendar, finished, fs::copy_options::recursive);
    const std::vector<std::string> written = names(calendar);
    for (size_t done = 1; done < written.size(); ++done) {
        fs::remove_all(dir.path() / SyncStateFolder);
        fs::remove_all(calendar);
        fs::copy(saved / "data" / SyncStateFolder, dir.path() / SyncStateFolder,
                 fs::copy_options::recursive);
        fs::copy(saved / "calendar", calendar, fs::copy_options::recursive);
        for (size_t k = 0; k < done; ++k)
            fs::copy_file(finished / written[written.size() - 1 - k],
                          calendar / written[written.size() - 1 - k],
                          fs::copy_options::overwrite_existing);
        const ProcessRun again = sync();
        EXPECT_NE(again.out.find("vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0\n"),
                  std::string::npos)
            << done << again.out;
        EXPECT_EQ(dir.read("19122026.dat"), noteFile(ThreeItems)) << done;
        EXPECT_EQ(names(calendar), written) << done;
        for (const std::string& name : written)
            EXPECT_EQ(read(calendar / name), read(finished / name)) << done << name;
        expectSettled();
    }
}

}  // namespace

// --- other clients' items: kept, shown, and changed only where the user changed them ---

namespace {

// A phone's weekly 14:00 appointment in its zone, with an alarm and its own
// properties, as phones send them.
constexpr const char* PhoneSeries =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\n"
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Helsinki\r\n"
    "BEGIN:STANDARD\r\nDTSTART:19701025T040000\r\nTZOFFSETFROM:+0300\r\nTZOFFSETTO:+0200\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:19700329T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0300\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\nUID:3F2504E0-4F89-11D3-9A0C-0305E82C3301\r\nDTSTAMP:20261201T100000Z\r\n"
    "DTSTART;TZID=Europe/Helsinki:20261203T140000\r\nDTEND;TZID=Europe/Helsinki:20261203T150000\r\n"
    "RRULE:FREQ=WEEKLY;COUNT=6\r\nSUMMARY:Dentist\r\nLOCATION:Main street 5\r\n"
    "ATTENDEE;CN=Dr Who;ROLE=REQ-PARTICIPANT:mailto:dr@example.org\r\n"
    "CATEGORIES:Health\r\nX-PHONE-COLOUR:7\r\n"
    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Reminder\r\nEND:VALARM\r\n"
    "END:VEVENT\r\nEND:VCALENDAR\r\n";

// Much of this has no place on an organiser's card: the e-mail, the birthday, the note, the second
// telephone and the region. The tests use it to see that those parts outlive a change made on the
// card.
constexpr const char* PhoneContact =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:abc-123\r\nN:Virtanen;Matti;;;\r\nFN:Matti Virtanen\r\n"
    "EMAIL;TYPE=INTERNET:matti@example.org\r\nTEL;TYPE=CELL:040 123 4567\r\n"
    "TEL;TYPE=WORK,PREF:09 555 1234\r\n"
    "ADR;TYPE=HOME:;;Mannerheimintie 1;Helsinki;Uusimaa;00100;Finland\r\n"
    "BDAY:1980-01-01\r\nNOTE:Met at the fair\r\nREV:20260101T000000Z\r\nEND:VCARD\r\n";

// Splits at \n only, so each line keeps its \r. A search for such a line in another text therefore
// has to match up to the line's end.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) all.push_back(line);
    return all;
}

// Every line of the original item (unfolded lines of this corpus fit one line)
// but those named is still in the item.
void expectKeeps(const std::string& original, const std::string& now,
                 const std::vector<std::string>& changing) {
    // Each line is looked for anywhere in the new text, so order does not matter and added lines
    // pass unnoticed. The exempt ones are given by how they start: "ADR" covers ADR;TYPE=HOME too.
    for (const std::string& line : lines(original)) {
        const bool changes = std::any_of(changing.begin(), changing.end(),
                                         [&](const std::string& c) { return line.starts_with(c); });
        if (!changes) {
            EXPECT_NE(now.find(line), std::string::npos) << "lost: " << line << "\n" << now;
        }
    }
}

}  // namespace

// Adds a fixed time zone to the sync fixture, since timed events are shown in local time and the
// expected lines name hours.
class ForeignSync : public DataSync {
protected:
    // The program is started after this and inherits the variable. A class that overrides SetUp
    // has to call this one before its first sync.
    void SetUp() override { setenv("TZ", "Europe/Helsinki", 1); }
    void TearDown() override { unsetenv("TZ"); }
    // Writes the file and no mark, so it is for days an earlier sync has already given a note. An
    // empty list is a note emptied by the user.
    void putNote(const std::string& name, const std::vector<std::string>& note) {
        dir.put(name, noteFile(note));
    }
};

TEST_F(ForeignSync, AnUnchangedItemIsNeverWrittenAndShowsInEachDaysNote) {
    fs::create_directories(calendar);
    fs::create_directories(contacts);
    write(calendar / "phone.ics", PhoneSeries);
    write(contacts / "abc.vcf", PhoneContact);
    const ProcessRun first = sync();
    EXPECT_NE(first.out.find("vdir -> organiser: added 2, changed 0, deleted 0, conflicts 0"),
              std::string::npos)
        << first.out;
    for (const char* day : {"3122026.dat", "10122026.dat", "712027.dat"})
        EXPECT_EQ(dir.read(day), noteFile({"14:00 Dentist", "Main street 5"})) << day;
    EXPECT_EQ(cardNames(), std::vector<std::string>{"person,Virtanen,Matti"});
    // The preferred TEL; "Uusimaa 00100" does not fit ST & Zip, the postal code does.
    EXPECT_NE(run({"export", "csv"}).out.find("Mannerheimintie 1,00100,Helsinki,09 555 1234"),
              std::string::npos);
    for (int round = 0; round < 2; ++round) {
        expectSettled();
        EXPECT_EQ(read(calendar / "phone.ics"), PhoneSeries);
        EXPECT_EQ(read(contacts / "abc.vcf"), PhoneContact);
        EXPECT_EQ(names(calendar), std::vector<std::string>{"phone.ics"});
        EXPECT_EQ(names(contacts), std::vector<std::string>{"abc.vcf"});
    }
}

TEST_F(ForeignSync, AChangedOccurrenceIsAnOverrideAndARemovedOneAnExdate) {
    fs::create_directories(calendar);
    write(calendar / "phone.ics", PhoneSeries);
    sync();
    putNote("17122026.dat", {"15:30 Dentist, bring the card", "Main street 5"});
    // An emptied day of a series removes that occurrence alone; the others stay.
    putNote("24122026.dat", {});
    putNote("10122026.dat", {"Buy flowers", "14:00 Dentist", "Main street 5", "and a card"});
    const ProcessRun r = sync();
    // Changed 1 is the series, with both its edited days in one file; added 1 is the own item for
    // the extra lines of 10 December.
    EXPECT_NE(r.out.find("organiser -> vdir: added 1, changed 1, deleted 0, conflicts 0"),
              std::string::npos)
        << r.out;
    const std::string item = read(calendar / "phone.ics");
    // The yearly rules belong to the time zone block. They are exempt because libical may write
    // the parts of a rule in another order.
    expectKeeps(PhoneSeries, item, {"DTSTAMP", "RRULE:FREQ=YEARLY"});
    // The exception names the start the occurrence had in the series, 14:00, since that is what
    // identifies it.
    EXPECT_NE(item.find("EXDATE;TZID=Europe/Helsinki:20261224T140000"), std::string::npos) << item;
    // The override is tied to the series by its original start of 14:00, while its DTSTART holds
    // the new time.
    EXPECT_NE(item.find("RECURRENCE-ID;TZID=Europe/Helsinki:20261217T140000"), std::string::npos);
    EXPECT_NE(item.find("DTSTART;TZID=Europe/Helsinki:20261217T153000"), std::string::npos);
    // The occurrence keeps its length of one hour: 15:30 gives an end of 16:30.
    EXPECT_NE(item.find("DTEND;TZID=Europe/Helsinki:20261217T163000"), std::string::npos);
    // The comma is escaped because it separates values in iCalendar text, and the time has gone
    // from the text into DTSTART.
    EXPECT_NE(item.find("SUMMARY:Dentist\\, bring the card"), std::string::npos);
    EXPECT_NE(item.find("SEQUENCE:1"), std::string::npos);
    // The lines of no item are the day's own item, and only those.
    const std::string own = read(calendar / "dayvane-20261210.ics");
    // The lines before and after the event's own are joined into one item: the first becomes the
    // SUMMARY, the rest the DESCRIPTION.
    EXPECT_NE(own.find("SUMMARY:Buy flowers\r\nDESCRIPTION:and a card\r\n"), std::string::npos)
        << own;
    EXPECT_EQ(own.find("Dentist"), std::string::npos);
    // Nothing more to do.
    const std::string written = read(calendar / "phone.ics");
    const ProcessRun again = sync();
    EXPECT_NE(again.out.find("organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0"),
              std::string::npos)
        << again.out;
    // The item the program wrote itself must read back as unchanged, or every sync would write it
    // once more.
    EXPECT_EQ(read(calendar / "phone.ics"), written);
}

TEST_F(ForeignSync, ASingleEventsLinesRemovedDeleteItAndChangedOnesMoveIt) {
    fs::create_directories(calendar);
    const std::string single =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:one\r\n"
        "DTSTAMP:20261201T000000Z\r\nDTSTART:20261222T080000Z\r\nDURATION:PT2H\r\n"
        "SUMMARY:Train\r\nX-KEEP:1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    write(calendar / "one.ics", single);
    std::string two = single;
    two.replace(two.find("UID:one"), 7, "UID:two");
    // The first match is the DTSTART, as the DTSTAMP has another date. The two events then differ
    // in UID and day only.
    two.replace(two.find("20261222"), 8, "20261223");
    write(calendar / "two.ics", two);
    sync();
    EXPECT_EQ(dir.read("22122026.dat"), noteFile({"10:00 Train"}));  // 08:00 UTC is 10:00 here
    // 11:15 in Helsinki in winter is 09:15 UTC. The changed start must go back in the UTC form the
    // item came with.
    putNote("22122026.dat", {"11:15 Train to Turku"});
    putNote("23122026.dat", {});
    sync();
    // A single event has no series to be excepted from, so removing its lines deletes the whole
    // item.
    EXPECT_FALSE(fs::exists(calendar / "two.ics"));  // the user's deletion
    const std::string moved = read(calendar / "one.ics");
    EXPECT_NE(moved.find("DTSTART:20261222T091500Z"), std::string::npos) << moved;
    // The item gives a length and no end, so moving the start leaves this line as it is.
    EXPECT_NE(moved.find("DURATION:PT2H"), std::string::npos);
    EXPECT_NE(moved.find("SUMMARY:Train to Turku"), std::string::npos);
    EXPECT_NE(moved.find("X-KEEP:1"), std::string::npos);
}

namespace {

// One of a phone's timed events, with a property the organiser does not show.
std::string phoneEvent(const std::string& uid, const std::string& start,
                       const std::string& summary) {
    // The start goes in without a zone or a Z, so the event is shown at the hour written:
    // 20261214T080700 becomes 08:07. The kept property repeats the UID, so each event has a value
    // of its own.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20261201T000000Z\r\nDTSTART:" + start +
           "\r\nDURATION:PT30M\r\nSUMMARY:" + summary + "\r\nX-PHONE-KEEP:" + uid +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

const std::string EarlyEvent = phoneEvent("ev-1", "20261214T080700", "E1");
const std::string LaterEvent = phoneEvent("ev-2", "20261215T081400", "E2");

}  // namespace

// The phone's only two events, on two days, are each shown in its day's note.
class RemovedOtherClientsLines : public ForeignSync {
protected:
    void SetUp() override {
        // Sets the time zone first, as the sync below already needs it.
        ForeignSync::SetUp();
        fs::create_directories(calendar);
        write(calendar / "ev-1.ics", EarlyEvent);
        write(calendar / "ev-2.ics", LaterEvent);
        sync();
        // Each note holds its event's line and nothing else, so emptying it takes out all that is
        // shown of that event. If this does not hold, the test body is not run.
        ASSERT_EQ(dir.read("14122026.dat"), noteFile({"08:07 E1"}));
        ASSERT_EQ(dir.read("15122026.dat"), noteFile({"08:14 E2"}));
    }
};

// How the user took every line of the other clients' events out of the notes.
enum class Removal {
    Emptied,       // both notes edited to blank lines
    DeletedWithD,  // both notes deleted: D clears the day's mark with its file
    FilesLost,     // both note files gone behind the organiser's back, the marks standing
};
// One way of removal with the name it is reported under. The names keep to letters, digits and
// underscores, which is what a generated test name may contain.
struct RemovalCase {
    const char* name;
    Removal how;
};
const RemovalCase removalCases[] = {
    {"emptied", Removal::Emptied},
    {"deleted_with_D", Removal::DeletedWithD},
    {"files_lost", Removal::FilesLost},
};
// GoogleTest finds this by its name and the argument's type; without it a failing case would be
// printed as raw bytes.
void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.name; }

// Takes the notes of 14 and 15 December out the case's way.
void removeBothNotes(TempDir& dir, Removal how) {
    for (const char* name : {"14122026.dat", "15122026.dat"}) {
        // The two deleting ways differ only in the marks below: here both take the files away.
        if (how == Removal::Emptied)
            dir.put(name, noteFile({}));
        else
            fs::remove(dir.path() / name);
    }
    // Clearing the whole mark file is right because these two days are the only ones marked in the
    // tests that use this. For lost files the marks stay, and a mark without its file is what
    // tells the loss from a deletion.
    if (how == Removal::DeletedWithD) {
        dir.put("box.dat", marksFile({}));
        dir.setYear("box.dat", 2026);
    }
}

// Joins the prepared notes of the two phone events with the three ways of removal, so SetUp runs
// anew for each way.
class EveryOtherClientsLineRemoved : public RemovedOtherClientsLines,
                                     public ::testing::WithParamInterface<RemovalCase> {};

// Removed at once, on every day, they are still the user's deletion; only note
// files lost while their marks stand delete nothing, and their lines come back.
TEST_P(EveryOtherClientsLineRemoved, DeletesTheItemsUnlessTheNoteFilesWereLost) {
    const Removal how = GetParam().how;
    removeBothNotes(dir, how);
    const ProcessRun r = sync();
    if (how == Removal::FilesLost) {
        EXPECT_NE(r.out.find("organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0"),
                  std::string::npos)
            << r.out;
        // Lost files must not touch the vdir at all; the lines are taken from the unchanged items
        // again.
        EXPECT_EQ(read(calendar / "ev-1.ics"), EarlyEvent);
        EXPECT_EQ(read(calendar / "ev-2.ics"), LaterEvent);
        EXPECT_EQ(dir.read("14122026.dat"), noteFile({"08:07 E1"}));
        EXPECT_EQ(dir.read("15122026.dat"), noteFile({"08:14 E2"}));
    } else {
        expectBothItemsDeleted(r, how == Removal::Emptied);
    }
    // Whatever the way, one sync has to be enough: a deletion must not be repeated and a restored
    // note must not go back out.
    expectSettled();
}

INSTANTIATE_TEST_SUITE_P(Removals, EveryOtherClientsLineRemoved, ::testing::ValuesIn(removalCases),
                         caseName);

class EveryOwnNoteRemoved : public DataSync, public ::testing::WithParamInterface<RemovalCase> {};

// The same for the user's own notes (no other client's lines in them): the
// organiser's items all gone at once are the user's deletion too, unless the
// note files were lost, when they are taken in again.
TEST_P(EveryOwnNoteRemoved, DeletesTheItemsUnlessTheNoteFilesWereLost) {
    // The second note has two lines, so its return also shows that the DESCRIPTION is taken back
    // in.
    putNotes({{2026, 12, 14}, {2026, 12, 15}}, {{"Sauna"}, {"Dentist", "bring the card"}});
    sync();
    const std::vector<std::string> items = {"dayvane-20261214.ics", "dayvane-20261215.ics"};
    // Stops the test if the items were never made, since an empty calendar at the end would
    // otherwise look like a deletion.
    ASSERT_EQ(names(calendar), items);
    const Removal how = GetParam().how;
    removeBothNotes(dir, how);
    const ProcessRun r = sync();
    if (how == Removal::FilesLost) {
        // The two items that stand are counted as added to the organiser, and nothing goes the
        // other way.
        EXPECT_NE(r.out.find("organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0\n"
                             "vdir -> organiser: added 2, changed 0, deleted 0, conflicts 0\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(names(calendar), items);
        EXPECT_EQ(dir.read("14122026.dat"), noteFile({"Sauna"}));
        EXPECT_EQ(dir.read("15122026.dat"), noteFile({"Dentist", "bring the card"}));
    } else {
        expectBothItemsDeleted(r, how == Removal::Emptied);
        // A deletion going out must not at the same time come back as a change from the vdir.
        EXPECT_NE(r.out.find("vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0\n"),
                  std::string::npos)
            << r.out;
    }
    expectSettled();
}

INSTANTIATE_TEST_SUITE_P(Removals, EveryOwnNoteRemoved, ::testing::ValuesIn(removalCases),
                         caseName);

// The sync after the user emptied both notes, killed just before each of its
// operations that change a file: the next sync deletes both items, once, and
// settles, as the sync that was not stopped does.
TEST_F(RemovedOtherClientsLines, AKilledSyncAfterTheyWereRemovedIsFinishedByTheNext) {
    // The state every run starts from: the notes are emptied, but no sync has seen it yet.
    putNote("14122026.dat", {});
    putNote("15122026.dat", {});
    const fs::path saved = dir.outputs() / "saved";
    fs::create_directories(saved);
    // Saves the data folder together with the calendar, as the sync compares the two; restoring
    // only one would give a state that no real run starts from.
    fs::copy(dir.path(), saved / "dir", fs::copy_options::recursive);
    fs::copy(calendar, saved / "calendar", fs::copy_options::recursive);
    // Each run makes its backup in a folder of its own: with an earlier backup
    // of the same folder there a run may make none, and its file calls would
    // not be the listed ones.
    int runs = 0;
    // Runs one sync, with a fault only if one is named. "list" has the run report its file
    // operations, and a number with ":kill" has it killed just before that operation.
    const auto syncNow = [&](const std::string& fault = "") {
        std::vector<std::string> environment;
        if (!fault.empty()) environment.push_back("DAYVANE_FILE_FAULT=" + fault);
        return datatool::syncRun(dir, Today, ++runs, environment, !fault.empty());
    };
    const auto syncFromSaved = [&](const std::string& fault) {
        for (const auto& [from, to] :
             {std::pair{saved / "dir", dir.path()}, std::pair{saved / "calendar", calendar}}) {
            // Removed first and not copied over, so that files a killed run had made do not stay
            // for the next one.
            fs::remove_all(to);
            fs::copy(from, to, fs::copy_options::recursive);
        }
        return syncNow(fault);
    };
    // The state a sync that was not stopped ends in. It runs one more sync itself, so it also
    // shows that nothing is left to do.
    const auto expectFinished = [&] {
        EXPECT_EQ(names(calendar), std::vector<std::string>{});
        EXPECT_EQ(dir.read("14122026.dat"), noteFile({}));
        EXPECT_EQ(dir.read("15122026.dat"), noteFile({}));
        expectNothingDone(syncNow());
    };
    // An uninterrupted run from the saved state gives the list of operations; the killed runs
    // start from the same state, so the numbers fit them.
    const ProcessRun listed = syncFromSaved("list");
    ASSERT_EQ(listed.status, 0) << listed.err;
    expectFinished();
    const std::vector<FileOpLine> ops = fileOps(listed.err);
    for (size_t i = 0; i < ops.size(); ++i) {
        // A kill before an operation that changes nothing leaves the same files as a kill before
        // the next one that does, so those runs would add nothing.
        if (!changesAFile(ops, i)) continue;
        SCOPED_TRACE(std::to_string(ops[i].number) + " " + ops[i].op + " " + ops[i].name);
        const ProcessRun killed = syncFromSaved(std::to_string(ops[i].number) + ":kill");
        // Makes sure the kill took place: a run that never reached that operation would end
        // normally and test nothing.
        ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
        // Nothing is restored before this run, so it starts from just what the killed one left on
        // the disk.
        const ProcessRun finishing = syncNow();
        EXPECT_EQ(finishing.status, 0) << finishing.err;
        expectFinished();
    }
}

// The sync after the user emptied both notes, with the disk failing to give a
// note at each of the sync's calls on a note file it reads (open, read, close)
// in turn: 66 and the file named, no report; a failure before the sync's first
// write leaves the vdir and the notes as they were (the items are not deleted
// on a note that was not read); the next sync does the work.
TEST_F(RemovedOtherClientsLines, ANoteThatCannotBeReadStopsTheSyncBeforeItWritesOnIt) {
    putNote("14122026.dat", {});
    putNote("15122026.dat", {});
    const fs::path saved = dir.outputs() / "saved";
    fs::create_directories(saved);
    fs::copy(dir.path(), saved / "dir", fs::copy_options::recursive);
    fs::copy(calendar, saved / "calendar", fs::copy_options::recursive);
    const std::vector<std::string> items = names(calendar);
    int runs = 0;
    const auto syncFromSaved = [&](const std::string& fault) {
        for (const auto& [from, to] :
             {std::pair{saved / "dir", dir.path()}, std::pair{saved / "calendar", calendar}}) {
            fs::remove_all(to);
            fs::copy(from, to, fs::copy_options::recursive);
        }
        return datatool::syncRun(dir, Today, ++runs, {"DAYVANE_FILE_FAULT=" + fault}, false);
    };
    const ProcessRun listed = syncFromSaved("list");
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::vector<FileOpLine> ops = fileOps(listed.err);
    bool written = false;  // the listed run has made a change before this call
    int tried = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
        written = written || changesAFile(ops, i);
        const bool noteCall = ops[i].op == "open" || ops[i].op == "read" || ops[i].op == "close";
        if (!noteCall || !std::regex_match(ops[i].name, std::regex("[0-9]+\\.dat"))) continue;
        SCOPED_TRACE(std::to_string(ops[i].number) + " " + ops[i].op + " " + ops[i].name);
        ++tried;
        const ProcessRun failed = syncFromSaved(std::to_string(ops[i].number) + ":EIO");
        EXPECT_EQ(failed.status, 66) << failed.err;
        EXPECT_EQ(failed.out, "");
        EXPECT_NE(
            failed.err.find("dayvane-data: cannot read " + (dir.path() / ops[i].name).string() +
                            ": Input/output error; nothing was written\n"),
            std::string::npos)
            << failed.err;
        if (!written) {
            EXPECT_EQ(names(calendar), items);
            for (const std::string& item : items)
                EXPECT_EQ(read(calendar / item), read(saved / "calendar" / item)) << item;
            for (const char* note : {"14122026.dat", "15122026.dat", "box.dat"})
                EXPECT_EQ(dir.read(note), read(saved / "dir" / note)) << note;
        }
        const ProcessRun finishing = datatool::syncRun(dir, Today, ++runs, {}, false);
        EXPECT_EQ(finishing.status, 0) << finishing.err;
        EXPECT_EQ(names(calendar), std::vector<std::string>{});
    }
    EXPECT_GE(tried, 6);  // each of the two notes opened, read and closed at least
}

TEST_F(ForeignSync, AChangedCardWritesBackOnlyItsChangedFields) {
    fs::create_directories(contacts);
    write(contacts / "abc.vcf", PhoneContact);
    sync();
    // The phone and the city changed on the card (through a CSV round trip).
    std::string csv = run({"export", "csv"}).out;
    ASSERT_NE(csv.find("09 555 1234"), std::string::npos) << csv;
    // The stored cards go first, so that after the import the folder holds only the edited one.
    fs::remove(dir.path() / "puhnum.dat");
    csv.replace(csv.find("09 555 1234"), 11, "09 777");
    csv.replace(csv.find("Helsinki"), 8, "Espoo");
    write(dir.outputs() / "cards.csv", csv);
    ASSERT_EQ(run({"import", "csv", (dir.outputs() / "cards.csv").string()}).status, 0);
    const ProcessRun r = sync();
    // The card was deleted and imported again, yet it counts as one change: it is still matched to
    // its item, not deleted and added.
    EXPECT_NE(r.out.find("organiser -> vdir: added 0, changed 1, deleted 0, conflicts 0"),
              std::string::npos)
        << r.out;
    const std::string card = read(contacts / "abc.vcf");
    // All other lines must survive, among them the mobile number, the e-mail, the birthday and the
    // note.
    expectKeeps(PhoneContact, card, {"TEL;TYPE=WORK", "ADR", "REV"});
    EXPECT_NE(card.find("TEL;TYPE=WORK,PREF:09 777\r\n"), std::string::npos) << card;
    // Only the city within the address is replaced; the region, which the card has no room for,
    // stays between it and the postal code.
    EXPECT_NE(card.find("ADR;TYPE=HOME:;;Mannerheimintie 1;Espoo;Uusimaa;00100;Finland\r\n"),
              std::string::npos);
    EXPECT_EQ(card.find("REV:20260101T000000Z"), std::string::npos);
    EXPECT_EQ(names(contacts), std::vector<std::string>{"abc.vcf"});
}

TEST_F(ForeignSync, ChangesToDifferentFieldsMergeAndOneFieldChangedOnBothIsAConflict) {
    fs::create_directories(calendar);
    fs::create_directories(contacts);
    // A UID far longer than a file name may be: the conflict copy's name is short.
    const std::string uid(300, 'u');
    std::string series = PhoneSeries;
    series.replace(series.find("3F2504E0-4F89-11D3-9A0C-0305E82C3301"), 36, uid);
    write(calendar / "long.ics", series);
    write(contacts / "abc.vcf", PhoneContact);
    sync();
    // Here: the 10 December occurrence's summary, the card's phone.
    putNote("10122026.dat", {"14:00 Dentist at last", "Main street 5"});
    std::string csv = run({"export", "csv"}).out;
    fs::remove(dir.path() / "puhnum.dat");
    csv.replace(csv.find("09 555 1234"), 11, "09 777");
    write(dir.outputs() / "cards.csv", csv);
    ASSERT_EQ(run({"import", "csv", (dir.outputs() / "cards.csv").string()}).status, 0);
    // There: the series' location (another field) and summary (the same field);
    // the contact's city (another field).
    edit(calendar / "long.ics", "LOCATION:Main street 5", "LOCATION:Side street 2");
    edit(calendar / "long.ics", "SUMMARY:Dentist", "SUMMARY:Dentist (Dr Who)");
    edit(contacts / "abc.vcf", ";Helsinki;", ";Espoo;");
    const ProcessRun r = sync();
    EXPECT_NE(r.out.find("conflicts 1"), std::string::npos) << r.out;
    // The organiser's summary for its occurrence, the other side's location.
    EXPECT_EQ(dir.read("10122026.dat"), noteFile({"14:00 Dentist at last", "Side street 2"}));
    EXPECT_EQ(dir.read("17122026.dat"), noteFile({"14:00 Dentist (Dr Who)", "Side street 2"}));
    const std::string item = read(calendar / "long.ics");
    EXPECT_NE(item.find("SUMMARY:Dentist at last"), std::string::npos) << item;
    EXPECT_NE(item.find("SUMMARY:Dentist (Dr Who)"), std::string::npos);
    const std::vector<std::string> kept = names(dir.path() / "sync-conflicts");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_LT(kept[0].size(), 64u) << kept[0];
    EXPECT_NE(read(dir.path() / "sync-conflicts" / kept[0]).find("LOCATION:Side street 2"),
              std::string::npos);
    // Both card fields: the phone from here, the city from there, in one vCard.
    EXPECT_NE(run({"export", "csv"}).out.find("Mannerheimintie 1,00100,Espoo,09 777"),
              std::string::npos);
    const std::string card = read(contacts / "abc.vcf");
    EXPECT_NE(card.find("TEL;TYPE=WORK,PREF:09 777\r\n"), std::string::npos) << card;
    EXPECT_NE(card.find(";Espoo;"), std::string::npos);
    // Settled: the next sync does nothing, and keeps no second copy.
    expectSettled();
    EXPECT_EQ(names(dir.path() / "sync-conflicts").size(), 1u);
}

namespace {

// The phone's change of the time of one occurrence: an override of the 17
// December one (or the single event changed in place).
std::string phoneOverride(const std::string& start, const std::string& end) {
    return "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:3F2504E0-4F89-11D3-9A0C-0305E82C3301\r\n"
           "DTSTAMP:20261215T100000Z\r\nRECURRENCE-ID;TZID=Europe/Helsinki:20261217T140000\r\n" +
           start + "\r\n" + end +
           "\r\nSUMMARY:Dentist\r\nLOCATION:Main street 5\r\nEND:VEVENT\r\n" + "END:VCALENDAR";
}

const std::string SingleTrain =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:one\r\n"
    "DTSTAMP:20261201T000000Z\r\nDTSTART:20261222T080000Z\r\nDURATION:PT2H\r\n"
    "SUMMARY:Train\r\nX-KEEP:1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// The time of an occurrence changed in the note, in the item, or both.
struct TimeChange {
    const char* name;
    std::string item;
    std::string phoneFrom, phoneTo;     // the phone's edit of the item
    const char* day;                    // the note of the occurrence
    std::vector<std::string> userNote;  // the user's lines; none: left as the sync wrote them
    int conflicts;
    std::vector<std::string> noteAfter;
    std::vector<std::string> inItem, notInItem;
    std::string keptAside;  // in the conflict copy
};

const TimeChange timeChanges[] = {
    {"moved on both sides: the users time",
     PhoneSeries,
     "END:VEVENT\r\nEND:VCALENDAR",
     phoneOverride("DTSTART;TZID=Europe/Helsinki:20261217T160000",
                   "DTEND;TZID=Europe/Helsinki:20261217T170000"),
     "17122026.dat",
     {"15:30 Dentist", "Main street 5"},
     1,
     {"15:30 Dentist", "Main street 5"},
     {"DTSTART;TZID=Europe/Helsinki:20261217T153000", "DTEND;TZID=Europe/Helsinki:20261217T163000"},
     {"T160000"},
     "DTSTART;TZID=Europe/Helsinki:20261217T160000"},
    {"made all day there and moved here: timed again in the series zone and length",
     PhoneSeries,
     "END:VEVENT\r\nEND:VCALENDAR",
     phoneOverride("DTSTART;VALUE=DATE:20261217", "DTEND;VALUE=DATE:20261218"),
     "17122026.dat",
     {"15:30 Dentist", "Main street 5"},
     1,
     {"15:30 Dentist", "Main street 5"},
     {"DTSTART;TZID=Europe/Helsinki:20261217T153000", "DTEND;TZID=Europe/Helsinki:20261217T163000"},
     {"VALUE=DATE"},
     "DTSTART;VALUE=DATE:20261217"},
    {"a single event made all day there and moved here: timed again in UTC",
     SingleTrain,
     "DTSTART:20261222T080000Z\r\nDURATION:PT2H",
     "DTSTART;VALUE=DATE:20261222\r\nDTEND;VALUE=DATE:20261223",
     "22122026.dat",
     {"11:15 Train"},
     1,
     {"11:15 Train"},
     {"DTSTART:20261222T091500Z", "X-KEEP:1"},
     {"VALUE=DATE", "DTEND", "DURATION"},
     "DTSTART;VALUE=DATE:20261222"},
    {"made all day there alone: all day",
     PhoneSeries,
     "END:VEVENT\r\nEND:VCALENDAR",
     phoneOverride("DTSTART;VALUE=DATE:20261217", "DTEND;VALUE=DATE:20261218"),
     "17122026.dat",
     {},
     0,
     {"Dentist", "Main street 5"},
     {"DTSTART;VALUE=DATE:20261217"},
     {},
     ""},
};

}  // namespace

class TimeChangedOnBothSides : public ForeignSync,
                               public ::testing::WithParamInterface<TimeChange> {};

// The time is a field as the others: changed on both sides, the user's wins,
// and the phone's version is kept aside, also where the phone made the
// occurrence one of a whole day.
TEST_P(TimeChangedOnBothSides, IsAConflictTheUsersTimeWins) {
    const TimeChange& c = GetParam();
    fs::create_directories(calendar);
    write(calendar / "phone.ics", c.item);
    sync();
    if (!c.userNote.empty()) putNote(c.day, c.userNote);
    edit(calendar / "phone.ics", c.phoneFrom, c.phoneTo);
    const ProcessRun r = sync();
    EXPECT_NE(r.out.find("conflicts " + std::to_string(c.conflicts) + "\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(dir.read(c.day), noteFile(c.noteAfter));
    const std::string item = read(calendar / "phone.ics");
    for (const std::string& line : c.inItem)
        EXPECT_NE(item.find(line), std::string::npos) << line << "\n" << item;
    for (const std::string& text : c.notInItem)
        EXPECT_EQ(item.find(text), std::string::npos) << text << "\n" << item;
    const fs::path aside = dir.path() / "sync-conflicts";
    if (c.keptAside.empty()) {
        EXPECT_FALSE(fs::exists(aside));
    } else {
        ASSERT_EQ(names(aside).size(), 1u);
        EXPECT_NE(read(aside / names(aside)[0]).find(c.keptAside), std::string::npos);
    }
    expectSettled();
    EXPECT_EQ(read(calendar / "phone.ics"), item);
    EXPECT_EQ(dir.read(c.day), noteFile(c.noteAfter));
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeChangedOnBothSides, ::testing::ValuesIn(timeChanges), caseName);

TEST_F(ForeignSync, AFieldCutOnTheWayInKeepsItsFullTextAndWhatDoesNotFitIsLeftAlone) {
    fs::create_directories(contacts);
    const std::string longPhone =
        "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:1\r\nKIND:individual\r\nN:Aalto;Alvar;;;\r\n"
        "FN:Alvar Aalto\r\nTEL;VALUE=uri;TYPE=cell:tel:+358-40-123-456-789\r\n"
        "ADR:;;Tiilimäki 20;Helsinki;;00330;Finland\r\nEND:VCARD\r\n";
    write(contacts / "aalto.vcf", longPhone);
    write(contacts / "nameless.vcf",
          "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:x\r\nEMAIL:who@example.org\r\nEND:VCARD\r\n");
    write(contacts / "zorn.vcf",
          "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:z\r\nN:Zorn;Bo;;;\r\n"
          "TEL:+46 (0)8 123 456 789 000\r\nEND:VCARD\r\n");
    const ProcessRun first = sync();
    EXPECT_NE(first.out.find("not shown 1: no name 1"), std::string::npos) << first.out;
    // The phone field holds 15: the dashes give way first, and only what the
    // digits alone do not fit is cut, and named.
    EXPECT_EQ(first.out.find("cut: Alvar Aalto"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("contacts: cut: Bo Zorn phone\n"), std::string::npos) << first.out;
    std::string csv = run({"export", "csv"}).out;
    ASSERT_NE(csv.find(",+35840123456789\r\n"), std::string::npos) << csv;
    ASSERT_NE(csv.find(",+46081234567890\r\n"), std::string::npos) << csv;
    fs::remove(dir.path() / "puhnum.dat");
    csv.replace(csv.find("Helsinki"), 8, "Espoo");
    write(dir.outputs() / "cards.csv", csv);
    ASSERT_EQ(run({"import", "csv", (dir.outputs() / "cards.csv").string()}).status, 0);
    sync();
    const std::string card = read(contacts / "aalto.vcf");
    EXPECT_NE(card.find("TEL;VALUE=uri;TYPE=cell:tel:+358-40-123-456-789\r\n"), std::string::npos)
        << card;
    EXPECT_NE(card.find("ADR:;;Tiilimäki 20;Espoo;;00330;Finland\r\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(contacts / "nameless.vcf"));
}

// --- the corpus: items as phones and desktop clients write them ---

namespace {

// The content lines of an item, unfolded; an RRULE's parts in a fixed order
// (libical writes them in its own).
std::vector<std::string> contentLines(const std::string& text) {
    // Brings two texts of the same item to one form, so that they can be compared line by line
    // however they were folded or ordered inside a line.
    std::vector<std::string> out;
    for (std::string line : lines(text)) {
        // Goes before the unfolding; otherwise a \r would be left in the middle of a joined line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !out.empty()) {
            // A line that starts with a space or tab continues the one before, and that first
            // character is not part of the value: "SUMMARY:Den" and " tist" give
            // "SUMMARY:Dentist".
            out.back() += line.substr(1);
            continue;
        }
        out.push_back(line);
    }
    // CATEGORIES:a,b and CATEGORIES:a with CATEGORIES:b say the same (libical
    // writes the second).
    std::vector<std::string> split;
    for (const std::string& line : out) {
        if (!line.starts_with("CATEGORIES:")) {
            split.push_back(line);
            continue;
        }
        // 11 is the length of "CATEGORIES:". A line with parameters after the name does not start
        // that way and is kept whole above.
        std::istringstream in(line.substr(11));
        std::string category;
        while (std::getline(in, category, ',')) split.push_back("CATEGORIES:" + category);
    }
    out = split;
    for (std::string& line : out) {
        if (!line.starts_with("RRULE:")) continue;
        std::vector<std::string> parts;
        std::istringstream in(line.substr(6));
        std::string part;
        while (std::getline(in, part, ';')) parts.push_back(part);
        // FREQ=WEEKLY;COUNT=6 and COUNT=6;FREQ=WEEKLY both become "RRULE:COUNT=6;FREQ=WEEKLY;".
        // The last semicolon does no harm, as both texts get it.
        std::sort(parts.begin(), parts.end());
        line = "RRULE:";
        for (const std::string& p : parts) line += p + ";";
    }
    return out;
}

// Every content line of the original is in the item now, but those of the
// properties named (which the user's change, SEQUENCE and the stamps move).
void expectEveryLineBut(const std::string& name, const std::string& original,
                        const std::string& now, const std::vector<std::string>& changing) {
    // Compares whole unfolded lines, so a value that was merely lengthened counts as lost. Order,
    // repeats and added lines are not checked.
    const std::vector<std::string> have = contentLines(now);
    for (const std::string& line : contentLines(original)) {
        if (std::any_of(changing.begin(), changing.end(),
                        [&](const std::string& c) { return line.starts_with(c); }))
            continue;
        EXPECT_NE(std::find(have.begin(), have.end(), line), have.end())
            << name << " lost: " << line << "\n"
            << now;
    }
}

// Read in binary, since the tests compare these bytes with what is in the vdir. A fixture that is
// not found gives an empty string.
std::string fixture(const std::string& name) {
    std::ifstream in(fs::path(testpaths::fixtures) / "foreign" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(ForeignSync, TheCorpusComesBackWithEveryPropertyThroughSyncRounds) {
    fs::create_directories(calendar);
    fs::create_directories(contacts);
    const std::vector<std::string> events = {"phone-series.ics", "desktop-trip.ics", "utc-call.ics",
                                             "floating-choir.ics"};
    const std::vector<std::string> cards = {"android21.vcf", "iphone30.vcf", "nextcloud40.vcf",
                                            "thunderbird-org.vcf"};
    for (const std::string& name : events) write(calendar / name, fixture(name));
    for (const std::string& name : cards) write(contacts / name, fixture(name));
    sync();
    EXPECT_EQ(dir.read("16122026.dat"), noteFile({"16:00 Dentist (late)", "Main street 5"}));
    EXPECT_FALSE(fs::exists(dir.path() / "30122026.dat"));  // its EXDATE
    EXPECT_EQ(dir.read("21122026.dat"),
              noteFile({"09:00 Call with the bank", "Dial in:", "+358 9 123 456", "PIN 1234"}));
    EXPECT_EQ(dir.read("22122026.dat"), noteFile({"18:30 Choir", "Old church"}));
    for (const char* day : {"27122026.dat", "28122026.dat", "29122026.dat"})
        EXPECT_EQ(dir.read(day), noteFile({"Trip to Tampere", "Train at 8, back on Tuesday"}));
    const std::string csv = run({"export", "csv"}).out;
    for (const char* row : {"company,,,Bakery Leipomo,Torikatu 2,20100,Turku,09 444 555",
                            "person,Järvinen,Sören,,Käpyläntie 3,00610,Helsinki,+358401112223",
                            "person,Lindqvist,Maria,,Esplanadi 10,00130,Helsinki,+358507654321",
                            "person,Nieminen,Jukka,,Rantatie 1,90100,Oulu,+358449876543"})
        EXPECT_NE(csv.find(row), std::string::npos) << row << "\n" << csv;
    for (int round = 0; round < 2; ++round) {
        sync();
        for (const std::string& name : events) EXPECT_EQ(read(calendar / name), fixture(name));
        for (const std::string& name : cards) EXPECT_EQ(read(contacts / name), fixture(name));
    }

    // The user changes a line of each event and the city of each card.
    putNote("23122026.dat", {"14:00 Dentist, bring the card", "Main street 5"});
    putNote("22122026.dat", {"18:30 Choir", "New church"});
    putNote("28122026.dat", {"Trip to Tampere", "Train at 9, back on Tuesday"});
    putNote("21122026.dat", {"09:15 Call with the bank", "Dial in:", "+358 9 123 456", "PIN 1234"});
    std::string edited = csv;
    for (const char* city : {"Turku", "Helsinki", "Helsinki", "Oulu"})
        edited.replace(edited.find(std::string(",") + city + ","), std::strlen(city) + 2,
                       ",Lahti,");
    fs::remove(dir.path() / "puhnum.dat");
    write(dir.outputs() / "cards.csv", edited);
    ASSERT_EQ(run({"import", "csv", (dir.outputs() / "cards.csv").string()}).status, 0);
    const ProcessRun r = sync();
    EXPECT_NE(r.out.find("organiser -> vdir: added 0, changed 8, deleted 0, conflicts 0"),
              std::string::npos)
        << r.out;
    const std::vector<std::string> stamps = {"DTSTAMP", "LAST-MODIFIED", "SEQUENCE", "REV"};
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.end(), stamps.begin(), stamps.end());
        return more;
    };
    expectEveryLineBut("phone-series.ics", fixture("phone-series.ics"),
                       read(calendar / "phone-series.ics"), with({}));
    expectEveryLineBut("desktop-trip.ics", fixture("desktop-trip.ics"),
                       read(calendar / "desktop-trip.ics"), with({"DESCRIPTION"}));
    expectEveryLineBut("utc-call.ics", fixture("utc-call.ics"), read(calendar / "utc-call.ics"),
                       with({"DTSTART"}));
    expectEveryLineBut("floating-choir.ics", fixture("floating-choir.ics"),
                       read(calendar / "floating-choir.ics"), with({"LOCATION"}));
    EXPECT_NE(read(calendar / "phone-series.ics")
                  .find("RECURRENCE-ID;TZID=Europe/Helsinki:20261223T140000"),
              std::string::npos);
    EXPECT_NE(read(calendar / "utc-call.ics").find("DTSTART:20261221T071500Z"), std::string::npos);
    EXPECT_NE(read(calendar / "floating-choir.ics").find("DTSTART:20261222T183000"),
              std::string::npos);
    for (const std::string& name : cards) {
        const std::string now = read(contacts / name);
        expectEveryLineBut(name, fixture(name), now, with({"ADR", "item1.ADR"}));
        EXPECT_NE(now.find("Lahti"), std::string::npos) << now;
    }
    // The shown ADR of each, with every other part as it was.
    EXPECT_NE(read(contacts / "iphone30.vcf")
                  .find("item1.ADR;type=WORK;type=pref:;;Esplanadi 10;Lahti;Uusimaa;00130;Finland"),
              std::string::npos);
    EXPECT_NE(read(contacts / "android21.vcf").find("Suomi"), std::string::npos);
    EXPECT_NE(read(contacts / "iphone30.vcf").find("ADR;type=HOME:;;Kotikatu 4 B 12;Espoo;"),
              std::string::npos);
    expectSettled();
}
