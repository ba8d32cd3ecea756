// The reader takes a calendar one event at a time: libical parses each event
// once, that parse tells whether its lines can be read, and the event is
// placed in the window and freed. What it gives must be what reading the
// whole file gives: the same entries in the same order, skips and notices.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ical/icalendar.h"
#include "support/buildpaths.h"
#include "support/casename.h"

namespace {

namespace fs = std::filesystem;

// Every event in the cases below lies in March 2026, well inside this window, so an entry that is
// missing was left out by the reader and not cut off at an edge.
const CivilDay First{2025, 1, 1};
const CivilDay Last{2027, 12, 31};

std::string calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:test\r\n" + body + "END:VCALENDAR\r\n";
}

std::string event(const std::string& uid, const std::string& lines) {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\n" + lines +
           "SUMMARY:Event " + uid + "\r\nEND:VEVENT\r\n";
}

// Nine lines long. This and InvalidZone must stay above Cases, which copies them while the file's
// globals are initialized in the order they are written.
const std::string ValidZone =
    "BEGIN:VTIMEZONE\r\nTZID:Z\r\nBEGIN:STANDARD\r\nDTSTART:19701025T040000\r\n"
    "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0200\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
    "END:STANDARD\r\nEND:VTIMEZONE\r\n";
const std::string InvalidZone =
    "BEGIN:VTIMEZONE\r\nTZID:Z\r\nBEGIN:STANDARD\r\nDTSTART:bogus\r\nTZOFFSETFROM:+0300\r\n"
    "TZOFFSETTO:+0200\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

struct Case {
    const char* name;
    std::string text;
    std::vector<ReadNotice> notices;  // what ical::read tells
    int events = 0;                   // day entries
};

// googletest prints a parameter with this operator when a test fails; without it the message would
// show the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// The counts are of entries left after skips. In the last case the series gives 1, 8, 15, 22 and
// 29 March; EXDATE takes the 15th and 22nd and the override replaces the 8th, so two remain. With
// the override itself and the two all-day events that makes five, while the rule of every second
// gives none.
const std::vector<Case> Cases = {
    {"line_not_read_before_a_limit",
     calendar(event("a",
                    "DTSTART:20260301T100000Z\r\nDTSTART:garbage\r\n"
                    "RRULE:FREQ=DAILY;INTERVAL=99999\r\n") +
              event("b", "DTSTART;VALUE=DATE:20260302\r\n")),
     {{4, "skipped: VEVENT not valid: line 8 cannot be read: DTSTART:garbage"}},
     1},
    {"zone_not_valid_after_its_events",
     calendar(event("a", "DTSTART;TZID=Z:20260301T100000\r\n") + InvalidZone +
              event("b", "DTSTART;TZID=Z:20260302T100000\r\nDESCRIPTION:\r\n")),
     {{4, "skipped: VEVENT not valid: its time zone Z cannot be read (line 13)"},
      {10, "skipped: VTIMEZONE not valid: line 13 cannot be read: DTSTART:bogus"},
      {18, "skipped: VEVENT not valid: its time zone Z cannot be read (line 13)"}},
     0},
    {"a_valid_zone_of_another_calendar_wins",
     calendar(ValidZone + event("a", "DTSTART;TZID=Z:20260301T100000\r\n")) +
         calendar(InvalidZone + event("b",
                                      "DTSTART;TZID=Z:20260302T100000\r\n"
                                      "CATEGORIES:x,y,z\r\nEXDATE:20260303T100000,"
                                      "20260304T100000\r\n")),
     {{23, "skipped: VTIMEZONE not valid: line 26 cannot be read: DTSTART:bogus"}},
     2},
    {"lines_libical_alone_cannot_read",
     calendar(event("c", "DTSTART;VALUE=DATE:20260302\r\nX-LIC-ERROR:oops\r\n") +
              event("d", "DTSTART;VALUE=DATE:20260303\r\nBEGIN;X=1:VALARM\r\n") +
              event("f",
                    "DTSTART;VALUE=DATE:20260305\r\nbegin:valarm\r\nACTION:DISPLAY\r\n"
                    "TRIGGER:-PT5M\r\nend:valarm\r\n") +
              event("g", "DTSTART;VALUE=DATE:20260306\r\nNOTAPROP:x\r\n") +
              event("h",
                    "DTSTART;VALUE=DATE:20260307\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                    "TRIGGER:soon\r\nEND:VALARM\r\n")),
     {{4, "skipped: VEVENT not valid: line 8 cannot be read: X-LIC-ERROR:oops"},
      {11, "skipped: VEVENT not valid: line 15 cannot be read: BEGIN;X=1:VALARM"},
      {28, "skipped: VEVENT not valid: line 32 cannot be read: NOTAPROP:x"},
      {35, "skipped: VEVENT not valid: line 41 cannot be read: TRIGGER:soon"}},
     1},
    {"an_override_before_its_series_and_events_between",
     calendar(event("s", "RECURRENCE-ID:20260308T100000Z\r\nDTSTART:20260308T120000Z\r\n") +
              event("one", "DTSTART;VALUE=DATE:20260302\r\n") +
              event("s",
                    "DTSTART:20260301T100000Z\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\n"
                    "EXDATE:20260315T100000Z,20260322T100000Z\r\n") +
              event("two", "DTSTART;VALUE=DATE:20260303\r\n") +
              event("t", "DTSTART:20260301T100000Z\r\nRRULE:FREQ=SECONDLY;BYDAY=MO\r\n")),
     {{31,
       "skipped: a rule of every second or minute (or a counted one of every hour) on "
       "certain days"}},
     5},
};

class EventByEvent : public ::testing::TestWithParam<Case> {};

// One line of text for each entry, so that a mismatch shows readable lines and the order counts
// too. An all-day entry shows -1, which no start can be mistaken for, as midnight is 0. A field
// takes part in the comparison by being written here.
std::string shown(const std::vector<CalendarEvent>& events) {
    std::ostringstream out;
    for (const CalendarEvent& e : events)
        out << e.day.year << '-' << e.day.month << '-' << e.day.day << ' '
            << e.startMinute.value_or(-1) << ' ' << e.uid << ' ' << e.summary << '|' << e.location
            << '|' << e.description << '|' << e.stamp << '\n';
    return out.str();
}

// Runs both readers over one text and window and compares all they tell, errors included, so it
// also serves for a text that is refused.
void expectSameAsWholeRead(const std::string& text) {
    const ical::ReadResult whole = ical::read(text, First, Last);
    const ical::ReadResult apart = ical::readEntries(text, First, Last);
    EXPECT_EQ(apart.errorLine, whole.errorLine);
    EXPECT_EQ(apart.error, whole.error);
    EXPECT_EQ(shown(apart.events), shown(whole.events));
    EXPECT_EQ(apart.skipped, whole.skipped);
    EXPECT_EQ(apart.notices, whole.notices);
    EXPECT_EQ(apart.notValid, whole.notValid);
    // The one intended difference: readEntries hands back the entries without the parsed items
    // behind them.
    EXPECT_TRUE(apart.items.empty());
}

// The whole read is first held to the table and then used as the measure for the other reader, so
// a mistake that both readers shared would still show.
TEST_P(EventByEvent, TellsWhatTheWholeFileTellsAndGivesTheSameEntries) {
    const ical::ReadResult read = ical::read(GetParam().text, First, Last);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.notices, GetParam().notices);
    EXPECT_EQ(static_cast<int>(read.events.size()), GetParam().events);
    expectSameAsWholeRead(GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, EventByEvent, ::testing::ValuesIn(Cases), CaseName());

TEST(EventByEvent, EveryFixtureCalendarGivesWhatTheWholeReadGives) {
    const fs::path fixtures = fs::path(testpaths::fixtures) / "ics";
    int read = 0;
    for (const fs::directory_entry& file : fs::directory_iterator(fixtures)) {
        if (file.path().extension() != ".ics") continue;
        SCOPED_TRACE(file.path().filename().string());
        // Binary mode keeps the line ends as they are in the file; text mode could change CRLF on
        // some platforms.
        std::ifstream in(file.path(), std::ios::binary);
        expectSameAsWholeRead(
            {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
        // Counted so that a folder without a single .ics file fails the test instead of passing
        // with nothing compared.
        ++read;
    }
    EXPECT_GT(read, 0);
}

}  // namespace
