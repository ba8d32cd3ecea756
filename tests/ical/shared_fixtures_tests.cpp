// The calendars of tests/fixtures/ics through `dayvane-data import ics`, each
// with the notes it must give (NAME.notes: the report line, then each noted
// day and its lines). The browser tests run the same table through the web
// page (tests/web/exchange.test.js), so the two readers cannot drift apart.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ical/icalendar.h"
#include "support/buildpaths.h"
#include "support/replay.h"

namespace {

namespace fs = std::filesystem;

const fs::path Fixtures = fs::path(testpaths::fixtures) / "ics";

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The notes an export holds: each day, then its lines indented by two spaces:
// the day's items in the order of their note lines, an appointment's with its
// time (on the clock of its zone, the system's) in front.
std::string notesOf(const std::string& exported) {
    const ical::ParseResult read = ical::parse(exported, {1900, 1, 1}, {2100, 12, 31});
    EXPECT_TRUE(read.ok()) << read.error;
    std::vector<CalendarItem> items = read.items;
    std::stable_sort(items.begin(), items.end(), [](const CalendarItem& a, const CalendarItem& b) {
        return a.start->day != b.start->day ? a.start->day < b.start->day
                                            : a.noteLine.value_or(0) < b.noteLine.value_or(0);
    });
    std::string out;
    std::optional<CivilDay> shown;
    for (const CalendarItem& item : items) {
        char text[16];
        if (shown != item.start->day) {
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", item.start->day.year,
                          item.start->day.month, item.start->day.day);
            out += std::string(text) + "\n";
            shown = item.start->day;
        }
        out += "  ";
        if (item.start->seconds) {
            std::snprintf(text, sizeof text, "%02d:%02d ", *item.start->seconds / 3600,
                          *item.start->seconds / 60 % 60);
            out += text;
        }
        out += item.summary + "\n";
        if (item.description.empty()) continue;
        std::istringstream lines(item.description);
        for (std::string line; std::getline(lines, line);) out += "  " + line + "\n";
    }
    return out;
}

std::vector<std::string> fixtureNames() {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(Fixtures))
        if (e.path().extension() == ".ics") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SharedCalendarFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(SharedCalendarFixture, GivesItsNotes) {
    TempDir dir;
    auto run = [&](std::vector<std::string> args) {
        std::vector<std::string> command = {testpaths::dataTool, "--dir", dir.path().string(),
                                            "--date", "2026-12-20"};
        command.insert(command.end(), args.begin(), args.end());
        return runProcess(command, {"TZ=Europe/Helsinki"});
    };
    const ProcessRun imported = run({"import", "ics", (Fixtures / (GetParam() + ".ics")).string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    const ProcessRun exported = run({"export", "ics"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(imported.out + notesOf(exported.out), readText(Fixtures / (GetParam() + ".notes")));
}

INSTANTIATE_TEST_SUITE_P(Files, SharedCalendarFixture, ::testing::ValuesIn(fixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
