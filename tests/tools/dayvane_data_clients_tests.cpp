// dayvane-data against the real programs of its formats: the terminal
// calendars khal and calcurse, the address books khard and abook, and a
// desktop notification on a private session bus. Every client runs with its
// own configuration in the test's folder (HOME and XDG_* point there); a
// client that is not installed skips its test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "shell/calendar_screen.h"
#include "support/buildpaths.h"
#include "support/replay.h"
#include "tools/datatool.h"
#include "tools/notifybus.h"

namespace fs = std::filesystem;

namespace {

using datatool::readFile;
using datatool::writeFile;

using datatool::Today;  // 2026-12-20, a Sunday

// Runs the data tool and the outside programs as separate processes on temporary folders, and
// compares what they print, write and draw. In a round trip the folder is seeded through the
// tool's own import and exported, the other program reads the export, and then something that
// program wrote is imported and looked at through the agenda, the CSV export or a replayed screen.
// ClientHome supplies the environment for both sides, so it is built first, and a client's
// configuration is written before that client starts. runData adds the data folder and a fixed
// date, which keeps the expected days and ages constant. The last test sends notifications over a
// bus instead of exchanging files.
bool installed(const char* program) { return access(program, X_OK) == 0; }

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: it has to
// expand in the test body to end the test.
#define REQUIRE_CLIENT(program) \
    if (!installed(program)) GTEST_SKIP() << (program) << " is not installed"

// A private home for the clients, beside the data folder.
struct ClientHome {
    explicit ClientHome(const TempDir& dir) : root(dir.outputs() / "home") {
        // The empty name stands for the root itself. Folders that are already there are no error
        // to create_directories.
        for (const char* sub : {"", "config", "data", "cache", "state"})
            fs::create_directories(root / sub);
    }
    std::vector<std::string> environment() const {
        // UTC keeps clock times unchanged on their way through a client, so 14:00 in calcurse is
        // 14:00 in the agenda. The last two entries carry a name without a value; the notification
        // test counts on a run with this environment finding no session bus.
        return {"HOME=" + root.string(),
                "XDG_CONFIG_HOME=" + (root / "config").string(),
                "XDG_DATA_HOME=" + (root / "data").string(),
                "XDG_CACHE_HOME=" + (root / "cache").string(),
                "XDG_STATE_HOME=" + (root / "state").string(),
                "TZ=UTC",
                "LANG=C.UTF-8",
                "LC_ALL=C.UTF-8",
                "DBUS_SESSION_BUS_ADDRESS",
                "DISPLAY"};
    }
    ProcessRun run(const std::vector<std::string>& args) const {
        return runProcess(args, environment());
    }
    fs::path root;
};

// The folder and the date go before the subcommand, and the caller's arguments follow. Days are
// counted from 2026-12-20, that day included: "agenda --days 3" covers the 20th, 21st and 22nd.
ProcessRun runData(const ClientHome& home, const TempDir& dir, std::vector<std::string> args) {
    std::vector<std::string> command = {testpaths::dataTool, "--dir", dir.path().string(), "--date",
                                        Today};
    command.insert(command.end(), args.begin(), args.end());
    return home.run(command);
}

// Notes of the folder made the organiser's way: by importing a small calendar.
void putNotes(const ClientHome& home, TempDir& dir) {
    // One event has a description whose first line repeats its summary, the other has a summary
    // alone. The tests expect the first as a note of two lines, with "Christmas Eve" not doubled,
    // and the second as a note of one line.
    const fs::path ics = dir.outputs() / "seed.ics";
    writeFile(
        ics,
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:seed\r\n"
        "BEGIN:VEVENT\r\nUID:s1\r\nDTSTAMP:20261201T000000Z\r\nDTSTART;VALUE=DATE:20261224\r\n"
        "SUMMARY:Christmas Eve\r\nDESCRIPTION:Christmas Eve\\nBring the "
        "gl\xc3\xb6gi\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:s2\r\nDTSTAMP:20261201T000000Z\r\nDTSTART;VALUE=DATE:20270105\r\n"
        "SUMMARY:Dentist\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // A fatal assertion leaves just the function it is in, so it needs a void helper, and the
    // calling test runs on after a failure here.
    ASSERT_EQ(runData(home, dir, {"import", "ics", ics.string()}).out, "imported 2, skipped 0\n");
}

// Seeds one card of each kind. The empty columns matter: the person has no company, and the
// company has nothing but its name and phone.
void putCards(const ClientHome& home, TempDir& dir) {
    const fs::path csv = dir.outputs() / "seed.csv";
    writeFile(csv,
              "kind,last,first,company,street,st_zip,city,phone\r\n"
              "person,Virtanen,Liisa,,Pitk\xc3\xa4katu 5,90100,Oulu,040 123\r\n"
              "company,,,Acme Oy,,,,09 555\r\n");
    ASSERT_EQ(runData(home, dir, {"import", "csv", csv.string()}).out, "imported 2, skipped 0\n");
}

// The organiser on the folder: the December grid and the card pile.
struct Shown {
    Image grid;                      // page 0 at start
    std::vector<std::string> names;  // the names on the card pile, front card first
};

// Replays a session that takes a picture of the calendar, opens the card pile with "c", takes a
// second picture and leaves with two Escapes. It returns a value, so the status is checked with
// EXPECT, as ASSERT would need a void function.
Shown showFolder(TempDir& dir) {
    const ReplayResult run =
        runReplay(dir, {.keys = "{shot grid}c{shot pile}{Esc}{Esc}", .date = Today});
    EXPECT_EQ(run.status, 0) << run.err;
    Shown shown{run.shot("grid", 0), {}};
    // Picks the names out of the page's other text by position. The front card's name is at (152,
    // 238); the card n places behind it has its name at x = 150 + 12n, y = 233 - 14n, so (162,
    // 219) and then (174, 205). The test x > 150 shuts out n = 0, and no position meets both
    // conditions, so no name is taken twice.
    for (const TextEvent& t : run.texts())
        if (t.page == 1 && ((t.x == 152 && t.y == 238) || (t.x > 150 && (t.x - 150) % 12 == 0 &&
                                                           t.y == 233 - 14 * ((t.x - 150) / 12))))
            shown.names.push_back(t.text);
    return shown;
}

// The formats are spelled out because khal both reads its date arguments and prints its list by
// them; the test passes 2026-12-22 and 10:00 and compares whole lines. Both time zones are UTC so
// that the hours do not shift.
std::string khalConfig(const fs::path& calendar) {
    return "[calendars]\n[[dayvane]]\npath = " + calendar.string() +
           "\ntype = calendar\n[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
           "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
           "longdatetimeformat = %Y-%m-%d %H:%M\ndefault_timezone = UTC\nlocal_timezone = UTC\n"
           "[default]\ndefault_calendar = dayvane\n";
}

TEST(DataClients, KhalImportsTheNotesAndItsOwnEventComesBackAsANote) {
    REQUIRE_CLIENT("/usr/bin/khal");
    TempDir dir;
    ClientHome home(dir);
    putNotes(home, dir);
    const fs::path calendar = home.root / "calendar";
    fs::create_directories(calendar);
    writeFile(home.root / "config/khal/config", khalConfig(calendar));
    const fs::path ics = dir.outputs() / "notes.ics";
    ASSERT_EQ(runData(home, dir, {"export", "ics", "-o", ics.string()}).status, 0);
    // With --batch khal imports without asking for confirmation, which nobody is there to give.
    const ProcessRun imported =
        home.run({"/usr/bin/khal", "import", "--batch", "-a", "dayvane", ics.string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // The empty day format drops the day headings and leaves one line an event. Sixty days from 1
    // December reach 29 January, so the event of 5 January is inside.
    const ProcessRun list = home.run({"/usr/bin/khal", "list", "--format", "{start-date} {title}",
                                      "--day-format", "", "2026-12-01", "60d"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "2026-12-24 Christmas Eve\n2027-01-05 Dentist\n");

    // An event made by khal, as khal writes it into its calendar folder.
    const ProcessRun made = home.run({"/usr/bin/khal", "new", "-a", "dayvane", "2026-12-22",
                                      "10:00", "11:00", "Made by khal", "::", "at the office"});
    ASSERT_EQ(made.status, 0) << made.err;
    // The calendar folder also holds the notes khal imported earlier. rfind at position 0 is a
    // prefix test that passes over the names starting with "dayvane-", leaving khal's own event.
    // If no file were left the loop would check nothing, but the agenda below would then lack the
    // event.
    for (const fs::directory_entry& item : fs::directory_iterator(calendar)) {
        if (item.path().filename().string().rfind("dayvane-", 0) == 0) continue;
        const ProcessRun in = runData(home, dir, {"import", "ics", item.path().string()});
        EXPECT_EQ(in.out, "imported 1, skipped 0\n") << in.err << readFile(item.path());
    }
    const ProcessRun agenda = runData(home, dir, {"agenda", "--days", "3"});
    // The timed event becomes a line with its hour and the description the line below. Christmas
    // Eve is outside the three days, and days without a note get no heading.
    EXPECT_EQ(agenda.out, "2026-12-22 Tuesday\n  10:00 Made by khal\n  at the office\n");
    EXPECT_TRUE(framed(showFolder(dir).grid, cellOf(2, 22)));
}

TEST(DataClients, CalcurseListsTheNotesAndItsExportComesBackAsNotes) {
    REQUIRE_CLIENT("/usr/bin/calcurse");
    TempDir dir;
    ClientHome home(dir);
    putNotes(home, dir);
    const fs::path folder = home.root / "calcurse";
    fs::create_directories(folder);
    const fs::path ics = dir.outputs() / "notes.ics";
    ASSERT_EQ(runData(home, dir, {"export", "ics", "-o", ics.string()}).status, 0);
    // The -D folder holds calcurse's data, so the later list and export calls have to name the
    // same one.
    const ProcessRun imported =
        home.run({"/usr/bin/calcurse", "-D", folder.string(), "-i", ics.string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // The input format is for reading the --from argument, written 2026-12-01 here; the listing's
    // own headings still come out as 12/24/26.
    const ProcessRun list = home.run({"/usr/bin/calcurse", "-D", folder.string(), "--input-datefmt",
                                      "4", "-Q", "--from", "2026-12-01", "--days", "60"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "12/24/26:\n * Christmas Eve\n\n01/05/27:\n * Dentist\n");

    // An appointment of calcurse's own, then its export imported into a new folder.
    std::ofstream(folder / "apts", std::ios::app)
        << "12/23/2026 @ 14:00 -> 12/23/2026 @ 15:00 |Sauna\n";
    // The appointment was appended to the file that holds the imported events, so this export to
    // standard output carries three items: the two seeded notes and the sauna.
    const ProcessRun exported = home.run({"/usr/bin/calcurse", "-D", folder.string(), "-x"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // A second, empty data folder, so that the counts and the agenda below show what came through
    // calcurse and not the notes seeded in the first one.
    TempDir fresh;
    const fs::path back = dir.outputs() / "calcurse.ics";
    writeFile(back, exported.out);
    const ProcessRun in = runData(home, fresh, {"import", "ics", back.string()});
    EXPECT_EQ(in.out, "imported 3, skipped 0\n") << in.err << exported.out;
    // Twenty days from 20 December end on 8 January, which takes in the dentist on the 5th.
    // Christmas Eve must still have both its lines after passing through calcurse.
    EXPECT_EQ(runData(home, fresh, {"agenda", "--days", "20"}).out,
              "2026-12-23 Wednesday\n  14:00 Sauna\n\n"
              "2026-12-24 Thursday\n  Christmas Eve\n  Bring the glögi\n\n"
              "2027-01-05 Tuesday\n  Dentist\n");
    const Image grid = showFolder(fresh).grid;
    EXPECT_TRUE(framed(grid, cellOf(2, 23)));
    EXPECT_TRUE(framed(grid, cellOf(2, 24)));
    // A day without a note, to show that the frame marks noted days and is not simply found in any
    // cell.
    EXPECT_FALSE(framed(grid, cellOf(2, 22)));
}

// One file a card, named by its UID: a vdir as khard and vdirsyncer keep it.
void splitIntoVdir(const std::string& cards, const fs::path& vdir) {
    fs::create_directories(vdir);
    // The value ends before the carriage return, which would otherwise become part of the file
    // name.
    const std::regex uid("UID:([^\r]*)\r\n");
    size_t start = 0;
    // "END:VCARD" and its line end are 11 characters, so end + 11 is the start of the next card.
    // Text after the last end line is dropped, and empty input makes an empty folder.
    for (size_t end; (end = cards.find("END:VCARD\r\n", start)) != std::string::npos;
         start = end + 11) {
        const std::string card = cards.substr(start, end + 11 - start);
        // The match holds iterators into the card's text, so the card is a named string that
        // outlives the use of m below.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(card, m, uid));
        writeFile(vdir / (m[1].str() + ".vcf"), card);
    }
}

TEST(DataClients, KhardListsTheCardsAndItsOwnContactComesBackAsACard) {
    REQUIRE_CLIENT("/usr/bin/khard");
    TempDir dir;
    ClientHome home(dir);
    putCards(home, dir);
    const fs::path vdir = home.root / "contacts";
    writeFile(home.root / "config/khard/khard.conf",
              "[addressbooks]\n[[dayvane]]\npath = " + vdir.string() +
                  "\n[general]\ndefault_action = list\n");
    // Both vCard versions must read the same in khard. The folder is emptied each round, or cards
    // of the 3.0 round could answer for the 4.0 one; the 4.0 cards stay for the steps after the
    // loop.
    for (const char* version : {"3.0", "4.0"}) {
        fs::remove_all(vdir);
        splitIntoVdir(runData(home, dir, {"export", "vcf", "--vcard", version}).out, vdir);
        const ProcessRun list = home.run({"/usr/bin/khard", "list", "--parsable"});
        ASSERT_EQ(list.status, 0) << list.err;
        // The parsable list separates its columns by tabs, so a name with a tab on each side
        // matches a whole column and not a part of one.
        EXPECT_NE(list.out.find("\tAcme Oy\t"), std::string::npos) << version << list.out;
        EXPECT_NE(list.out.find("\tLiisa Virtanen\t"), std::string::npos) << version << list.out;
        const ProcessRun phone = home.run({"/usr/bin/khard", "phone", "--parsable", "Virtanen"});
        EXPECT_NE(phone.out.find("040 123"), std::string::npos) << phone.out;
    }
    writeFile(dir.outputs() / "new.yaml",
              "First name : Kirsi\nLast name : Kuusi\nPhone :\n    cell : 050 777\n"
              "Address :\n    home :\n        Street : Koivukuja 2\n        City : Tampere\n"
              "        Code : 33100\n");
    // Given an input file, khard takes the contact from it and does not open an editor.
    const ProcessRun made = home.run(
        {"/usr/bin/khard", "new", "-a", "dayvane", "-i", (dir.outputs() / "new.yaml").string()});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const fs::directory_entry& item : fs::directory_iterator(vdir)) {
        if (item.path().filename().string().rfind("dayvane-", 0) == 0) continue;
        const ProcessRun in = runData(home, dir, {"import", "vcf", item.path().string()});
        EXPECT_EQ(in.out, "imported 1, skipped 0\n") << in.err << readFile(item.path());
    }
    EXPECT_NE(runData(home, dir, {"export", "csv"})
                  .out.find("person,Kuusi,Kirsi,,Koivukuja 2,33100,Tampere,050 777"),
              std::string::npos);
    // The new card takes its place between the two older ones although it was imported last. The
    // drawn names end in a space, which the comparison includes.
    EXPECT_EQ(showFolder(dir).names,
              (std::vector<std::string>{"Acme Oy ", "Kirsi Kuusi ", "Liisa Virtanen "}));
}

TEST(DataClients, AbookReadsTheCardsAndItsVCardComesBackAsCards) {
    REQUIRE_CLIENT("/usr/bin/abook");
    TempDir dir;
    ClientHome home(dir);
    putCards(home, dir);
    const fs::path vcf = dir.outputs() / "cards.vcf";
    const fs::path csv = dir.outputs() / "cards.csv";
    ASSERT_EQ(runData(home, dir, {"export", "vcf", "-o", vcf.string()}).status, 0);
    ASSERT_EQ(runData(home, dir, {"export", "csv", "-o", csv.string()}).status, 0);
    // The convert mode reads one file and, with "-" as the output, writes to standard output, so
    // no address book of abook's is needed.
    const ProcessRun fromVcard =
        home.run({"/usr/bin/abook", "--convert", "--informat", "vcard", "--infile", vcf.string(),
                  "--outformat", "abook", "--outfile", "-"});
    ASSERT_EQ(fromVcard.status, 0) << fromVcard.err;
    for (const char* line :
         {"name=Acme Oy\n", "phone=09 555\n", "name=Liisa Virtanen\n", "address=Pitkäkatu 5\n",
          "city=Oulu\n", "zip=90100\n", "phone=040 123\n"})
        EXPECT_NE(fromVcard.out.find(line), std::string::npos) << line << fromVcard.out;
    // abook's CSV reader takes its own columns by position (name, email, phone,
    // nick, notes): every record, the header too, becomes an entry.
    const ProcessRun fromCsv =
        home.run({"/usr/bin/abook", "--convert", "--informat", "csv", "--infile", csv.string(),
                  "--outformat", "abook", "--outfile", "-"});
    ASSERT_EQ(fromCsv.status, 0) << fromCsv.err;
    // Entry 0 is the header, 1 the company and 2 the person. The fourth column, company, comes out
    // as notes and the fifth, street, as nick; empty columns give no line, so "name=company" is
    // followed directly by its notes.
    for (const char* line : {"[2]\nname=person\nemail=Virtanen\nphone=Liisa\nnick=Pitkäkatu 5\n",
                             "[1]\nname=company\nnotes=Acme Oy\n"})
        EXPECT_NE(fromCsv.out.find(line), std::string::npos) << line << fromCsv.out;

    // abook's own book, written out by abook as vCard, into an empty folder.
    const fs::path book = dir.outputs() / "addressbook";
    writeFile(
        book,
        "# abook addressbook file\n\n[format]\nprogram=abook\nversion=0.6.1\n\n[0]\n"
        "name=Aino Ackt\xc3\xa9\naddress=Bulevardi 1\ncity=Helsinki\nzip=00120\nphone=09 111\n\n");
    const ProcessRun made =
        home.run({"/usr/bin/abook", "--convert", "--informat", "abook", "--infile", book.string(),
                  "--outformat", "vcard", "--outfile", "-"});
    ASSERT_EQ(made.status, 0) << made.err;
    TempDir fresh;
    const fs::path back = dir.outputs() / "abook.vcf";
    writeFile(back, made.out);
    const ProcessRun in = runData(home, fresh, {"import", "vcf", back.string()});
    EXPECT_EQ(in.out, "imported 1, skipped 0\n") << in.err << made.out;
    // abook keeps one name field, "Aino Ackté"; after the trip through vCard it has to be split
    // into last and first name. The leading zeros of 00120 must survive too.
    EXPECT_EQ(runData(home, fresh, {"export", "csv"}).out,
              "kind,last,first,company,street,st_zip,city,phone\r\n"
              "person,Ackté,Aino,,Bulevardi 1,00120,Helsinki,09 111\r\n");
    // The é is two bytes in the UTF-8 files above but the single byte 0x82 in the text the
    // organiser draws.
    EXPECT_EQ(showFolder(fresh).names, (std::vector<std::string>{"Aino Ackt\x82 "}));
}

// Birthdays and anniversaries as khard writes them, in vCard 3.0 (BDAY with
// dashes, X-ANNIVERSARY) and 4.0 (BDAY and ANNIVERSARY without).
TEST(DataClients, AgendaListsTheBirthdaysAndAnniversariesOfKhardsContacts) {
    REQUIRE_CLIENT("/usr/bin/khard");
    TempDir dir;
    ClientHome home(dir);
    const fs::path vdir = home.root / "contacts";
    writeFile(dir.outputs() / "aino.yaml",
              "First name : Aino\nLast name : Virtanen\nBirthday : 1985-12-20\n"
              "Anniversary : 2010-12-21\n");
    for (const char* version : {"3.0", "4.0"}) {
        // Without this the contact of the first round would still be there in the second, and the
        // agenda would list her twice.
        fs::remove_all(vdir);
        fs::create_directories(vdir);
        writeFile(home.root / "config/khard/khard.conf",
                  "[addressbooks]\n[[people]]\npath = " + vdir.string() +
                      "\n[general]\ndefault_action = list\n[vcard]\npreferred_version = " +
                      version + "\n");
        const ProcessRun made = home.run({"/usr/bin/khard", "new", "-a", "people", "-i",
                                          (dir.outputs() / "aino.yaml").string()});
        ASSERT_EQ(made.status, 0) << made.err;
        // The agenda reads the vdir directly; nothing is imported into the data folder, so the
        // lines expected below come from the contact alone.
        const ProcessRun agenda =
            runData(home, dir, {"agenda", "--days", "2", "--contacts", vdir.string()});
        EXPECT_EQ(agenda.status, 0) << agenda.err;
        // The count is the agenda year less the year in the card: 2026 - 1985 = 41 and 2026 - 2010
        // = 16. The two also cover different endings, 41st and 16th.
        EXPECT_EQ(agenda.out,
                  "2026-12-20 Sunday\n  Aino Virtanen: 41st birthday\n\n"
                  "2026-12-21 Monday\n  Aino Virtanen: 16th anniversary\n")
            << version;
    }
}

TEST(DataClients, AgendaNotifiesEachNotedDayOnTheSessionBusAnd69WithoutAService) {
    if (const std::string missing = notifybus::missingParts(); !missing.empty())
        GTEST_SKIP() << missing;
    TempDir dir;
    ClientHome home(dir);
    const fs::path seed = dir.outputs() / "seed.ics";
    // The summary and description contain "&", "<" and ">", the characters that markup would need
    // escaped.
    writeFile(seed,
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:seed\r\nBEGIN:VEVENT\r\nUID:a\r\n"
              "DTSTART;VALUE=DATE:20261220\r\nSUMMARY:Coffee & <cake>\r\nDESCRIPTION:Coffee & "
              "<cake>\\nwith Anna\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:b\r\nDTSTART;VALUE=DATE:"
              "20261221\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_EQ(runData(home, dir, {"import", "ics", seed.string()}).status, 0);
    const notifybus::Bus bus(dir);
    const std::vector<std::string> agenda = {
        testpaths::dataTool, "--dir", dir.path().string(), "--date", Today, "agenda", "--days", "2",
        "--notify"};
    // The body is escaped for a server that reads markup, and only for one.
    struct Case {
        const char* capabilities;
        const char* body;
    };
    for (const Case& c : {Case{"body body-markup", "Coffee &amp; &lt;cake&gt;\nwith Anna"},
                          Case{"body", "Coffee & <cake>\nwith Anna"}}) {
        // "$@" in quotes hands each argument to the tool as one word, whatever characters the
        // folder's path has.
        const ProcessRun run = bus.run("\"$@\"", agenda, home.environment(), c.capabilities);
        ASSERT_EQ(run.status, 0) << run.err;
        // The printed agenda is the same in both cases: the escaping concerns the notification's
        // body, not standard output.
        EXPECT_EQ(
            run.out,
            "2026-12-20 Sunday\n  Coffee & <cake>\n  with Anna\n\n2026-12-21 Monday\n  Dentist\n");
        const std::string monitor = bus.monitor();
        // The title and the body are matched as neighbouring strings in the monitor's layout,
        // which ties each body to its own day.
        EXPECT_NE(monitor.find("string \"Dayvane 2026-12-20\"\n   string \"" + std::string(c.body) +
                               "\""),
                  std::string::npos)
            << monitor;
        EXPECT_NE(monitor.find("string \"Dayvane 2026-12-21\"\n   string \"Dentist\""),
                  std::string::npos);
        EXPECT_NE(monitor.find("string \"dayvane-data\""), std::string::npos);
    }

    // A bus with nobody to show notifications, and no bus at all.
    const ProcessRun noService = runProcess(
        {"/usr/bin/dbus-run-session", "--config-file=" + (bus.folder / "bus.conf").string(), "--",
         agenda[0], agenda[1], agenda[2], agenda[3], agenda[4], agenda[5], agenda[6], agenda[7],
         agenda[8]},
        home.environment());
    // 69 is EX_UNAVAILABLE of sysexits.h. dbus-run-session starts a bus for this one command and
    // passes on its exit status, so the number is the tool's own.
    EXPECT_EQ(noService.status, 69) << noService.err;
    EXPECT_NE(noService.err.find("dayvane-data: no notification service"), std::string::npos)
        << noService.err;
    const ProcessRun noBus = runData(home, dir, {"agenda", "--days", "2", "--notify"});
    EXPECT_EQ(noBus.status, 69) << noBus.err;
    // The agenda is still printed in full when the notifications fail; the status alone reports
    // the failure to a calling script.
    EXPECT_NE(noBus.out.find("2026-12-21 Monday"), std::string::npos);
}

}  // namespace
