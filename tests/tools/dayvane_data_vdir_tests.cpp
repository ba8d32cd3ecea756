// dayvane-data sync with vdirs as they are found in the wild: items in zones
// that a library cannot work out in bounded time, items written with their
// own line ends and folding (written back, only the changed lines change),
// links, unreadable and vanishing items, odd names, folders named like items.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/buildpaths.h"
#include "support/replay.h"
#include "tools/datatool.h"

namespace fs = std::filesystem;

namespace {

using datatool::noteFile;
using datatool::readFile;
using datatool::writeFile;

// Reads a sample item from the vdir folder of the test fixtures, as one string with its own line
// ends, so a test can compare the written file with it byte for byte.
std::string fixture(const std::string& name) {
    return readFile(fs::path(testpaths::fixtures) / "vdir" / name);
}

// The stamps a write-back sets to now, as one text.
std::string stampsOut(const std::string& item) {
    // The name must be followed by the colon at once, so a stamp with parameters is left as it is.
    // The value may be in either form: DTSTAMP:20261201T000000Z becomes DTSTAMP:NOW, and so does
    // REV:2026-01-01T00:00:00Z become REV:NOW. Both sides of a comparison have to go through this
    // function.
    static const std::regex stamp("(DTSTAMP|LAST-MODIFIED|REV):[0-9TZ:-]+");
    return std::regex_replace(item, stamp, "$1:NOW");
}

// Gives each test its own data folder and two empty vdirs beside it, and runs the real tool as a
// process on them. Tests play the user by writing notes and the other clients by writing items,
// then judge a sync by its report and by the files it leaves.
class VdirSync : public ::testing::Test {
protected:
    // Must stay declared before the two paths below, as their initialisers call it and members are
    // initialised in the order of declaration.
    TempDir dir;
    fs::path calendar = dir.outputs() / "calendar";
    fs::path contacts = dir.outputs() / "contacts";
    void SetUp() override {
        fs::create_directories(calendar);
        fs::create_directories(contacts);
    }

    std::vector<std::string> environment() const {
        std::vector<std::string> env = datatool::environment(dir);
        // Fixes the local zone, so that 14:00 in a note and TZID=Europe/Helsinki in an item name
        // the same moment whatever the zone of the machine that runs the tests.
        env.push_back("TZ=Europe/Helsinki");
        return env;
    }
    // Passes both vdirs and a fixed date, so results do not depend on the day of the run. With an
    // identity the tool runs as that user, which the tests of unreadable files need.
    ProcessRun sync(const std::optional<Identity>& as = std::nullopt) {
        return runProcess(
            {testpaths::dataTool, "--dir", dir.path().string(), "--date", datatool::Today, "sync",
             "--calendar", calendar.string(), "--contacts", contacts.string()},
            environment(), {}, as);
    }
    ProcessRun syncOk() {
        ProcessRun r = sync();
        // An EXPECT and not an ASSERT: gtest's fatal checks return without a value and so cannot
        // stand in a function that returns the run. After a failure the caller carries on with the
        // same run.
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return r;
    }
    // Plays the user's edit by putting the whole note in place, not by adding to it. An empty list
    // stands for a user who removed the lines of that day.
    void putNote(const std::string& name, const std::vector<std::string>& lines) {
        dir.put(name, noteFile(lines));
    }
};

// --- zones ---

TEST_F(VdirSync, ASeriesInAZoneOfMinutelyRulesIsEditedInBoundedTime) {
    // The fixture holds a series with a place and a zone of its own. The first sync only has to
    // show it; the edit after it makes the tool write an occurrence back, which brings the zone's
    // rules into play again.
    const std::string original = fixture("zone-minutely.ics");
    writeFile(calendar / "choir.ics", original);
    syncOk();
    ASSERT_EQ(dir.read("17122026.dat"), noteFile({"14:00 Choir", "Hall"}));
    // Time, title and place all change at once, so the three checks on SUMMARY, LOCATION and
    // DTSTART below each have something to find.
    putNote("17122026.dat", {"15:30 Choir practice", "Hall B"});
    const ProcessRun r = syncOk();  // killed (status -1) when it does not end in time
    EXPECT_NE(r.out.find("organiser -> vdir: added 0, changed 1, deleted 0"), std::string::npos)
        << r.out;
    const std::string item = readFile(calendar / "choir.ics");
    // The series and its zone stay as they were; the occurrence is an override.
    const std::string kept = original.substr(0, original.find("END:VCALENDAR"));
    // Compares the start of the new item with all of the original before END:VCALENDAR. The
    // override may therefore only be added behind the existing parts, and a changed stamp in the
    // series would fail too.
    EXPECT_EQ(item.substr(0, kept.size()), kept) << item;
    // The identifier keeps the original start, 14:00, although the occurrence now begins at 15:30.
    // With the new time in it, the override would no longer name the occurrence that it replaces.
    EXPECT_NE(item.find("RECURRENCE-ID;TZID=Europe/Helsinki:20261217T140000\r\n"),
              std::string::npos)
        << item;
    EXPECT_NE(item.find("SUMMARY:Choir practice\r\n"), std::string::npos) << item;
    EXPECT_NE(item.find("LOCATION:Hall B\r\n"), std::string::npos) << item;
    EXPECT_NE(item.find("DTSTART;TZID=Europe/Helsinki:20261217T153000\r\n"), std::string::npos);
    // And once more: the next sync, with the override in the item, ends too.
    putNote("24122026.dat", {"14:00 Choir", "Hall C"});
    // The 24th is a week after the 17th. Here only the place differs from the series, and the item
    // already carries one override when it is read.
    syncOk();
    EXPECT_NE(readFile(calendar / "choir.ics").find("LOCATION:Hall C\r\n"), std::string::npos);
    // With no edit in between, a further sync must find nothing to write. A count other than 0
    // would mean that the overrides do not read back as what the notes say.
    const ProcessRun settled = syncOk();
    EXPECT_NE(settled.out.find("organiser -> vdir: added 0, changed 0, deleted 0"),
              std::string::npos)
        << settled.out;
}

// --- write-back by content line ---

TEST_F(VdirSync, AChangedItemKeepsEveryOtherLineByteForByte) {
    // This item ends its lines with a bare LF, as the patterns below show. A write-back that put
    // CRLF on the whole item would fail the comparison.
    const std::string original = fixture("lf-single.ics");
    writeFile(calendar / "dentist.ics", original);
    syncOk();
    const std::vector<std::string> shown = {"10:00 Dentist",
                                            "Bring the insurance card, the old x-rays and",
                                            "the form from the first visit"};
    // Checked first, because the edit below is built from these lines. If the note showed
    // something else, the edit would touch more than the title.
    ASSERT_EQ(dir.read("22122026.dat"), noteFile(shown));
    std::vector<std::string> changed = shown;
    // Only the text after the time changes. The start and the two lines below it stay equal, so
    // their content lines must not be written anew.
    changed[0] = "10:00 Dentist at the new clinic";
    putNote("22122026.dat", changed);
    syncOk();
    std::string expected = stampsOut(original);
    expected = std::regex_replace(expected, std::regex("SUMMARY:Dentist\n"),
                                  "SUMMARY:Dentist at the new clinic\n");
    // A changed event counts its sequence up by one, here from 2 to 3. Together with the title and
    // the stamps this is the whole difference the test allows.
    expected = std::regex_replace(expected, std::regex("SEQUENCE:2\n"), "SEQUENCE:3\n");
    EXPECT_EQ(stampsOut(readFile(calendar / "dentist.ics")), expected);
}

}  // namespace

namespace {

// An all-day event on 22 December 2026, so its line in 22122026.dat is the title without a time.
// The UID is in small letters and the title has a capital, which lets a case-sensitive replacement
// change the one and not the other.
constexpr const char* Meeting =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:meeting\r\n"
    "DTSTAMP:20261201T000000Z\r\nDTSTART;VALUE=DATE:20261222\r\nSUMMARY:Meeting\r\n"
    "END:VEVENT\r\nEND:VCALENDAR\r\n";

// --- odd vdir contents ---

// An entry named like an item that is none: left alone, reported, and the
// rest of the sync goes on.
struct OddEntry {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* what;
    std::string name;
    // Puts the odd entry into the vdir. A plain function pointer is enough as the lambdas capture
    // nothing; what they need comes in as arguments.
    void (*make)(const fs::path& vdir, const fs::path& outside, const std::string& name);
    // The report's text right after "calendar/": the name as printed, with control characters
    // escaped, and then the reason. It is searched for as a part of the output, so it may stop
    // before the closing bracket, as LinkToNothing does.
    const char* why;
};

// Takes the parameter interface and not TestWithParam, which would bring in testing::Test a second
// time beside the one from VdirSync.
class OddEntries : public VdirSync, public ::testing::WithParamInterface<OddEntry> {};

TEST_P(OddEntries, AreLeftAloneAndReportedByName) {
    const OddEntry& e = GetParam();
    const fs::path outside = dir.outputs() / "elsewhere.ics";
    writeFile(outside, Meeting);
    // Gives the good item a UID of its own but leaves the title "Meeting". Its line in the note is
    // thus the same one the odd entry would give if it were read.
    writeFile(calendar / "good.ics",
              std::regex_replace(std::string(Meeting), std::regex("meeting"), "good"));
    e.make(calendar, outside, e.name);
    const ProcessRun r = syncOk();
    // The comma belongs to the match: without it "added 1" would also be found in "added 10".
    EXPECT_NE(r.out.find("vdir -> organiser: added 1,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("not read 1: calendar/") + e.why), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("22122026.dat"), noteFile({"Meeting"}));  // good.ics alone
    // Checked after each sync, since a write through the link would change this file and not the
    // one in the vdir.
    EXPECT_EQ(readFile(outside), Meeting);
    // An entry that was skipped must not count as an item that went away or changed, so the second
    // run has nothing to carry to the vdir.
    const ProcessRun again = syncOk();
    EXPECT_NE(again.out.find("organiser -> vdir: added 0, changed 0, deleted 0"), std::string::npos)
        << again.out;
    EXPECT_EQ(readFile(outside), Meeting);
}

// Each entry has a name ending in .ics, so the name alone does not rule it out. What it is, or a
// control character in its name, has to.
INSTANTIATE_TEST_SUITE_P(
    Vdir, OddEntries,
    ::testing::Values(OddEntry{"LinkOutOfTheVdir", "hostname.ics",
                               [](const fs::path& vdir, const fs::path& outside,
                                  const std::string& name) {
                                   fs::create_symlink(outside, vdir / name);
                               },
                               "hostname.ics (a symbolic link out of the vdir)"},
                      OddEntry{"LinkToNothing", "gone.ics",
                               [](const fs::path& vdir, const fs::path&, const std::string& name) {
                                   fs::create_symlink(vdir / "nothing.ics", vdir / name);
                               },
                               "gone.ics (a symbolic link to nothing"},
                      OddEntry{"FolderNamedLikeAnItem", "x.ics",
                               [](const fs::path& vdir, const fs::path&, const std::string& name) {
                                   fs::create_directories(vdir / name);
                                   // A valid item inside the folder: if the sync went down into
                                   // it, the count of added items would be 2 and not 1.
                                   writeFile(vdir / name / "inner.ics", Meeting);
                               },
                               "x.ics (a folder)"},
                      OddEntry{"NameWithALineEnd", "a\nb.ics",
                               [](const fs::path& vdir, const fs::path&, const std::string& name) {
                                   // The line end is printed as \x0A, which keeps the report of
                                   // this entry on one line.
                                   writeFile(vdir / name, Meeting);
                               },
                               "a\\x0Ab.ics (a name with a control character)"},
                      OddEntry{"NameWithAnEscape", "\x1b[31mred.ics",
                               [](const fs::path& vdir, const fs::path&, const std::string& name) {
                                   // Only the escape byte itself is replaced in the report. The
                                   // characters after it, "[31m", are harmless without it and stay
                                   // readable.
                                   writeFile(vdir / name, Meeting);
                               },
                               "\\x1B[31mred.ics (a name with a control character)"},
                      OddEntry{"Pipe", "pipe.ics",
                               [](const fs::path& vdir, const fs::path&, const std::string& name) {
                                   // Opening a pipe to read blocks until something opens it to
                                   // write, and nothing here does. The tool has to look at the
                                   // kind of entry before it opens it, or the sync would hang. A
                                   // failed ASSERT here ends only the lambda.
                                   ASSERT_EQ(::mkfifo((vdir / name).c_str(), 0600), 0);
                               },
                               "pipe.ics (not a file)"}),
    [](const auto& param) { return std::string(param.param.what); });

TEST_F(VdirSync, AnItemLinkedWithinTheVdirIsReadButNeverWrittenThrough) {
    writeFile(calendar / "meeting.ics.real", Meeting);
    // The target is relative, so it is resolved from the calendar folder and stays inside the
    // vdir. This is what sets it apart from LinkOutOfTheVdir, which is not read at all.
    fs::create_symlink("meeting.ics.real", calendar / "meeting.ics");
    syncOk();
    ASSERT_EQ(dir.read("22122026.dat"), noteFile({"Meeting"}));
    putNote("22122026.dat", {"Meeting moved to the hall"});
    const ProcessRun r = syncOk();
    EXPECT_NE(r.out.find("not written back calendar/meeting.ics: a symbolic link"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(readFile(calendar / "meeting.ics.real"), Meeting);
    // Putting a new file in place by a rename would leave the target untouched but turn the link
    // into a plain file, so both are checked.
    EXPECT_TRUE(fs::is_symlink(calendar / "meeting.ics"));
    // The edit that could not be written back stays in the note; the sync must not put the old
    // title from the item over it.
    EXPECT_EQ(dir.read("22122026.dat"), noteFile({"Meeting moved to the hall"}));
    // The user's lines removed: the item is not removed through the link either.
    putNote("22122026.dat", {});
    syncOk();
    EXPECT_TRUE(fs::is_symlink(calendar / "meeting.ics"));
    EXPECT_EQ(readFile(calendar / "meeting.ics.real"), Meeting);
}

TEST_F(VdirSync, AVdirThatIsALoopOfLinksIsAnErrorNamingIt) {
    const fs::path loop = dir.outputs() / "loop";
    // The link points to itself, so the path can never be resolved. The command is spelled out
    // below because sync() passes the usual calendar folder.
    fs::create_symlink(loop, loop);
    const ProcessRun r =
        runProcess({testpaths::dataTool, "--dir", dir.path().string(), "--date", datatool::Today,
                    "sync", "--calendar", loop.string(), "--contacts", contacts.string()},
                   environment());
    EXPECT_EQ(r.status, 66) << r.err;
    EXPECT_NE(r.err.find(loop.string()), std::string::npos) << r.err;
}

// Root reads a file of mode 000: the sync runs as an unprivileged user.
TEST_F(VdirSync, AnUnreadableItemIsLeftAloneAndTheRestOfTheSyncGoesOn) {
    std::string whyNot;
    const std::optional<Identity> user = unprivilegedIdentity(whyNot);
    // Without a user to switch to, the test cannot show anything and is skipped with the reason
    // filled in by the call above.
    if (!user) GTEST_SKIP() << whyNot;
    writeFile(calendar / "meeting.ics", Meeting);
    // Files written by the test belong to the user who runs it, so they are handed over before a
    // sync. This is repeated after later writes; the change of mode further down leaves the owner
    // as it is and needs no such call.
    dir.giveTo(*user);
    ASSERT_EQ(sync(user).status, 0);
    ASSERT_EQ(dir.read("22122026.dat"), noteFile({"Meeting"}));
    fs::permissions(calendar / "meeting.ics", fs::perms::none);
    // Replaces both spellings, so the UID and the title become "other". The note can then show
    // which of the two items each line came from.
    writeFile(calendar / "other.ics",
              std::regex_replace(std::string(Meeting), std::regex("meeting|Meeting"), "other"));
    dir.giveTo(*user);
    const ProcessRun r = sync(user);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("not read 1: calendar/meeting.ics (Permission denied)"), std::string::npos)
        << r.out;
    // Its lines stay, nothing is deleted for it, the new item comes in.
    EXPECT_EQ(dir.read("22122026.dat"), noteFile({"Meeting", "other"}));
    EXPECT_TRUE(fs::exists(calendar / "meeting.ics"));
    // Its lines changed while it cannot be read: the change waits in the note.
    putNote("22122026.dat", {"Meeting in room 5", "other"});
    dir.giveTo(*user);
    const ProcessRun waiting = sync(user);
    EXPECT_EQ(waiting.status, 0) << waiting.err;
    EXPECT_NE(waiting.out.find("not read 1: calendar/meeting.ics (Permission denied)"),
              std::string::npos)
        << waiting.out;
    EXPECT_EQ(dir.read("22122026.dat"), noteFile({"Meeting in room 5", "other"}));
    // Readable again: the change goes back into the item.
    fs::permissions(calendar / "meeting.ics", fs::perms::owner_read | fs::perms::owner_write);
    const ProcessRun again = sync(user);
    EXPECT_EQ(again.status, 0) << again.err;
    // The change is still found although a sync ran in between. Had that run recorded the new
    // lines as synced, this one would count 0 and the item would keep its old title.
    EXPECT_NE(again.out.find("organiser -> vdir: added 0, changed 1, deleted 0"), std::string::npos)
        << again.out;
    EXPECT_EQ(again.out.find("not read"), std::string::npos) << again.out;
    EXPECT_NE(readFile(calendar / "meeting.ics").find("SUMMARY:Meeting in room 5\r\n"),
              std::string::npos);
    EXPECT_EQ(dir.read("22122026.dat"), noteFile({"Meeting in room 5", "other"}));
    // The whole of both report lines is compared, conflicts included: the late write-back must not
    // look like a change from the other side on the next run.
    const ProcessRun settled = sync(user);
    EXPECT_NE(settled.out.find("organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0\n"
                               "vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0\n"),
              std::string::npos)
        << settled.out;
}

TEST_F(VdirSync, TheBackupBeforeASyncLeavesOutAFileItCannotRead) {
    std::string whyNot;
    const std::optional<Identity> user = unprivilegedIdentity(whyNot);
    if (!user) GTEST_SKIP() << whyNot;
    const fs::path inside = dir.path() / "calendar";  // the default vdir, in the data folder
    fs::create_directories(inside);
    writeFile(inside / "meeting.ics", Meeting);
    dir.put("notes.txt", "kept");
    fs::permissions(dir.path() / "notes.txt", fs::perms::none);
    dir.giveTo(*user);
    // Names no vdirs, unlike sync(), so the tool uses the calendar inside the data folder. That
    // folder is then part of the backup as well.
    const ProcessRun r = runProcess(
        {testpaths::dataTool, "--dir", dir.path().string(), "--date", datatool::Today, "sync"},
        environment(), {}, user);
    EXPECT_EQ(r.status, 0) << r.err;
    // The file left out is reported on the error stream while the status stays 0: one unreadable
    // file does not stop the backup or the sync.
    EXPECT_NE(r.err.find("the backup leaves out notes.txt: Permission denied"), std::string::npos)
        << r.err;
    EXPECT_EQ(dir.read("22122026.dat"), noteFile({"Meeting"}));
    // The file left out is in neither the archive nor its manifest, so a
    // restore takes the backup: what it lists is what it holds.
    std::vector<fs::path> archives;
    for (const auto& entry : fs::directory_iterator(dir.outputs() / "xdg/dayvane-backups"))
        if (!entry.path().filename().string().starts_with(".")) archives.push_back(entry.path());
    // Fatal, because the lines below use the first element. Names that begin with a dot were
    // passed over in the loop.
    ASSERT_EQ(archives.size(), 1U);
    // Unpacks just the manifest and prints it to the standard output, so nothing is written to
    // disk.
    const ProcessRun manifest =
        runProcess({"/usr/bin/tar", "-xzOf", archives[0].string(), "dayvane-backup.txt"});
    ASSERT_EQ(manifest.status, 0) << manifest.err;
    // The space before and the line end after make this match a whole path at the end of a line
    // and not a part of a longer one.
    EXPECT_NE(manifest.out.find(" data/calendar/meeting.ics\n"), std::string::npos) << manifest.out;
    EXPECT_EQ(manifest.out.find("notes.txt"), std::string::npos) << manifest.out;
    // The manifest and the real contents are checked apart: a file listed in one but not in the
    // other would make the two disagree.
    const ProcessRun listed = runProcess({"/usr/bin/tar", "-tzf", archives[0].string()});
    EXPECT_EQ(listed.out.find("notes.txt"), std::string::npos) << listed.out;
    const ProcessRun restored =
        runProcess({testpaths::dataTool, "--dir", dir.path().string(), "--date", datatool::Today,
                    "restore", archives[0].string()},
                   environment(), {}, user);
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(readFile(dir.path() / "calendar" / "meeting.ics"), Meeting);
}

TEST_F(VdirSync, AWritingCommandRemovesTheTemporaryFilesOfStoppedRuns) {
    writeFile(calendar / "meeting.ics", Meeting);
    syncOk();
    fs::create_directories(dir.path() / "sync-conflicts");
    // One leftover in each of three places: two folders in the data folder and the vdir itself.
    // They share the start of the name, ".dayvane-".
    const std::vector<fs::path> leftovers = {dir.path() / "sync-conflicts" / ".dayvane-a1B2c3",
                                             dir.path() / ".dayvane-sync" / ".dayvane-Zz9Yy8",
                                             calendar / ".dayvane-Qq7Ww6"};
    for (const fs::path& p : leftovers) writeFile(p, "half");
    // An ordinary file beside a leftover, which shows that the clean-up goes by name and does not
    // empty the folder.
    writeFile(dir.path() / "sync-conflicts" / "kept.ics", Meeting);
    // This command is given no vdir, so only the two leftovers in the data folder are expected to
    // go. The one in the calendar is checked after a sync that names the calendar.
    const ProcessRun r = runProcess({testpaths::dataTool, "--dir", dir.path().string(), "--date",
                                     datatool::Today, "marks", "rebuild"},
                                    environment());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(leftovers[0]));
    EXPECT_FALSE(fs::exists(leftovers[1]));
    EXPECT_TRUE(fs::exists(dir.path() / "sync-conflicts" / "kept.ics"));
    syncOk();  // the vdir's, under the vdir's lock
    EXPECT_FALSE(fs::exists(leftovers[2]));
}

}  // namespace

namespace {

// --- cards and own items ---

class CardSync : public VdirSync {
protected:
    ProcessRun data(const std::vector<std::string>& args) {
        std::vector<std::string> command = {testpaths::dataTool, "--dir", dir.path().string(),
                                            "--date", datatool::Today};
        command.insert(command.end(), args.begin(), args.end());
        return runProcess(command, environment());
    }
    std::string csv() { return data({"export", "csv"}).out; }
    // The card file with the text replaced, as the user's edit (a CSV round trip).
    void editCards(const std::string& from, const std::string& to) {
        std::string text = csv();
        ASSERT_NE(text.find(from), std::string::npos) << text;
        text.replace(text.find(from), from.size(), to);
        fs::remove(dir.path() / "puhnum.dat");
        writeFile(dir.outputs() / "cards.csv", text);
        ASSERT_EQ(data({"import", "csv", (dir.outputs() / "cards.csv").string()}).status, 0);
    }
};

std::string vcard(const std::string& last) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + last + "\r\nN:" + last + ";Anna;;;\r\nFN:Anna " +
           last + "\r\nEND:VCARD\r\n";
}

TEST_F(CardSync, CardsPastTheFullFileComeInInCardOrderAsRoomFrees) {
    for (int n = 100; n < 305; ++n)
        writeFile(contacts / ("P" + std::to_string(n) + ".vcf"), vcard("P" + std::to_string(n)));
    const ProcessRun first = syncOk();
    EXPECT_NE(first.out.find("not shown 6: file is full 6"), std::string::npos) << first.out;
    EXPECT_EQ(csv().find("P299"), std::string::npos);
    fs::remove(contacts / "P100.vcf");
    fs::remove(contacts / "P150.vcf");
    const ProcessRun r = syncOk();
    EXPECT_NE(r.out.find("vdir -> organiser: added 2, changed 0, deleted 2"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("not shown 4: file is full 4"), std::string::npos) << r.out;
    const std::string cards = csv();
    EXPECT_NE(cards.find("P299"), std::string::npos);
    EXPECT_NE(cards.find("P300"), std::string::npos);
    EXPECT_EQ(cards.find("P301"), std::string::npos);
    EXPECT_EQ(cards.find("P100"), std::string::npos);
    const ProcessRun again = syncOk();
    EXPECT_NE(again.out.find("vdir -> organiser: added 0, changed 0, deleted 0"), std::string::npos)
        << again.out;
    EXPECT_NE(again.out.find("not shown 4: file is full 4"), std::string::npos) << again.out;
}

struct LabelCase {
    const char* what;
    const char* adr;       // the ADR line as the phone wrote it
    const char* expected;  // after the city changed from Tampere to Turku
};

class AddressLabels : public CardSync, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(AddressLabels, FollowTheChangedFieldsOrGo) {
    const LabelCase& c = GetParam();
    writeFile(contacts / "virta.vcf",
              std::string("BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:2\r\nN:Virta;Liisa;;;\r\n"
                          "FN:Liisa Virta\r\n") +
                  c.adr + "\r\nEND:VCARD\r\n");
    syncOk();
    editCards("Tampere", "Turku");
    syncOk();
    const std::string card =
        std::regex_replace(readFile(contacts / "virta.vcf"), std::regex("\r\n "), "");
    EXPECT_NE(card.find(std::string(c.expected) + "\r\n"), std::string::npos) << card;
}

INSTANTIATE_TEST_SUITE_P(
    Vdir, AddressLabels,
    ::testing::Values(
        LabelCase{"Rebuilt",
                  "ADR;TYPE=home;LABEL=\"Hämeenkatu 1\\n33100 Tampere\\nFinland\":;;Hämeenkatu "
                  "1;Tampere;;33100;Finland",
                  "ADR;TYPE=home;LABEL=\"Hämeenkatu 1\\n33100 Turku\\nFinland\":;;Hämeenkatu "
                  "1;Turku;;33100;Finland"},
        LabelCase{"DroppedWhenItSaidSomethingElse",
                  "ADR;LABEL=\"PO Box 7\";TYPE=home:;;Hämeenkatu 1;Tampere;;33100;",
                  "ADR;TYPE=home:;;Hämeenkatu 1;Turku;;33100;"}),
    [](const auto& param) { return std::string(param.param.what); });

struct TelCase {
    const char* what;
    const char* typed;
    const char* written;
};

class TelUris : public CardSync, public ::testing::WithParamInterface<TelCase> {};

TEST_P(TelUris, AChangedNumberStaysAValidTelUri) {
    writeFile(contacts / "koski.vcf",
              "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:3\r\nN:Koski;Pia;;;\r\nFN:Pia Koski\r\n"
              "TEL;VALUE=uri;TYPE=cell:tel:+358-40-1111\r\nEND:VCARD\r\n");
    syncOk();
    editCards("+358-40-1111", GetParam().typed);
    syncOk();
    const std::string card = readFile(contacts / "koski.vcf");
    EXPECT_NE(card.find(std::string("TEL;VALUE=uri;TYPE=cell:") + GetParam().written + "\r\n"),
              std::string::npos)
        << card;
    const ProcessRun again = syncOk();  // the number reads back as the card's, unchanged
    EXPECT_NE(again.out.find("organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0\n"
                             "vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0\n"),
              std::string::npos)
        << again.out;
}

INSTANTIATE_TEST_SUITE_P(Vdir, TelUris,
                         ::testing::Values(TelCase{"Spaces", "040 1111  222", "tel:040-1111-222"},
                                           TelCase{"Brackets", "(09) 555 12", "tel:(09)-555-12"},
                                           TelCase{"AnExtension", "040 11;ext=2",
                                                   "tel:040-11;ext=2"},
                                           TelCase{"International", "+358 40 9", "tel:+358-40-9"}),
                         [](const auto& param) { return std::string(param.param.what); });

TEST_F(CardSync, AChangedVCardKeepsEveryOtherLineByteForByte) {
    const std::string original =
        "BEGIN:VCARD\nVERSION:3.0\nPRODID:-//Phone//EN\nUID:lf-1\nN:Laine;Eero;;;\n"
        "FN:Eero Laine\nNOTE:A note long enough to be folded by the phone that wrote it\\, "
        "once\n  and again\nitem1.ADR;TYPE=HOME;X-ORDER=2:;;Kauppakatu 3;Tampere;;33200;\n"
        "item1.X-ABLABEL:home\nTEL;TYPE=CELL:050 123\nREV:2026-01-01T00:00:00Z\nEND:VCARD\n";
    writeFile(contacts / "laine.vcf", original);
    syncOk();
    editCards("Tampere", "Pori");
    syncOk();
    std::string expected = stampsOut(original);
    expected.replace(expected.find("Tampere"), 7, "Pori");
    EXPECT_EQ(stampsOut(readFile(contacts / "laine.vcf")), expected);
}

TEST_F(VdirSync, AnotherClientsChangeToAnOwnItemIsTakenInWithoutWritingItBack) {
    datatool::putMarks(dir, {{2026, 12, 22}});
    putNote("22122026.dat", {"Sauna"});
    dir.setYear("22122026.dat", 2026);
    syncOk();
    const fs::path item = calendar / "dayvane-20261222.ics";
    std::string text = readFile(item);
    ASSERT_NE(text.find("SUMMARY:Sauna\r\n"), std::string::npos) << text;
    text.replace(text.find("SUMMARY:Sauna"), 13, "SUMMARY:Sauna at six");
    writeFile(item, text);
    const ProcessRun r = syncOk();
    EXPECT_NE(r.out.find("organiser -> vdir: added 0, changed 0, deleted 0"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("vdir -> organiser: added 0, changed 1, deleted 0"), std::string::npos)
        << r.out;
    EXPECT_EQ(dir.read("22122026.dat"), noteFile({"Sauna at six"}));
    EXPECT_EQ(readFile(item), text);  // as the other client wrote it
    const ProcessRun again = syncOk();
    EXPECT_NE(again.out.find("organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0\n"
                             "vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0\n"),
              std::string::npos)
        << again.out;
    EXPECT_EQ(readFile(item), text);
}

}  // namespace
