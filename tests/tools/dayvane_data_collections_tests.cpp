// dayvane-data sync over several calendars and address books named by the
// configuration file: each other client's item stays in its collection, an
// edit goes back there, a read-only collection is never written, and the
// state names collections, so that folders moved elsewhere sync as in place.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/buildpaths.h"
#include "support/casename.h"
#include "support/replay.h"
#include "sync/syncengine.h"
#include "sync/syncstate.h"
#include "sync/vdir.h"
#include "tools/datatool.h"

namespace fs = std::filesystem;

namespace {

using datatool::noteFile;
using datatool::readFile;
using datatool::Today;  // 2026-12-20; the window is 2025 … 2027
using datatool::writeFile;

void editFile(const fs::path& path, const std::string& pattern, const std::string& with) {
    const std::string before = readFile(path);
    const std::string after = std::regex_replace(before, std::regex(pattern), with);
    ASSERT_NE(before, after) << path << ": no " << pattern;
    writeFile(path, after);
}

// An all-day event of another client on the day (YYYYMMDD).
std::string event(const std::string& uid, const std::string& day, const std::string& summary) {
    const int next = std::stoi(day) + 1;  // none of these days ends a month
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20261201T100000Z\r\nDTSTART;VALUE=DATE:" + day +
           "\r\nDTEND;VALUE=DATE:" + std::to_string(next) + "\r\nSUMMARY:" + summary +
           "\r\nX-PHONE-COLOUR:blue\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::string vcard(const std::string& uid, const std::string& last, const std::string& first,
                  const std::string& extra = "") {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nN:" + last + ";" + first +
           ";;;\r\nFN:" + first + " " + last + "\r\nTEL:040 1\r\n" + extra + "END:VCARD\r\n";
}

// Every file below the folder, by its path there, with its bytes.
std::map<std::string, std::string> tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
    return files;
}

std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> all;
    for (const auto& entry : fs::directory_iterator(folder))
        all.push_back(entry.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The phone's collections as vdirsyncer lays them out below ~/v, and a
// configuration that names them with "~".
constexpr const char* Config =
    "[calendar personal]\n"
    "path = ~/v/calendars/personal\n"
    "[calendar team]\n"
    "path = ~/v/team/*\n"
    "[calendar holidays]\n"
    "path = ~/v/calendars/holidays\n"
    "read-only = yes\n"
    "[contacts family]\n"
    "path = ~/v/contacts/family\n"
    "[contacts work]\n"
    "path = ~/v/contacts/work\n"
    "[sync]\n"
    "own-calendar = personal\n"
    "own-contacts = family\n";

// One user's home (the configuration and the vdirs) and data folder, which a
// test may move elsewhere as a whole.
class SyncCollectionsTest : public ::testing::Test {
protected:
    TempDir place;
    TempDir other;               // where the folders move to
    const TempDir* at = &place;  // where they are now
    fs::path home() const { return at->outputs() / "home"; }
    fs::path data() const { return at->path(); }
    fs::path v() const { return home() / "v"; }
    fs::path personal() const { return v() / "calendars/personal"; }
    fs::path holidays() const { return v() / "calendars/holidays"; }
    fs::path teamA() const { return v() / "team/a"; }
    fs::path teamB() const { return v() / "team/b"; }
    fs::path family() const { return v() / "contacts/family"; }
    fs::path work() const { return v() / "contacts/work"; }
    fs::path note(const char* day) const { return data() / (std::string(day) + ".dat"); }

    void SetUp() override {
        writeFile(home() / ".config/dayvane/config", Config);
        writeFile(personal() / "p1.ics", event("p1", "20261222", "Dentist"));
        writeFile(teamA() / "a1.ics", event("a1", "20261222", "Team A review"));
        writeFile(teamB() / "b1.ics", event("b1", "20261223", "Team B planning"));
        writeFile(holidays() / "h1.ics", event("h1", "20261224", "Christmas Eve"));
        writeFile(family() / "f1.vcf", vcard("f1", "Virtanen", "Aino"));
        writeFile(work() / "w1.vcf", vcard("w1", "Korhonen", "Eero", "BDAY:1980-12-21\r\n"));
        datatool::putMarks(const_cast<TempDir&>(place), {{2026, 12, 28}});
        place.put("28122026.dat", noteFile({"Own note"}));
        const_cast<TempDir&>(place).setYear("28122026.dat", 2026);
    }

    ProcessRun run(std::vector<std::string> args, const char* today = Today,
                   const std::optional<Identity>& as = std::nullopt) const {
        std::vector<std::string> command = {testpaths::dataTool, "--dir", data().string(), "--date",
                                            today};
        command.insert(command.end(), args.begin(), args.end());
        std::vector<std::string> environment = datatool::environment(*at);
        environment.push_back("HOME=" + home().string());
        environment.push_back("XDG_CONFIG_HOME");  // the home's .config
        return runProcess(command, environment, {}, as);
    }
    ProcessRun sync() const {
        ProcessRun r = run({"sync"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return r;
    }
    void expectSettled() const {
        const ProcessRun r = sync();
        EXPECT_TRUE(has(r.out,
                        "organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0\n"
                        "vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0\n"))
            << r.out;
    }
    // The home and the data folder, as they are, put elsewhere (another
    // home, a restored backup), and used from there on.
    void moveEverything() {
        fs::copy(place.outputs() / "home", other.outputs() / "home", fs::copy_options::recursive);
        for (const auto& entry : fs::directory_iterator(place.path()))
            fs::copy(entry.path(), other.path() / entry.path().filename(),
                     fs::copy_options::recursive);
        fs::remove_all(place.outputs() / "home");
        for (const auto& entry : fs::directory_iterator(place.path())) fs::remove_all(entry.path());
        at = &other;
    }
};

TEST_F(SyncCollectionsTest, EachItemStaysInItsCollectionAndTheOwnGoToTheOwnOne) {
    const std::map<std::string, std::string> phone = tree(v());
    const ProcessRun first = sync();
    // A day's lines in the order of their collections' names.
    EXPECT_EQ(readFile(note("22122026")), noteFile({"Team A review", "Dentist"}));
    EXPECT_EQ(readFile(note("23122026")), noteFile({"Team B planning"}));
    EXPECT_EQ(readFile(note("24122026")), noteFile({"Christmas Eve"}));
    // The own note and card went to the own collections, and only there; no
    // other client's item was written.
    EXPECT_EQ(names(personal()), (std::vector<std::string>{"dayvane-20261228.ics", "p1.ics"}));
    EXPECT_EQ(names(teamA()), std::vector<std::string>{"a1.ics"});
    EXPECT_EQ(names(teamB()), std::vector<std::string>{"b1.ics"});
    EXPECT_EQ(names(holidays()), std::vector<std::string>{"h1.ics"});
    EXPECT_EQ(names(work()), std::vector<std::string>{"w1.vcf"});
    for (const auto& [file, bytes] : phone) EXPECT_EQ(readFile(v() / file), bytes) << file;
    // The cards of both address books are there, and the birthdays of both read.
    const ProcessRun cards = run({"export", "csv"});
    EXPECT_TRUE(has(cards.out, "Virtanen,Aino")) << cards.out;
    EXPECT_TRUE(has(cards.out, "Korhonen,Eero")) << cards.out;
    const ProcessRun agenda = run({"agenda", "--days", "2"});
    EXPECT_TRUE(has(agenda.out, "Eero Korhonen: 46th birthday")) << agenda.out << agenda.err;
    expectSettled();
}

// A note with two appointments; the run's clock is UTC (datatool::environment).
const std::vector<std::string> AppointmentsNote = {"Own note", "09:00 Dentist", "Room 5", "",
                                                   "14:00 Gym"};
const std::vector<std::string> AppointmentItems = {"dayvane-20261228-0900.ics",
                                                   "dayvane-20261228-1400.ics"};

// The [sync] alarm setting, and the alarm each own appointment's item gets.
struct AlarmSetting {
    const char* name;
    const char* setting;  // appended to the [sync] section
    const char* trigger;  // nullptr: no alarm
};

class OwnAppointmentAlarms : public SyncCollectionsTest,
                             public ::testing::WithParamInterface<AlarmSetting> {};

TEST_P(OwnAppointmentAlarms, EachOwnAppointmentIsATimedItemOfTheOwnCalendarWithTheAlarmAsked) {
    writeFile(home() / ".config/dayvane/config", std::string(Config) + GetParam().setting);
    place.put("28122026.dat", noteFile(AppointmentsNote));
    place.setYear("28122026.dat", 2026);
    const std::map<std::string, std::string> phone = tree(v());
    const ProcessRun r = sync();
    EXPECT_TRUE(has(r.out, "organiser -> vdir: added 3,")) << r.out;
    EXPECT_EQ(names(personal()), (std::vector<std::string>{AppointmentItems[0], AppointmentItems[1],
                                                           "dayvane-20261228.ics", "p1.ics"}));
    for (const std::string& name : AppointmentItems) {
        const std::string item = readFile(personal() / name);
        EXPECT_EQ(occurrences(item, "BEGIN:VALARM"), GetParam().trigger != nullptr ? 1u : 0u)
            << item;
        if (GetParam().trigger != nullptr) {
            EXPECT_TRUE(has(item, GetParam().trigger)) << item;
        }
    }
    EXPECT_FALSE(has(readFile(personal() / "dayvane-20261228.ics"), "VALARM"));
    // Nothing of the own note in another collection, read-only or not.
    EXPECT_EQ(names(teamA()), std::vector<std::string>{"a1.ics"});
    EXPECT_EQ(names(teamB()), std::vector<std::string>{"b1.ics"});
    EXPECT_EQ(names(holidays()), std::vector<std::string>{"h1.ics"});
    for (const auto& [file, bytes] : phone) EXPECT_EQ(readFile(v() / file), bytes) << file;
    expectSettled();
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnAppointmentAlarms,
                         ::testing::Values(AlarmSetting{"none", "", nullptr},
                                           AlarmSetting{"ten_minutes", "alarm-minutes = 10\n",
                                                        "TRIGGER:-PT10M\r\n"}),
                         caseName);

TEST_F(SyncCollectionsTest, ADaysSingleItemOfAnEarlierVersionBecomesItsItemsInTheOwnCalendar) {
    sync();
    // The own calendar and state as an earlier version left them: the whole
    // note one all-day item.
    const std::string old =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Dayvane//dayvane-data//EN\r\nBEGIN:VEVENT\r\n"
        "UID:dayvane-20261228\r\nDTSTAMP:20261201T000000Z\r\nDTSTART;VALUE=DATE:20261228\r\n"
        "DTEND;VALUE=DATE:20261229\r\nSUMMARY:Own note\r\nDESCRIPTION:09:00 Dentist\\nRoom "
        "5\\n\\n14:00 Gym\r\nTRANSP:TRANSPARENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    writeFile(personal() / "dayvane-20261228.ics", old);
    place.put("28122026.dat", noteFile(AppointmentsNote));
    place.setYear("28122026.dat", 2026);
    std::string significant = old;
    significant.erase(significant.find("DTSTAMP:"), 26);
    const fs::path stateFolder = data() / SyncStateFolder;
    SyncState state;
    ASSERT_TRUE(loadSyncState((stateFolder / "calendar.state").string(), state).ok);
    ASSERT_EQ(state.items.count("dayvane-20261228"), 1u);
    SyncedItem& item = state.items["dayvane-20261228"];
    item.organiserHash = contentHash(significant);
    item.vdirHash = contentHash(old);
    ASSERT_TRUE(saveSyncState(stateFolder.string(), "calendar.state", state).ok);
    const std::map<std::string, std::string> others = tree(v() / "team");

    const ProcessRun r = sync();
    EXPECT_TRUE(has(r.out,
                    "organiser -> vdir: added 2, changed 1, deleted 0, conflicts 0\n"
                    "vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0\n"))
        << r.out;
    EXPECT_EQ(readFile(note("28122026")), noteFile(AppointmentsNote));
    EXPECT_EQ(names(personal()), (std::vector<std::string>{AppointmentItems[0], AppointmentItems[1],
                                                           "dayvane-20261228.ics", "p1.ics"}));
    EXPECT_FALSE(has(readFile(personal() / "dayvane-20261228.ics"), "Dentist"));
    EXPECT_EQ(tree(v() / "team"), others);
    EXPECT_EQ(names(holidays()), std::vector<std::string>{"h1.ics"});
    expectSettled();
}

TEST_F(SyncCollectionsTest, AnEditGoesBackToItsOwnCollection) {
    sync();
    const std::string a1 = readFile(teamA() / "a1.ics");
    editFile(note("22122026"), "Team A review", "Team A review moved");
    editFile(note("23122026"), "Team B planning", "Team B kick-off");
    editFile(personal() / "p1.ics", "SUMMARY:Dentist", "SUMMARY:Dentist at nine");
    const ProcessRun r = sync();
    EXPECT_TRUE(has(r.out, "organiser -> vdir: added 0, changed 2, deleted 0, conflicts 0"))
        << r.out;
    EXPECT_TRUE(has(readFile(teamA() / "a1.ics"), "SUMMARY:Team A review moved\r\n"));
    EXPECT_TRUE(has(readFile(teamA() / "a1.ics"), "X-PHONE-COLOUR:blue\r\n"));
    EXPECT_TRUE(has(readFile(teamB() / "b1.ics"), "SUMMARY:Team B kick-off\r\n"));
    EXPECT_EQ(names(teamA()), std::vector<std::string>{"a1.ics"});
    EXPECT_EQ(names(teamB()), std::vector<std::string>{"b1.ics"});
    EXPECT_EQ(readFile(note("22122026")), noteFile({"Team A review moved", "Dentist at nine"}));
    // Removing an item's lines deletes it in its own collection only.
    writeFile(note("23122026"), noteFile({}));
    const ProcessRun removal = sync();
    EXPECT_TRUE(has(removal.out, "organiser -> vdir: added 0, changed 0, deleted 1"))
        << removal.out;
    EXPECT_EQ(names(teamB()), std::vector<std::string>{});
    EXPECT_EQ(names(teamA()), std::vector<std::string>{"a1.ics"});
    expectSettled();
}

TEST_F(SyncCollectionsTest, AReadOnlyCollectionIsNeverWrittenAndKeepsTheUsersLines) {
    sync();
    const std::map<std::string, std::string> before = tree(holidays());
    editFile(note("24122026"), "Christmas Eve", "Christmas Eve: shops close at noon");
    writeFile(holidays() / "h2.ics", event("h2", "20261226", "Boxing Day"));
    const ProcessRun r = sync();
    EXPECT_TRUE(has(r.out, "read-only 1\n")) << r.out;
    EXPECT_TRUE(has(r.out, "organiser -> vdir: added 0, changed 0, deleted 0")) << r.out;
    std::map<std::string, std::string> expected = before;
    expected["h2.ics"] = event("h2", "20261226", "Boxing Day");
    EXPECT_EQ(tree(holidays()), expected);
    EXPECT_EQ(readFile(note("24122026")), noteFile({"Christmas Eve: shops close at noon"}));
    // Remembered: the next syncs leave the line as the user left it, and a
    // removed occurrence does not come back.
    writeFile(note("26122026"), noteFile({}));
    const ProcessRun removed = sync();
    EXPECT_TRUE(has(removed.out, "read-only 1\n")) << removed.out;
    EXPECT_EQ(tree(holidays()), expected);
    expectSettled();
    EXPECT_EQ(readFile(note("24122026")), noteFile({"Christmas Eve: shops close at noon"}));
    EXPECT_EQ(readFile(note("26122026")), noteFile({}));
    // The item itself changed: its lines are the item's again.
    writeFile(holidays() / "h1.ics", event("h1", "20261224", "Christmas Eve (observed)"));
    writeFile(holidays() / "h2.ics", event("h2", "20261226", "St Stephen's Day"));
    sync();
    EXPECT_EQ(readFile(note("24122026")), noteFile({"Christmas Eve (observed)"}));
    EXPECT_EQ(readFile(note("26122026")), noteFile({"St Stephen's Day"}));
    EXPECT_EQ(names(holidays()), (std::vector<std::string>{"h1.ics", "h2.ics"}));
    expectSettled();
}

// A read-only address book: a card changed here stays as the user left it,
// its vCard unwritten, until the vCard itself changes.
TEST_F(SyncCollectionsTest, AReadOnlyAddressBookIsNeverWrittenAndKeepsTheUsersCard) {
    std::string config = Config;
    config.replace(config.find("path = ~/v/contacts/work\n"), 25,
                   "path = ~/v/contacts/work\nread-only = yes\n");
    writeFile(home() / ".config/dayvane/config", config);
    sync();
    const std::map<std::string, std::string> before = tree(work());
    // Both cards' phones changed in the organiser (the card file made again).
    const std::string cards = run({"export", "csv"}).out;
    ASSERT_EQ(occurrences(cards, ",040 1"), 2u) << cards;
    writeFile(at->outputs() / "cards.csv",
              std::regex_replace(cards, std::regex(",040 1"), ",040 2"));
    fs::remove(data() / "puhnum.dat");
    ASSERT_EQ(run({"import", "csv", (at->outputs() / "cards.csv").string()}).status, 0);
    const ProcessRun r = sync();
    EXPECT_TRUE(has(r.out, "organiser -> vdir: added 0, changed 1, deleted 0")) << r.out;
    EXPECT_TRUE(has(r.out, "read-only 1\n")) << r.out;
    EXPECT_TRUE(has(readFile(family() / "f1.vcf"), "TEL:040 2\r\n"));
    EXPECT_EQ(tree(work()), before);
    expectSettled();
    EXPECT_TRUE(has(run({"export", "csv"}).out, "Korhonen,Eero,,,,,040 2"))
        << run({"export", "csv"}).out;
    // The vCard changed there: its card is the vCard's again.
    editFile(work() / "w1.vcf", "TEL:040 1", "TEL:040 3");
    sync();
    EXPECT_TRUE(has(run({"export", "csv"}).out, "Korhonen,Eero,,,,,040 3"))
        << run({"export", "csv"}).out;
    EXPECT_EQ(names(work()), std::vector<std::string>{"w1.vcf"});
    expectSettled();
}

// A named collection the last sync had items in and that is gone now (a
// drive not mounted, a typo) is no deletion of its items: the sync ends first.
TEST_F(SyncCollectionsTest, ACollectionOfTheLastSyncThatIsGoneEndsTheSync) {
    sync();
    for (const fs::path& gone : {personal(), holidays()}) {
        const fs::path aside = gone.string() + ".aside";
        fs::rename(gone, aside);
        const std::map<std::string, std::string> before = tree(data());
        const ProcessRun r = run({"sync"});
        EXPECT_EQ(r.status, 66) << r.out << r.err;
        EXPECT_TRUE(has(r.err, gone.string() + ": the calendar vdir")) << r.err;
        EXPECT_EQ(tree(data()), before);
        EXPECT_FALSE(fs::exists(gone));
        fs::rename(aside, gone);
    }
    expectSettled();
}

// On 1 January the window moves and every item is laid out again: a read-only
// item's lines the user changed or removed still stay as they left them, and
// its occurrences in the year that came in are shown.
TEST_F(SyncCollectionsTest, AReadOnlyItemsLinesStayAsTheUserLeftThemIntoTheNextYear) {
    std::string yearly = event("h3", "20261230", "Week off");
    yearly.insert(yearly.find("SUMMARY:"), "RRULE:FREQ=YEARLY;COUNT=3\r\n");
    writeFile(holidays() / "h3.ics", yearly);
    sync();
    editFile(note("24122026"), "Christmas Eve", "Christmas Eve at home");
    writeFile(note("30122026"), noteFile({}));
    EXPECT_TRUE(has(sync().out, "read-only 2\n"));
    const std::map<std::string, std::string> before = tree(holidays());
    const ProcessRun next = run({"sync"}, "2027-01-02");
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_FALSE(has(next.out, "read-only")) << next.out;
    EXPECT_EQ(readFile(note("24122026")), noteFile({"Christmas Eve at home"}));
    EXPECT_EQ(readFile(note("30122026")), noteFile({}));
    EXPECT_EQ(readFile(note("30122027")), noteFile({"Week off"}));
    EXPECT_EQ(readFile(note("30122028")), noteFile({"Week off"}));
    EXPECT_EQ(tree(holidays()), before);
    const ProcessRun again = run({"sync"}, "2027-01-02");
    EXPECT_TRUE(has(again.out,
                    "organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0\n"
                    "vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0\n"))
        << again.out;
}

// Root reads a file of mode 000: the sync runs as an unprivileged user. A
// read-only item that cannot be read when the window moves on 1 January is
// left alone and named, as in any collection, and the user's line stays.
TEST_F(SyncCollectionsTest, AReadOnlyItemThatCannotBeReadIsLeftAloneWhenTheWindowMoves) {
    std::string whyNot;
    const std::optional<Identity> user = unprivilegedIdentity(whyNot);
    if (!user) GTEST_SKIP() << whyNot;
    sync();
    editFile(note("24122026"), "Christmas Eve", "Christmas Eve at home");
    fs::permissions(holidays() / "h1.ics", fs::perms::none);
    place.giveTo(*user);
    const ProcessRun next = run({"sync"}, "2027-01-02", user);
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    EXPECT_TRUE(has(next.out, "not read 1: holidays/h1.ics (Permission denied)")) << next.out;
    // Nothing deleted for it (the other items are laid out again in the new window).
    EXPECT_TRUE(has(next.out, "organiser -> vdir: added 0, changed 0, deleted 0")) << next.out;
    EXPECT_TRUE(std::regex_search(
        next.out, std::regex("vdir -> organiser: added 0, changed [0-9]+, deleted 0")))
        << next.out;
    EXPECT_EQ(readFile(note("24122026")), noteFile({"Christmas Eve at home"}));
    fs::permissions(holidays() / "h1.ics", fs::perms::owner_read | fs::perms::owner_write);
    const ProcessRun again = run({"sync"}, "2027-01-02", user);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_FALSE(has(again.out, "not read")) << again.out;
    EXPECT_EQ(readFile(note("24122026")), noteFile({"Christmas Eve at home"}));
    EXPECT_EQ(readFile(holidays() / "h1.ics"), event("h1", "20261224", "Christmas Eve"));
}

TEST_F(SyncCollectionsTest, AReadOnlyCollectionThatIsNotThereIsNotMade) {
    fs::remove_all(holidays());
    sync();
    EXPECT_FALSE(fs::exists(holidays()));
    EXPECT_FALSE(fs::exists(note("24122026")));
}

// What any collection holds that is no item this round (a link out of its
// folder, a folder named like an item, a link to nothing) is left alone and
// named with its collection; what the last sync had there is not taken as
// deleted, and a read-only collection is not written, not even to remove
// what looks like a stopped run's temporary file.
TEST_F(SyncCollectionsTest, OddContentsOfEveryCollectionAreLeftAloneAndNothingIsDeletedForThem) {
    sync();
    const std::string b1 = readFile(teamB() / "b1.ics");
    const std::string w1 = readFile(work() / "w1.vcf");
    const fs::path outside = home() / "b1-elsewhere.ics";
    writeFile(outside, b1);
    fs::remove(teamB() / "b1.ics");
    fs::create_symlink(outside, teamB() / "b1.ics");
    fs::remove(work() / "w1.vcf");
    fs::create_directories(work() / "w1.vcf");
    fs::create_symlink(personal() / "nothing.ics", personal() / "gone.ics");
    fs::create_directories(holidays() / "x.ics");
    writeFile(holidays() / ".dayvane-a1B2c3", "half");
    const std::map<std::string, std::string> phone = tree(v());
    editFile(note("23122026"), "Team B planning", "Team B kick-off");
    const ProcessRun r = sync();
    EXPECT_TRUE(has(r.out, "not read 4: ")) << r.out;
    for (const char* entry : {"b/b1.ics (a symbolic link out of the vdir)",
                              "personal/gone.ics (a symbolic link to nothing",
                              "holidays/x.ics (a folder)", "work/w1.vcf (a folder)"})
        EXPECT_TRUE(has(r.out, entry)) << entry << "\n" << r.out;
    EXPECT_TRUE(has(r.out, "organiser -> vdir: added 0, changed 0, deleted 0")) << r.out;
    EXPECT_TRUE(has(r.out, "vdir -> organiser: added 0, changed 0, deleted 0")) << r.out;
    EXPECT_EQ(tree(v()), phone);
    EXPECT_EQ(readFile(note("23122026")), noteFile({"Team B kick-off"}));
    EXPECT_TRUE(has(run({"export", "csv"}).out, "Korhonen,Eero"));
    // Items again: the change made meanwhile goes back, and nothing was lost.
    fs::remove(teamB() / "b1.ics");
    writeFile(teamB() / "b1.ics", b1);
    fs::remove_all(work() / "w1.vcf");
    writeFile(work() / "w1.vcf", w1);
    fs::remove(personal() / "gone.ics");
    fs::remove_all(holidays() / "x.ics");
    const ProcessRun back = sync();
    EXPECT_TRUE(has(back.out, "organiser -> vdir: added 0, changed 1, deleted 0")) << back.out;
    EXPECT_FALSE(has(back.out, "not read")) << back.out;
    EXPECT_TRUE(has(readFile(teamB() / "b1.ics"), "SUMMARY:Team B kick-off\r\n"));
    EXPECT_EQ(readFile(work() / "w1.vcf"), w1);
    EXPECT_TRUE(has(run({"export", "csv"}).out, "Korhonen,Eero"));
    EXPECT_TRUE(fs::exists(holidays() / ".dayvane-a1B2c3"));
    expectSettled();
}

// Edits on both sides, then the home and the data folder moved elsewhere: the
// sync there finds every change and every conflict, and doubles nothing.
TEST_F(SyncCollectionsTest, FoldersMovedElsewhereSyncAsInPlace) {
    sync();
    editFile(note("22122026"), "Team A review", "Team A review in room 2");
    editFile(note("23122026"), "Team B planning", "Team B planning mine");
    editFile(teamB() / "b1.ics", "SUMMARY:Team B planning", "SUMMARY:Team B planning theirs");
    editFile(personal() / "p1.ics", "SUMMARY:Dentist", "SUMMARY:Dentist at nine");
    editFile(personal() / "dayvane-20261228.ics", "SUMMARY:Own note", "SUMMARY:Own note, edited");
    moveEverything();
    const ProcessRun r = sync();
    EXPECT_TRUE(has(r.out, "organiser -> vdir: added 0, changed 2, deleted 0, conflicts 0"))
        << r.out;
    EXPECT_TRUE(has(r.out, "vdir -> organiser: added 0, changed 3, deleted 0, conflicts 1"))
        << r.out;
    EXPECT_EQ(readFile(note("22122026")), noteFile({"Team A review in room 2", "Dentist at nine"}));
    EXPECT_EQ(readFile(note("23122026")), noteFile({"Team B planning mine"}));
    EXPECT_EQ(readFile(note("28122026")), noteFile({"Own note, edited"}));
    EXPECT_TRUE(has(readFile(teamA() / "a1.ics"), "SUMMARY:Team A review in room 2\r\n"));
    EXPECT_TRUE(has(readFile(teamB() / "b1.ics"), "SUMMARY:Team B planning mine\r\n"));
    EXPECT_EQ(names(personal()), (std::vector<std::string>{"dayvane-20261228.ics", "p1.ics"}));
    EXPECT_EQ(names(teamA()), std::vector<std::string>{"a1.ics"});
    EXPECT_EQ(names(teamB()), std::vector<std::string>{"b1.ics"});
    expectSettled();
}

// The data folder's own calendar/ and contacts/ (no configuration), synced by
// a version whose state named them by their absolute paths, then moved.
TEST(SyncStateOfAnOlderVersion, IsTakenOverAndSurvivesAMove) {
    TempDir place, other;
    const auto runIn = [](const TempDir& d) {
        return runProcess(
            {testpaths::dataTool, "--dir", d.path().string(), "--date", Today, "sync"},
            datatool::environment(d));
    };
    datatool::putMarks(place, {{2026, 12, 28}});
    place.put("28122026.dat", noteFile({"Own note"}));
    place.setYear("28122026.dat", 2026);
    writeFile(place.path() / "calendar/p1.ics", event("p1", "20261222", "Dentist"));
    writeFile(place.path() / "contacts/f1.vcf", vcard("f1", "Virtanen", "Aino"));
    ASSERT_EQ(runIn(place).status, 0);
    // The state as the older version wrote it: the vdirs by their paths, the
    // items by their bare file names.
    const fs::path state = place.path() / ".dayvane-sync";
    const std::string calendarPath = fs::canonical(place.path() / "calendar").string();
    const std::string contactsPath = fs::canonical(place.path() / "contacts").string();
    editFile(state / "calendar.state", "\nvdir\tcalendar\n", "\nvdir\t" + calendarPath + "\n");
    ASSERT_FALSE(fs::exists(state / "contacts.state"));  // no card of the organiser's own
    editFile(state / "calendar.foreign", "^(dayvane-sync-foreign-events 1\n)",
             "$1vdir\t" + calendarPath + "\n");
    editFile(state / "calendar.foreign", "\t?calendar/p1.ics", "\tp1.ics");
    editFile(state / "contacts.foreign", "^(dayvane-sync-foreign-cards 1\n)",
             "$1vdir\t" + contactsPath + "\n");
    editFile(state / "contacts.foreign", "\tcontacts/f1.vcf", "\tf1.vcf");
    // Edits on both sides, a conflict among them, then the move.
    editFile(place.path() / "22122026.dat", "Dentist", "Dentist mine");
    editFile(place.path() / "calendar/p1.ics", "SUMMARY:Dentist", "SUMMARY:Dentist theirs");
    editFile(place.path() / "calendar/dayvane-20261228.ics", "SUMMARY:Own note",
             "SUMMARY:Own note, edited");
    for (const auto& entry : fs::directory_iterator(place.path()))
        fs::copy(entry.path(), other.path() / entry.path().filename(), fs::copy_options::recursive);
    for (const auto& entry : fs::directory_iterator(place.path())) fs::remove_all(entry.path());
    const ProcessRun r = runIn(other);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "organiser -> vdir: added 0, changed 1, deleted 0, conflicts 0"))
        << r.out;
    EXPECT_TRUE(has(r.out, "vdir -> organiser: added 0, changed 2, deleted 0, conflicts 1"))
        << r.out;
    EXPECT_EQ(other.read("22122026.dat"), noteFile({"Dentist mine"}));
    EXPECT_EQ(other.read("28122026.dat"), noteFile({"Own note, edited"}));
    EXPECT_EQ(names(other.path() / "calendar"),
              (std::vector<std::string>{"dayvane-20261228.ics", "p1.ics"}));
    EXPECT_EQ(occurrences(readFile(other.path() / "calendar/p1.ics"), "SUMMARY:"), 1u);
    // The state now names its collections, never a path.
    for (const char* file : {"calendar.state", "calendar.foreign", "contacts.foreign"})
        EXPECT_FALSE(has(readFile(other.path() / ".dayvane-sync" / file), "/tmp"))
            << file << ":\n"
            << readFile(other.path() / ".dayvane-sync" / file);
    const ProcessRun again = runIn(other);
    EXPECT_TRUE(has(again.out,
                    "organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0\n"
                    "vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0\n"))
        << again.out;
}

// With no own calendar named, the own items stay where the last sync put them:
// a calendar the server gains, whose folder sorts first, takes none of them.
TEST_F(SyncCollectionsTest, TheOwnItemsStayInTheirCalendarWhenANewOneSortsFirst) {
    writeFile(
        home() / ".config/dayvane/config",
        "[calendar team]\npath = ~/v/team/*\n[contacts family]\npath = ~/v/contacts/family\n");
    sync();
    EXPECT_EQ(names(teamA()), (std::vector<std::string>{"a1.ics", "dayvane-20261228.ics"}));
    writeFile(v() / "team/0-new/n1.ics", event("n1", "20261229", "New calendar's event"));
    editFile(note("28122026"), "Own note", "Own note, changed");
    const ProcessRun r = sync();
    EXPECT_TRUE(has(r.out, "organiser -> vdir: added 0, changed 1, deleted 0")) << r.out;
    EXPECT_EQ(names(v() / "team/0-new"), std::vector<std::string>{"n1.ics"});
    EXPECT_EQ(names(teamA()), (std::vector<std::string>{"a1.ics", "dayvane-20261228.ics"}));
    EXPECT_EQ(readFile(note("29122026")), noteFile({"New calendar's event"}));
    expectSettled();
}

// Calendars named on the command line replace the file's; two of one name
// cannot be told apart in the state.
TEST_F(SyncCollectionsTest, TheCommandLinesCollectionsReplaceTheFilesAndNeedANameEach) {
    const ProcessRun r =
        run({"sync", "--calendar", teamA().string(), "--calendar", teamB().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(note("22122026")), noteFile({"Team A review"}));
    EXPECT_EQ(readFile(note("23122026")), noteFile({"Team B planning"}));
    EXPECT_FALSE(fs::exists(note("24122026")));  // the file's holidays are not synced
    EXPECT_EQ(names(teamA()), (std::vector<std::string>{"a1.ics", "dayvane-20261228.ics"}));
    EXPECT_TRUE(has(run({"export", "csv"}).out, "Korhonen,Eero"));  // the file's address books
    fs::create_directories(v() / "other/a");
    const ProcessRun twice =
        run({"sync", "--calendar", teamA().string(), "--calendar", (v() / "other/a").string()});
    EXPECT_EQ(twice.status, 64);
    EXPECT_TRUE(has(twice.err, "have one name")) << twice.err;
}

struct BadSetup {
    const char* name;
    const char* config;
    int status;
    const char* message;  // a part of what standard error says
};

class SyncCollectionFaults : public ::testing::TestWithParam<BadSetup> {};

TEST_P(SyncCollectionFaults, EndTheCommandBeforeAnythingIsWritten) {
    TempDir d;
    const fs::path config = d.outputs() / "config/dayvane/config";
    writeFile(config, GetParam().config);
    fs::create_directories(d.outputs() / "home/v/one");
    std::vector<std::string> environment = datatool::environment(d);
    environment.push_back("HOME=" + (d.outputs() / "home").string());
    for (const char* command : {"sync", "agenda"}) {
        const ProcessRun r =
            runProcess({testpaths::dataTool, "--dir", d.path().string(), "--date", Today, command},
                       environment);
        EXPECT_EQ(r.status, GetParam().status) << command << ": " << r.err;
        EXPECT_TRUE(has(r.err, GetParam().message)) << r.err;
    }
    EXPECT_EQ(d.list(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncCollectionFaults,
    ::testing::Values(
        BadSetup{"a_bad_line", "[calendar a]\npath = ~/v/one\nno setting here\n", 78,
                 "config: line 3: not a line of an INI file"},
        BadSetup{"an_unknown_setting", "[contacts a]\npath = ~/v/one\nreadonly = yes\n", 78,
                 "config: line 3: unknown setting readonly in [contacts a]"},
        BadSetup{"a_glob_folder_not_there", "[calendar all]\npath = ~/v/none/*\n", 78,
                 "config: line 1: [calendar all]: the folder"},
        BadSetup{"two_of_one_name", "[calendar one]\npath = ~/v/x\n[calendar all]\npath = ~/v/*\n",
                 78, "config: line 3: two calendar collections named one"},
        BadSetup{"one_folder_twice", "[calendar a]\npath = ~/v/one\n[contacts b]\npath = ~/v/one\n",
                 78, "v/one: a folder is one collection, of one kind"},
        BadSetup{"an_own_calendar_no_folder_holds",
                 "[calendar all]\npath = ~/v/*\n[sync]\nown-calendar = two\n", 78,
                 "config: line 4: own-calendar two names no calendar collection"}),
    caseName);

}  // namespace
