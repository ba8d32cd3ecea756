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

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string fixture(const std::string& name) {
    return readFile(fs::path(testpaths::fixtures) / "vdir" / name);
}

// The stamps a write-back sets to now, as one text.
std::string stampsOut(const std::string& item) {
    static const std::regex stamp("(DTSTAMP|LAST-MODIFIED|REV):[0-9TZ:-]+");
    return std::regex_replace(item, stamp, "$1:NOW");
}

class VdirSync : public ::testing::Test {
protected:
    TempDir dir;
    fs::path calendar = dir.outputs() / "calendar";
    fs::path contacts = dir.outputs() / "contacts";
    void SetUp() override {
        fs::create_directories(calendar);
        fs::create_directories(contacts);
    }

    std::vector<std::string> environment() const {
        std::vector<std::string> env = datatool::environment(dir);
        env.push_back("TZ=Europe/Helsinki");
        return env;
    }
    ProcessRun sync(const std::optional<Identity>& as = std::nullopt) {
        return runProcess(
            {testpaths::dataTool, "--dir", dir.path().string(), "--date", datatool::Today, "sync",
             "--calendar", calendar.string(), "--contacts", contacts.string()},
            environment(), {}, as);
    }
    ProcessRun syncOk() {
        ProcessRun r = sync();
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return r;
    }
    void putNote(const std::string& name, const std::vector<std::string>& lines) {
        dir.put(name, noteFile(lines));
    }
};

// --- zones ---

TEST_F(VdirSync, ASeriesInAZoneOfMinutelyRulesIsEditedInBoundedTime) {
    const std::string original = fixture("zone-minutely.ics");
    writeFile(calendar / "choir.ics", original);
    syncOk();
    ASSERT_EQ(dir.read("17122026.dat"), noteFile({"14:00 Choir", "Hall"}));
    putNote("17122026.dat", {"15:30 Choir practice", "Hall B"});
    const ProcessRun r = syncOk();  // killed (status -1) when it does not end in time
    EXPECT_NE(r.out.find("organiser -> vdir: added 0, changed 1, deleted 0"), std::string::npos)
        << r.out;
    const std::string item = readFile(calendar / "choir.ics");
    // The series and its zone stay as they were; the occurrence is an override.
    const std::string kept = original.substr(0, original.find("END:VCALENDAR"));
    EXPECT_EQ(item.substr(0, kept.size()), kept) << item;
    EXPECT_NE(item.find("RECURRENCE-ID;TZID=Europe/Helsinki:20261217T140000\r\n"),
              std::string::npos)
        << item;
    EXPECT_NE(item.find("SUMMARY:Choir practice\r\n"), std::string::npos) << item;
    EXPECT_NE(item.find("LOCATION:Hall B\r\n"), std::string::npos) << item;
    EXPECT_NE(item.find("DTSTART;TZID=Europe/Helsinki:20261217T153000\r\n"), std::string::npos);
    // And once more: the next sync, with the override in the item, ends too.
    putNote("24122026.dat", {"14:00 Choir", "Hall C"});
    syncOk();
    EXPECT_NE(readFile(calendar / "choir.ics").find("LOCATION:Hall C\r\n"), std::string::npos);
    const ProcessRun settled = syncOk();
    EXPECT_NE(settled.out.find("organiser -> vdir: added 0, changed 0, deleted 0"),
              std::string::npos)
        << settled.out;
}

// --- write-back by content line ---

TEST_F(VdirSync, AChangedItemKeepsEveryOtherLineByteForByte) {
    const std::string original = fixture("lf-single.ics");
    writeFile(calendar / "dentist.ics", original);
    syncOk();
    const std::vector<std::string> shown = {"10:00 Dentist",
                                            "Bring the insurance card, the old x-rays and",
                                            "the form from the first visit"};
    ASSERT_EQ(dir.read("22122026.dat"), noteFile(shown));
    std::vector<std::string> changed = shown;
    changed[0] = "10:00 Dentist at the new clinic";
    putNote("22122026.dat", changed);
    syncOk();
    std::string expected = stampsOut(original);
    expected = std::regex_replace(expected, std::regex("SUMMARY:Dentist\n"),
                                  "SUMMARY:Dentist at the new clinic\n");
    expected = std::regex_replace(expected, std::regex("SEQUENCE:2\n"), "SEQUENCE:3\n");
    EXPECT_EQ(stampsOut(readFile(calendar / "dentist.ics")), expected);
}

}  // namespace
