// dayvane-data sync with vdirs changed as another program changes them: the
// note or card an item of the organiser's stands for follows the item, and what
// cannot be taken is reported and left alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/replay.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* Today = "2026-12-20";  // the window is 2025 … 2027

// A box.dat of 2026 with the days (year, month, day) marked.
std::string marksFile(const std::vector<std::array<int, 3>>& days) {
    std::string bytes(2232, '\0');
    for (const auto& [y, m, d] : days) bytes[2 * ((y - 2025) * 372 + (m - 1) * 31 + (d - 1))] = 1;
    return bytes;
}

std::string noteFile(const std::vector<std::string>& lines) {
    std::string bytes;
    for (size_t n = 0; n < 25; ++n) bytes += (n < lines.size() ? lines[n] : " ") + "\r\n";
    return bytes;
}

class DataSync : public ::testing::Test {
protected:
    TempDir dir;
    fs::path calendar = dir.outputs() / "calendar";
    fs::path contacts = dir.outputs() / "contacts";

    ProcessRun run(std::vector<std::string> args, const char* today = Today) {
        std::vector<std::string> command = {DAYVANE_DATA_PATH, "--dir", dir.path().string(),
                                            "--date", today};
        command.insert(command.end(), args.begin(), args.end());
        return runProcess(command);
    }
    ProcessRun sync() {
        ProcessRun r =
            run({"sync", "--calendar", calendar.string(), "--contacts", contacts.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
    void putNotes(const std::vector<std::array<int, 3>>& days,
                  const std::vector<std::vector<std::string>>& lines) {
        dir.put("box.dat", marksFile(days));
        dir.setYear("box.dat", 2026);
        for (size_t i = 0; i < days.size(); ++i) {
            const auto& [y, m, d] = days[i];
            const std::string name =
                std::to_string(d) + std::to_string(m) + std::to_string(y) + ".dat";
            dir.put(name, noteFile(lines[i]));
            dir.setYear(name, 2026);
        }
    }
    void putCards(const std::string& vcards) {
        const fs::path file = dir.outputs() / "cards.vcf";
        std::ofstream(file, std::ios::binary) << vcards;
        ASSERT_EQ(run({"import", "vcf", file.string()}).status, 0);
    }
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
        write(path, std::regex_replace(read(path), std::regex(pattern), with));
    }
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

TEST_F(DataSync, ASummaryChangedElsewhereIsTheNotesFirstLine) {
    putNotes({{2026, 12, 19}}, {{"Meeting", "at the office"}});
    sync();
    edit(calendar / "dayvane-20261219.ics", "SUMMARY:Meeting", "SUMMARY:Meeting at ten");
    const ProcessRun r = sync();
    EXPECT_NE(r.out.find("vdir -> organiser: added 0, changed 1, deleted 0, conflicts 0"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(dir.read("19122026.dat"), noteFile({"Meeting at ten", "at the office"}));
    EXPECT_NE(read(calendar / "dayvane-20261219.ics").find("DESCRIPTION:at the office"),
              std::string::npos);
}

TEST_F(DataSync, ANoteSavedAgainWithTheSameLinesIsNoChange) {
    putNotes({{2026, 12, 19}}, {{"Meeting", "at the office"}});
    sync();
    const fs::path item = calendar / "dayvane-20261219.ics";
    const std::string before = read(item);
    // The organiser closes the note with F2 a day later: the same lines, a newer
    // file date, and so a newer DTSTAMP in the item the organiser would write.
    dir.put("19122026.dat", noteFile({"Meeting", "at the office"}));  // dated now
    ASSERT_EQ(run({"export", "ics"}).out.find(before.substr(before.find("DTSTAMP:"), 25)),
              std::string::npos)
        << "the file date did not move";
    const ProcessRun r = sync();
    EXPECT_NE(r.out.find("organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0"),
              std::string::npos)
        << r.out;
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
    edit(calendar / "dayvane-20261219.ics", "DTSTART;VALUE=DATE:20261219",
         "DTSTART;VALUE=DATE:20261222");
    edit(calendar / "dayvane-20261219.ics", "DTEND;VALUE=DATE:20261220",
         "DTEND;VALUE=DATE:20261223");
    sync();
    EXPECT_FALSE(dir.exists("19122026.dat"));
    EXPECT_EQ(dir.read("22122026.dat"), noteFile({"Dentist"}));
    EXPECT_EQ(names(calendar), std::vector<std::string>{"dayvane-20261222.ics"});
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
    edit(contacts / before[0], "N:Virtanen;Matti;;;", "N:Virtanen;Matias;;;");
    sync();
    EXPECT_EQ(cardNames(), std::vector<std::string>{"person,Virtanen,Matias"});
    const std::vector<std::string> after = names(contacts);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0], before[0]);
    EXPECT_NE(read(contacts / after[0]).find("FN:Matias Virtanen"), std::string::npos);
}

TEST_F(DataSync, ACardDeletedElsewhereIsDeleted) {
    putCards(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:A;B;;;\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nN:C;"
        "D;;;\r\nEND:VCARD\r\n");
    sync();
    fs::remove(contacts / names(contacts)[0]);
    const ProcessRun r = sync();
    EXPECT_NE(r.out.find("vdir -> organiser: added 0, changed 0, deleted 1"), std::string::npos);
    EXPECT_EQ(cardNames().size(), 1u);
}

TEST_F(DataSync, AnEventOnTheOtherDayOfASharedFileNameIsKeptAndReportedOnce) {
    putNotes({{2026, 1, 11}}, {{"Eleventh of January"}});  // 1112026.dat, also 1 November's name
    sync();
    write(calendar / "other.ics",
          "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:other\r\nDTSTAMP:"
          "20261201T000000Z\r\nDTSTART;VALUE=DATE:20261101\r\nSUMMARY:First of November\r\n"
          "END:VEVENT\r\nEND:VCALENDAR\r\n");
    const ProcessRun first = sync();
    EXPECT_NE(first.out.find("calendar: kept other.ics"), std::string::npos) << first.out;
    EXPECT_EQ(dir.read("1112026.dat"), noteFile({"Eleventh of January"}));
    EXPECT_TRUE(fs::exists(calendar / "other.ics"));
    EXPECT_EQ(sync().out.find("other.ics"), std::string::npos);
}

TEST_F(DataSync, AVdirOfTheLastSyncThatIsGoneChangesNothing) {
    putNotes({{2026, 12, 19}}, {{"Dentist"}});
    sync();
    fs::remove_all(calendar);
    const ProcessRun r =
        run({"sync", "--calendar", calendar.string(), "--contacts", contacts.string()});
    EXPECT_EQ(r.status, 66);
    EXPECT_NE(r.err.find("is not there"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("19122026.dat"), noteFile({"Dentist"}));
}

// On 1 January a year leaves the window and its notes leave the organiser's
// grid; their items stay in the vdir (and on the server) as they are.
TEST_F(DataSync, ANoteWhoseYearLeftTheWindowKeepsItsItem) {
    putNotes({{2025, 3, 5}, {2026, 12, 19}}, {{"Old news"}, {"Dentist"}});
    sync();
    const std::vector<std::string> args = {"sync", "--calendar", calendar.string(), "--contacts",
                                           contacts.string()};
    const ProcessRun next = run(args, "2027-01-02");
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.out.find("vdir -> organiser: added 0, changed 0, deleted 0"), std::string::npos);
    EXPECT_NE(next.out.find("left as it is: 1 item the organiser cannot hold now"),
              std::string::npos)
        << next.out;
    EXPECT_EQ(names(calendar),
              (std::vector<std::string>{"dayvane-20250305.ics", "dayvane-20261219.ics"}));
    const ProcessRun quiet = run(args, "2027-01-02");
    EXPECT_EQ(quiet.out.find("left as"), std::string::npos) << quiet.out;
}

TEST_F(DataSync, BadOptionsAreUsageErrors) {
    EXPECT_EQ(run({"sync", "--calender", "x"}).status, 64);
    EXPECT_EQ(run({"sync", "--calendar"}).status, 64);
    EXPECT_EQ(run({"sync", "--calendar", "same", "--contacts", "same"}).status, 64);
    EXPECT_FALSE(fs::exists(dir.path() / ".dayvane-sync"));
}

TEST_F(DataSync, TheDefaultVdirsAreInTheDataFolder) {
    putNotes({{2026, 12, 19}}, {{"Dentist"}});
    ASSERT_EQ(run({"sync"}).status, 0);
    EXPECT_TRUE(fs::exists(dir.path() / "calendar" / "dayvane-20261219.ics"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "contacts"));
}

}  // namespace
