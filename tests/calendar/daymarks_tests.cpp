// The day marks file box.dat through dayvane-replay: loading with the shift by
// the file's year, the faults of a short file, the frames in the grid, and the
// save at quitting.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "data/daymarks.h"
#include "platform/quiethost.h"
#include "shell/calendar_screen.h"
#include "support/casename.h"
#include "support/replay.h"

namespace {

struct Mark {
    int slot;  // 1 last year, 2 this year, 3 next year
    int month;
    int day;
    int value;
};

// The 2232 bytes of a table holding just these marks.
std::string tableBytes(const std::vector<Mark>& marks) {
    std::string bytes(2232, '\0');
    for (const Mark& m : marks) {
        const size_t word = (m.slot - 1) * 372 + (m.month - 1) * 31 + (m.day - 1);
        bytes[2 * word] = static_cast<char>(m.value & 0xFF);
        bytes[2 * word + 1] = static_cast<char>(m.value >> 8);
    }
    return bytes;
}

// What tests/fixtures/daymarks/three-years.dat holds, and the same moved on by
// one and by two years.
const std::vector<Mark> threeYears = {{1, 1, 10, 1},  {2, 3, 5, 1},  {2, 12, 3, 2},
                                      {2, 12, 24, 1}, {3, 1, 10, 1}, {3, 6, 30, 1}};
const std::vector<Mark> oneYearOn = {
    {1, 3, 5, 1}, {1, 12, 3, 2}, {1, 12, 24, 1}, {2, 1, 10, 1}, {2, 6, 30, 1}};
const std::vector<Mark> twoYearsOn = {{1, 1, 10, 1}, {1, 6, 30, 1}};

struct LoadCase {
    const char* name;
    const char* fixture;  // nullptr: no box.dat
    int fileYear;         // the file's last-write year
    std::vector<Mark> saved;
};

const LoadCase loadCases[] = {
    {"no file gives an empty table", nullptr, 0, {}},
    {"a file of this year is taken as it is", "three-years.dat", 2026, threeYears},
    {"a longer file gives its first 2232 bytes", "long.dat", 2026, threeYears},
    {"a file of last year moves on one year", "three-years.dat", 2025, oneYearOn},
    {"a file of two years ago keeps next year's marks", "three-years.dat", 2024, twoYearsOn},
    {"a file of three years ago keeps nothing", "three-years.dat", 2023, {}},
    {"a file of six years ago keeps nothing", "three-years.dat", 2020, {}},
    {"a file of next year is taken as it is", "three-years.dat", 2027, threeYears},
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class DayMarksLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(DayMarksLoad, IsShiftedToTodaysYearAndSavedAs2232Bytes) {
    const LoadCase& c = GetParam();
    TempDir dir;
    if (c.fixture != nullptr) {
        dir.putFixture("box.dat", std::string("daymarks/") + c.fixture);
        dir.setYear("box.dat", c.fileYear);
    }
    const ReplayResult run = runReplay(dir, {.keys = "{Esc}", .date = "2026-12-20"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::optional<std::string> saved = dir.read("box.dat");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, tableBytes(c.saved));
}

INSTANTIATE_TEST_SUITE_P(Cases, DayMarksLoad, ::testing::ValuesIn(loadCases), caseName);

TEST(DayMarksLoad, AShortOrEmptyFileStopsWithError100BeforeTheCalendar) {
    for (const char* fixture : {"short.dat", "empty.dat"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        dir.putFixture("box.dat", std::string("daymarks/") + fixture);
        const std::optional<std::string> before = dir.read("box.dat");
        const ReplayResult run = runReplay(dir, {.keys = "{Esc}"});
        EXPECT_EQ(run.status, 100);
        EXPECT_TRUE(run.traceHas("runtime-error 100"));
        EXPECT_TRUE(run.texts().empty()) << "the calendar screen was drawn";
        EXPECT_EQ(dir.read("box.dat"), before);
    }
}

// The error box of a damaged box.dat names the repair; other errors and other
// files get none.
TEST(DayMarksLoad, TheRepairOfADamagedFileIsNamedForItsErrorAlone) {
    EXPECT_NE(marksRepairAdvice(100, "box.dat").find("dayvane-data marks rebuild"),
              std::string_view::npos);
    EXPECT_NE(marksRepairAdvice(100, "box.dat").find("box.dat.damaged"), std::string_view::npos);
    EXPECT_EQ(marksRepairAdvice(5, "box.dat"), "");
    EXPECT_EQ(marksRepairAdvice(101, "box.dat"), "");
    EXPECT_EQ(marksRepairAdvice(100, "puhnum.dat"), "");
}

// A box.dat that is there but cannot be opened for reading and writing stops
// the program at start-up with error 5, before the calendar is built: an empty
// table in its place would be saved over the marks at quitting.
TEST(DayMarksLoad, AReadOnlyFileStopsTheStartWithError5AndStaysAsItWas) {
    TempDir dir;
    dir.putFixture("box.dat", "daymarks/three-years.dat");
    dir.setYear("box.dat", 2026);
    std::filesystem::permissions(dir.path() / "box.dat", std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::group_read);
    const std::optional<std::string> before = dir.read("box.dat");
    const ReplayResult run = runReplay(dir, {.keys = "{shot grid}{Esc}"});
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.err, "Runtime error 5: File access denied (box.dat)\n");
    EXPECT_FALSE(run.traceHas("shot grid"));
    EXPECT_EQ(dir.read("box.dat"), before);
}

TEST(DayMarksSave, ANewNoteOf5MarchIsWord438) {
    TempDir dir;
    const ReplayResult run = runReplay(dir, {.keys = "n{F2}{Esc}", .date = "2026-03-05"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("box.dat"), tableBytes({{2, 3, 5, 1}}));
}

// Started on the last minute of 2026 and quit in 2027: the file will carry the
// date of 2027, so the table is stored as 2027 sees it.
TEST(DayMarksSave, ARunIntoTheNextYearStoresTheTableOfThatYear) {
    TempDir dir;
    dir.putFixture("box.dat", "daymarks/three-years.dat");
    dir.setYear("box.dat", 2026);
    const ReplayResult run =
        runReplay(dir, {.keys = "{wait 120}{Esc}", .date = "2026-12-31", .time = "23:59"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("box.dat"), tableBytes(oneYearOn));
}

// The file's year gives the table its meaning, so the saved file must carry the
// date the program ran on (here a virtual one far from the real clock's), or the
// next start would shift the marks away.
TEST(DayMarksSave, TheFileIsDatedByTheProgramsClockAndTheMarkSurvivesTheNextRun) {
    TempDir dir;
    const ReplayResult first = runReplay(dir, {.keys = "n{F2}{Esc}", .date = "2090-03-05"});
    ASSERT_EQ(first.status, 0) << first.err;
    struct stat st = {};
    ASSERT_EQ(stat((dir.path() / "box.dat").c_str(), &st), 0);
    std::tm local = {};
    ASSERT_NE(localtime_r(&st.st_mtime, &local), nullptr);
    EXPECT_EQ(local.tm_year + 1900, 2090);

    // 1 March 2090 is a Wednesday.
    const ReplayResult next = runReplay(dir, {.keys = "{shot grid}{Esc}", .date = "2090-03-06"});
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(framed(next.shot("grid", 0), cellOf(3, 5)));
    EXPECT_EQ(dir.read("box.dat"), tableBytes({{2, 3, 5, 1}}));
}

// The clock set back into the year before while the program ran: the save
// stores the table as that year sees it, so that the file's date and its slots
// agree; next year's marks have no slot then and are dropped. (The replay
// host's clock only goes forward, so this runs in-process.)
TEST(DayMarksSave, ARunQuitInAnEarlierYearStoresTheTableOfThatYear) {
    TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    QuietHost quiet;
    quiet.clock = {2026, 12, 31, 4, 23, 59, 0};
    setHost(&quiet);
    const CalendarState savedCalendar = calendar;
    const DayMarks savedMarks = dayMarks;

    calendar.todayYear = 2027;  // the run started in 2027
    dayMarks = DayMarks{};
    for (const Mark& m : oneYearOn) dayMarks.mark[m.slot - 1][m.month - 1][m.day - 1] = m.value;
    dayMarks.mark[2][0][1] = 1;  // 2 January 2028
    saveDayMarks();

    calendar = savedCalendar;
    dayMarks = savedMarks;
    setHost(nullptr);
    std::filesystem::current_path(previous);
    std::vector<Mark> expected;
    expected.reserve(oneYearOn.size());
    for (const Mark& m : oneYearOn) expected.push_back({m.slot + 1, m.month, m.day, m.value});
    EXPECT_EQ(dir.read("box.dat"), tableBytes(expected));
}

struct FrameCase {
    std::string keys;
    int firstColumn;
    int days;
    std::set<int> framed;
};

// Today is 20 December 2026; the fixture's marks are in 2025, 2026 and 2027.
TEST(DayMarksFrames, MarkedDaysWithinAYearOfTodayAreFramedAndNoOthers) {
    const auto times = [](const char* key, int n) {
        std::string keys;
        for (int i = 0; i < n; ++i) keys += key;
        return keys;
    };
    const FrameCase cases[] = {
        {"", 2, 31, {3, 24}},                // December 2026, a mark of 2 included
        {"{PgDn}", 5, 31, {10}},             // January 2027
        {times("{PgDn}", 6), 2, 30, {30}},   // June 2027
        {times("{PgDn}", 13), 6, 31, {}},    // January 2028: no slot
        {times("{PgUp}", 23), 3, 31, {10}},  // January 2025
        {times("{PgUp}", 12), 1, 31, {}},    // December 2025
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.keys);
        TempDir dir;
        dir.putFixture("box.dat", "daymarks/three-years.dat");
        dir.setYear("box.dat", 2026);
        const ReplayResult run = runReplay(dir, {.keys = c.keys + "{shot grid}{Esc}"});
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(static_cast<int>(lastDrawnMonth(run).days.size()), c.days);
        const Image page = run.shot("grid", 0);
        for (int day = 1; day <= c.days; ++day)
            EXPECT_EQ(framed(page, cellOf(c.firstColumn, day)), c.framed.count(day) == 1)
                << "day " << day;
    }
}

}  // namespace
