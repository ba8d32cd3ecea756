// Hostile calendars through `dayvane-data import ics`, each under a CPU-time
// and (outside the sanitizer build) an address-space limit: a file past the
// reader's limits is refused with 65, an item past them is left out and told
// with its line, and the rest of the file comes in.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/buildpaths.h"
#include "support/casename.h"
#include "support/replay.h"

namespace {

// Builds each hostile calendar as text, writes it to a file and lets the import tool read it in a
// child process started through prlimit. Exit status and standard output must match exactly, while
// standard error need only contain the expected part. Many cases put a plain event "b" behind the
// bad item, and the imported count shows that reading went on. The texts are made by functions, so
// those of many megabytes exist only while their own case runs. The date is fixed because the
// import window hangs on it.
constexpr const char* Today = "2026-12-20";  // the window is 2025 … 2027

std::string calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:hostile\r\n" + body + "END:VCALENDAR\r\n";
}

std::string event(const std::string& uid, const std::string& extra = "") {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTART;VALUE=DATE:20261224\r\nSUMMARY:Eve " + uid +
           "\r\n" + extra + "END:VEVENT\r\n";
}

std::string repeated(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A time zone whose observance repeats every second since 1601.
std::string secondlyZone(const std::string& tzid) {
    // The rule has neither COUNT nor UNTIL. Stepping through its onsets from 1601 to 2026 would
    // take more than ten billion steps, far too many for the CPU limit.
    return "BEGIN:VTIMEZONE\r\nTZID:" + tzid +
           "\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\nTZOFFSETFROM:+0200\r\n"
           "TZOFFSETTO:+0300\r\nRRULE:FREQ=SECONDLY\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
}

// An empty err is found in every string, so such a case asks nothing of standard error.
struct HostileCase {
    const char* name;
    std::function<std::string()> text;
    int status;
    const char* out;  // the report line, or nothing for a refusal
    const char* err;  // a part of what standard error says
};

const HostileCase hostileCases[] = {
    {"ten_megabyte_line",
     [] {
         // 10 << 20 is 10 MiB, over the 8 MiB allowed for a line. Only event a is lost; b is still
         // imported.
         return calendar(event("a", "DESCRIPTION:" + std::string(10 << 20, 'x') + "\r\n") +
                         event("b"));
     },
     0, "imported 1, skipped 1: 1 past a size limit\n",
     ":4: skipped: VEVENT with a line longer than 8 MiB (line 8)"},
    {"deep_folding",
     [] {
         // Each piece is a y, a line break and the space that marks a folded line. Joined again,
         // the million pieces make one line of about 1 MiB, which is within the limit, so both
         // events come in.
         return calendar(event("a", "X-NOTE:" + repeated("y\r\n ", 1 << 20) + "\r\n") + event("b"));
     },
     0, "imported 2, skipped 0\n", ""},
    {"huge_property_count",
     [] { return calendar(event("a", repeated("X-A:1\r\n", 30000)) + event("b")); }, 0,
     "imported 1, skipped 1: 1 past a size limit\n",
     ":4: skipped: VEVENT of more than 20000 properties"},
    {"deep_nesting",
     [] {
         return calendar(
             event("a", repeated("BEGIN:X-A\r\n", 5000) + repeated("END:X-A\r\n", 5000)) +
             event("b"));
     },
     0, "imported 1, skipped 1: 1 past a size limit\n",
     ":4: skipped: VEVENT with components nested more than 8 deep (line 14)"},
    {"nul_in_an_item",
     [] { return calendar(event("a", std::string("DESCRIPTION:a\0b\r\n", 17)) + event("b")); }, 0,
     "imported 2, skipped 0; 1 character without a code became ?\n", ""},
    {"nul_in_the_calendar",
     [] { return calendar(std::string("X-WR-CALNAME:a\0b\r\n", 18) + event("b")); }, 0,
     "imported 1, skipped 0\n", ""},
    {"ten_megabyte_line_in_the_calendar",
     [] { return calendar("X-WR-CALDESC:" + std::string(10 << 20, 'x') + "\r\n" + event("b")); },
     65, "", ":4: not valid iCalendar: a line longer than 8 MiB"},
    {"invalid_utf8", [] { return calendar(event("a", "LOCATION:\xff\xfe\xc3(\r\n") + event("b")); },
     0, "imported 2, skipped 0; 3 characters without a code became ?\n", ""},
    {"minutely_series_from_1970",
     [] {
         // 10080 minutes are 7 * 24 * 60, one week, so this is every Monday. The window has 52 of
         // them in each of its three years: 156, or 155 imported and 1 skipped.
         return calendar(
             "BEGIN:VEVENT\r\nUID:m\r\nDTSTART:19700105T090000Z\r\n"
             "RRULE:FREQ=MINUTELY;INTERVAL=10080\r\nSUMMARY:Monday\r\nEND:VEVENT\r\n");
     },
     0, "imported 155, skipped 1: 1 file name shared with a noted day\n", ""},
    {"secondly_series_from_1601",
     [] {
         return calendar(
             "BEGIN:VEVENT\r\nUID:s\r\nDTSTART:16010101T000000Z\r\n"
             "RRULE:FREQ=SECONDLY\r\nSUMMARY:Tick\r\nEND:VEVENT\r\n");
     },
     0, "imported 25, skipped 1976: 1475 already there, 500 past line 25, 1 too many occurrences\n",
     ":4: only the first 2000 occurrences in the window are taken"},
    {"every_minute_on_certain_days",
     [] {
         // There is no 30 February, so a search minute by minute would never find a match. The
         // rule is refused instead of followed.
         return calendar(
             "BEGIN:VEVENT\r\nUID:s\r\nDTSTART:16010101T000000Z\r\n"
             "RRULE:FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30\r\nSUMMARY:Never\r\n"
             "END:VEVENT\r\n");
     },
     0, "imported 0, skipped 1: 1 rule not followed\n", ":4: skipped: a rule of every second"},
    {"interval_past_sixteen_bits",
     [] {
         // 201600 minutes are twenty weeks. Cut down to sixteen bits the number would turn into
         // 4992, a wrong but believable interval, so the event is refused.
         return calendar(
             "BEGIN:VEVENT\r\nUID:s\r\nDTSTART:19700105T090000Z\r\n"
             "RRULE:FREQ=MINUTELY;INTERVAL=201600\r\nSUMMARY:Twenty weeks\r\n"
             "END:VEVENT\r\n" +
             event("b"));
     },
     0, "imported 1, skipped 1: 1 past a size limit\n",
     ":4: skipped: VEVENT with a rule of an INTERVAL over 32767 (line 7)"},
    {"daily_rule_that_never_matches",
     [] {
         // The same impossible date in a daily rule is followed, not refused: it yields no day,
         // and the event counts as outside the window.
         return calendar(
             "BEGIN:VEVENT\r\nUID:s\r\nDTSTART;VALUE=DATE:16010101\r\n"
             "RRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30\r\nSUMMARY:Never\r\n"
             "END:VEVENT\r\n");
     },
     0, "imported 0, skipped 1: 1 outside the window\n", ""},
    {"secondly_zone_of_a_known_name",
     [] {
         // The system knows this name, so its own zone is used in place of the endless rule, and
         // the event is imported.
         return calendar(secondlyZone("Europe/Helsinki") +
                         "BEGIN:VEVENT\r\nUID:t\r\nDTSTART;TZID=Europe/Helsinki:20261224T100000\r\n"
                         "SUMMARY:Ten\r\nEND:VEVENT\r\n");
     },
     0, "imported 1, skipped 0\n",
     "time zone Europe/Helsinki: the system's zone of that name is used"},
    {"secondly_zone_of_an_unknown_name",
     [] {
         return calendar(
             secondlyZone("Nowhere Standard Time") +
             "BEGIN:VEVENT\r\nUID:t\r\nDTSTART;TZID=Nowhere Standard Time:20261224T100000\r\n"
             "SUMMARY:Ten\r\nEND:VEVENT\r\n");
     },
     0, "imported 1, skipped 0\n", "time zone Nowhere Standard Time: not known here, taken as UTC"},
    {"larger_than_64_megabytes",
     [] {
         // Every event is a little over 1 MiB, so 65 of them pass 64 MiB. The limit is on the
         // whole file, so nothing is imported and the status is 65.
         return calendar(
             repeated(event("a", "DESCRIPTION:" + std::string(1 << 20, 'z') + "\r\n"), 65));
     },
     65, "", ":1: not valid iCalendar: larger than 64 MiB"},
};

class HostileCalendar : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileCalendar, IsReadInBoundedTimeAndMemory) {
    TempDir dir;
    const std::filesystem::path file = dir.outputs() / "hostile.ics";
    {
        // Binary mode writes the line ends and odd bytes unchanged. The block closes the file, so
        // all of it is on disk before the tool starts.
        std::ofstream out(file, std::ios::binary);
        out << GetParam().text();
    }
#if !defined(__SANITIZE_ADDRESS__)
    // 20 seconds of CPU time and 1 GiB of address space. A reader that runs past either cannot end
    // with the expected status and report.
    std::vector<std::string> command = {"/usr/bin/prlimit", "--cpu=20",
                                        "--as=" + std::to_string(1ULL << 30)};
#else
    // The sanitizers reserve more address space, and run some times slower.
    std::vector<std::string> command = {"/usr/bin/prlimit", "--cpu=60"};
#endif
    // The "--" ends prlimit's own options, so that --dir and what follows go to the tool.
    for (const char* arg : {"--", testpaths::dataTool, "--dir"}) command.emplace_back(arg);
    command.insert(command.end(),
                   {dir.path().string(), "--date", Today, "import", "ics", file.string()});
    const ProcessRun run = runProcess(command);
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    EXPECT_EQ(run.out, GetParam().out);
    EXPECT_NE(run.err.find(GetParam().err), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileCalendar, ::testing::ValuesIn(hostileCases), caseName);

}  // namespace
