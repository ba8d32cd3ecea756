// The iCalendar codec: events out of a text (recurrence expanded, local time),
// faults with their lines, and the text of all-day events.

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "exchange/icsoutline.h"
#include "exchange/noteappointments.h"
#include "exchange/noteexchange.h"
#include "ical/icalendar.h"
#include "support/casename.h"
#include "support/localzone.h"

namespace {

// Three whole years, with the first day included: a daily series that began in 1990 has its first
// entry on 2025-01-01.
const CivilDay First{2025, 1, 1};
const CivilDay Last{2027, 12, 31};

std::string calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:test\r\n" + body + "END:VCALENDAR\r\n";
}

// The expected day and minute rest on the zone set here: 22:30 UTC plus two hours is 00:30, so the
// start is minute 30 and the day moves from the 21st to the 22nd.
TEST(ICalendarRead, TimedEventsAreInLocalTimeAllDayOnesHaveNoTime) {
    LocalZone zone("Europe/Helsinki");
    const ical::ReadResult read =
        ical::read(calendar("BEGIN:VEVENT\r\nUID:u1\r\nDTSTART:20261221T223000Z\r\n"
                            "SUMMARY:Late call\r\nLOCATION:Online\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nUID:u2\r\nDTSTART;VALUE=DATE:20261224\r\n"
                            "SUMMARY:Eve\r\nDESCRIPTION:a\\nb\r\nEND:VEVENT\r\n"),
                   First, Last);
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_EQ(read.events.size(), 2u);
    // 22:30 UTC is half past midnight in Helsinki, the next day.
    EXPECT_EQ(read.events[0].day, (CivilDay{2026, 12, 22}));
    EXPECT_EQ(read.events[0].startMinute, 30);
    EXPECT_EQ(read.events[0].location, "Online");
    EXPECT_EQ(read.events[1].day, (CivilDay{2026, 12, 24}));
    // No start at all, and not 0, which would mean midnight.
    EXPECT_FALSE(read.events[1].startMinute);
    // The file holds a backslash and an n, iCalendar's escape for a line break; the reader gives
    // the break itself.
    EXPECT_EQ(read.events[1].description, "a\nb");
}

// A zone of one offset all year round, named tzid.
std::string fixedZone(const std::string& tzid, const std::string& offset) {
    // Both offsets are the same, so the zone has no change of clock and a local time is one fixed
    // distance from UTC on any day after 1970 began.
    return "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n" +
           "TZOFFSETFROM:" + offset + "\r\nTZOFFSETTO:" + offset +
           "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
}

// Items are read one by one, each with its own VTIMEZONE; zones of the same
// text are worked out once for all of them, so this checks that an item's
// time follows its own zone's rules, read after others of the same name.
TEST(ICalendarRead, EachItemsTimesFollowItsOwnZoneWhateverWasReadBefore) {
    // Three names repeat with other offsets on purpose. If worked-out zones were kept by name
    // alone, the second Custom would get the +0500 of the first and be four hours off: noon at
    // +0500 is 07:00 UTC, at +0100 it is 11:00 UTC.
    const struct {
        const char* tzid;
        const char* offset;
        int64_t instant;  // of 2026-07-01 12:00 in that zone
    } cases[] = {
        {"Custom", "+0500", 1782889200}, {"Custom", "+0100", 1782903600},
        {"Custom", "+0500", 1782889200}, {"Other", "+0500", 1782889200},
        {"Custom", "-0300", 1782918000},
    };
    for (const auto& c : cases) {
        // The start, the end and the excluded date all name the zone, so each of the three has to
        // be resolved through it.
        const std::string event = "BEGIN:VEVENT\r\nUID:u\r\nDTSTART;TZID=" + std::string(c.tzid) +
                                  ":20260701T120000\r\nDTEND;TZID=" + c.tzid +
                                  ":20260701T130000\r\nRRULE:FREQ=DAILY;COUNT=2\r\n"
                                  "EXDATE;TZID=" +
                                  c.tzid +
                                  ":20260702T120000\r\n"
                                  "SUMMARY:s\r\nEND:VEVENT\r\n";
        // No local zone is set here, because the checks compare instants, which do not depend on
        // the reader's clock.
        const ical::ParseResult parsed =
            ical::parse(calendar(fixedZone(c.tzid, c.offset) + event), First, Last);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        ASSERT_EQ(parsed.items.size(), 1u);
        const CalendarItem& item = parsed.items[0];
        SCOPED_TRACE(std::string(c.tzid) + " " + c.offset);
        EXPECT_EQ(item.start->instant, c.instant);
        EXPECT_EQ(item.end->instant, c.instant + 3600);
        // Both occurrences are still there although EXDATE names the second. At this stage the
        // excluded date is only listed under exceptions; ical::read is what leaves such
        // occurrences out of the entries.
        ASSERT_EQ(item.occurrenceStarts.size(), 2u);
        // Exactly one day later, which holds because the zone keeps one offset all year.
        EXPECT_EQ(item.occurrenceStarts[1].instant, c.instant + 86400);
        ASSERT_EQ(item.exceptions.size(), 1u);
        EXPECT_EQ(item.exceptions[0].instant, c.instant + 86400);
    }
}

// COUNT=5 gives 30 December and 6, 13, 20 and 27 January. The first lies before the window but
// still uses up one of the five, the 6th is excluded and the 13th is replaced by the override, so
// the 20th and 27th remain.
TEST(ICalendarRead, RecurringEventsGiveTheirOccurrencesInTheWindowLessExdatesAndOverrides) {
    LocalZone zone("UTC");
    const ical::ReadResult read = ical::read(
        calendar(
            "BEGIN:VEVENT\r\nUID:r\r\nDTSTART;VALUE=DATE:20241230\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\n"
            "EXDATE;VALUE=DATE:20250106\r\nSUMMARY:Weekly\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:r\r\nRECURRENCE-ID;VALUE=DATE:20250113\r\n"
            "DTSTART;VALUE=DATE:20250114\r\nSUMMARY:Moved\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:y\r\nDTSTART;VALUE=DATE:19500301\r\nRRULE:FREQ=YEARLY\r\n"
            "SUMMARY:Birthday\r\nEND:VEVENT\r\n"),
        First, Last);
    ASSERT_TRUE(read.ok()) << read.error;
    // A list and not a set, since the order is checked too: entries follow the events' order in
    // the file, so Moved on 14 January comes after the series' entry of the 27th.
    std::vector<std::pair<std::string, CivilDay>> got;
    for (const CalendarEvent& e : read.events) got.emplace_back(e.summary, e.day);
    const std::vector<std::pair<std::string, CivilDay>> want = {
        {"Weekly", {2025, 1, 20}},  {"Weekly", {2025, 1, 27}},  {"Moved", {2025, 1, 14}},
        {"Birthday", {2025, 3, 1}}, {"Birthday", {2026, 3, 1}}, {"Birthday", {2027, 3, 1}},
    };
    EXPECT_EQ(got, want);
}

// Fields left blank are written with an empty value by many calendars (and by
// the export, for an event that had no title): valid text, read as empty.
TEST(ICalendarRead, PropertiesWithAnEmptyValueAreReadAsEmpty) {
    const ical::ReadResult read =
        ical::read(calendar("BEGIN:VEVENT\r\nUID:u1\r\nDTSTAMP:20260101T000000Z\r\n"
                            "DTSTART;VALUE=DATE:20261221\r\nSUMMARY:Lunch\r\nDESCRIPTION:\r\n"
                            "LOCATION:\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:u2\r\n"
                            "DTSTART;VALUE=DATE:20261222\r\nSUMMARY:\r\nEND:VEVENT\r\n"),
                   First, Last);
    ASSERT_TRUE(read.ok()) << read.error;
    // Two events show that an empty value cost neither its own event nor the one after it.
    ASSERT_EQ(read.events.size(), 2u);
    EXPECT_EQ(read.events[0].summary, "Lunch");
    EXPECT_EQ(read.events[0].description, "");
    EXPECT_EQ(read.events[0].location, "");
    EXPECT_EQ(read.events[1].summary, "");
    // What is written of them reads back the same.
    const ical::ReadResult again = ical::read(ical::write(read.events), First, Last);
    ASSERT_TRUE(again.ok()) << again.error;
    ASSERT_EQ(again.events.size(), 2u);
    EXPECT_EQ(again.events[1].day, (CivilDay{2026, 12, 22}));
}

// A start that is written but names no real moment is counted as no start, together with a missing
// one, and not as a line that cannot be read. Hence three under that reason: the absent start,
// hour 61 and 31 June.
TEST(ICalendarRead, EventsWithoutAStartOrCancelledAreCounted) {
    const ical::ReadResult read = ical::read(
        calendar("BEGIN:VEVENT\r\nUID:a\r\nSUMMARY:No start\r\nEND:VEVENT\r\n"
                 // Starts that name no moment (hour 61, 31 June) are none:
                 // found by the fuzz target, which wrote them back as they came.
                 "BEGIN:VEVENT\r\nUID:c\r\nDTSTART:20261203T610000\r\nSUMMARY:Ten\r\n"
                 "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:d\r\nDTSTART;VALUE=DATE:20260631\r\n"
                 "SUMMARY:June\r\nEND:VEVENT\r\n"
                 "BEGIN:VEVENT\r\nUID:b\r\nDTSTART;VALUE=DATE:20260101\r\nSTATUS:CANCELLED\r\n"
                 "SUMMARY:Off\r\nEND:VEVENT\r\n"),
        First, Last);
    // Skipped events are no fault of the text: a calendar of which nothing is left still reads as
    // ok.
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read.events.empty());
    // at() throws when the reason was never counted, so a renamed reason fails the test here and
    // is not taken for a zero.
    EXPECT_EQ(read.skipped.at("no start"), 3);
    EXPECT_EQ(read.skipped.at("cancelled"), 1);
}

// The days and local start minutes of each occurrence's entries.
std::vector<std::pair<CivilDay, int>> entriesOf(const ical::ReadResult& read) {
    // An all-day entry gets -1, so that it differs from one that starts at midnight, minute 0.
    std::vector<std::pair<CivilDay, int>> out;
    for (const CalendarEvent& e : read.events) out.emplace_back(e.day, e.startMinute.value_or(-1));
    return out;
}

// DTEND is the first moment after the event. The trip that ends on the 25th therefore has its last
// entry on the 24th, and the event that ends at midnight of the 30th has none on the 31st. The
// night train ends at 10:00 on the 29th, so that day has an entry.
TEST(ICalendarWindow, AnEventOverSeveralDaysLandsOnEachWithItsTimeOnTheFirst) {
    LocalZone zone("Europe/Helsinki");
    const ical::ReadResult read = ical::read(
        calendar("BEGIN:VEVENT\r\nUID:trip\r\nDTSTART;VALUE=DATE:20261222\r\n"
                 "DTEND;VALUE=DATE:20261225\r\nSUMMARY:Trip\r\nEND:VEVENT\r\n"
                 "BEGIN:VEVENT\r\nUID:night\r\nDTSTART:20261227T180000Z\r\n"
                 "DTEND:20261229T080000Z\r\nSUMMARY:Night train\r\nEND:VEVENT\r\n"
                 "BEGIN:VEVENT\r\nUID:late\r\nDTSTART;TZID=Europe/Helsinki:20261230T220000\r\n"
                 "DURATION:PT2H\r\nSUMMARY:Ends at midnight\r\nEND:VEVENT\r\n"),
        First, Last);
    ASSERT_TRUE(read.ok()) << read.error;
    const std::vector<std::pair<CivilDay, int>> want = {
        {{2026, 12, 22}, -1},      {{2026, 12, 23}, -1}, {{2026, 12, 24}, -1},
        {{2026, 12, 27}, 20 * 60}, {{2026, 12, 28}, -1}, {{2026, 12, 29}, -1},
        {{2026, 12, 30}, 22 * 60}};
    EXPECT_EQ(entriesOf(read), want);
    // Three occurrences stand behind the seven entries: an occurrence is counted once, however
    // many days it covers.
    ASSERT_EQ(read.selection.occurrences.size(), 3u);
    const Occurrence& night = read.selection.occurrences[1];
    // The start keeps the zone and clock time it was written with, 18:00 UTC, while localEnd is
    // already converted: 08:00 UTC is 10:00 in Helsinki.
    EXPECT_EQ(night.start.zone, "UTC");
    EXPECT_EQ(night.start.seconds, 18 * 3600);
    EXPECT_EQ(night.localEnd, (LocalTime{{2026, 12, 29}, 10 * 60}));
    // Only an occurrence of a series has a recurrence id; this event does not repeat.
    EXPECT_FALSE(night.recurrenceId);
    EXPECT_EQ(read.selection.occurrences[2].start.zone, "Europe/Helsinki");
}

// The four rules start decades or centuries before the window. Counting every second from 1601
// would take more than ten billion steps before the first occurrence of interest, so the test
// could not finish in reasonable time if the reader walked there one by one.
TEST(ICalendarWindow, ASeriesStartedLongAgoIsExpandedFromTheWindowInBoundedTime) {
    LocalZone zone("UTC");
    const ical::ReadResult read =
        ical::read(calendar("BEGIN:VEVENT\r\nUID:weekly-in-minutes\r\nDTSTART:19700105T090000Z\r\n"
                            "RRULE:FREQ=MINUTELY;INTERVAL=10080\r\nSUMMARY:Monday\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nUID:counted\r\nDTSTART;VALUE=DATE:19900101\r\n"
                            "RRULE:FREQ=DAILY;COUNT=13150\r\nSUMMARY:Daily\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nUID:ended\r\nDTSTART;VALUE=DATE:19900101\r\n"
                            "RRULE:FREQ=DAILY;COUNT=100\r\nSUMMARY:Over\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nUID:every-second\r\nDTSTART:16010101T000000Z\r\n"
                            "RRULE:FREQ=SECONDLY\r\nSUMMARY:Tick\r\nEND:VEVENT\r\n"),
                   First, Last);
    ASSERT_TRUE(read.ok()) << read.error;
    // Grouped by uid so that each series can be checked alone, whatever the others give.
    std::map<std::string, std::vector<CivilDay>> days;
    for (const CalendarEvent& e : read.events) days[e.uid].push_back(e.day);
    // Every Monday of the three years, 9:00.
    ASSERT_EQ(days["weekly-in-minutes"].size(), 156u);
    EXPECT_EQ(days["weekly-in-minutes"].front(), (CivilDay{2025, 1, 6}));
    // 13150 days from 1990 reach 2026-01-01.
    ASSERT_FALSE(days["counted"].empty());
    EXPECT_EQ(days["counted"].front(), (CivilDay{2025, 1, 1}));
    // The count has to be kept across the years before the window: the last of 13150 days is 13149
    // days after 1990-01-01, which is 36 years of 365 days and nine leap days.
    EXPECT_EQ(days["counted"].back(), (CivilDay{2026, 1, 1}));
    EXPECT_TRUE(days["ended"].empty());
    // A hundred days from January 1990 end in April of that year, so this series has nothing to
    // show and is counted here.
    EXPECT_EQ(read.skipped.at("outside the window"), 1);
    // Every second: the window's first 2000 occurrences, and the item's line told.
    EXPECT_EQ(days["every-second"].size(), static_cast<size_t>(MaxWindowOccurrences));
    EXPECT_EQ(read.skipped.at("too many occurrences"), 1);
    ASSERT_FALSE(read.notices.empty());
    EXPECT_EQ(read.notices.back().line, 22);
}

// The series gives 1, 8 and 15 December at 10:00. The override takes the place of the 8th and
// starts at 12:00, minute 720. It is listed after the series' own occurrences, in the order of the
// items and not of the dates.
TEST(ICalendarWindow, EachOccurrenceOfASeriesCarriesItsRecurrenceIdAndAnOverrideReplacesOne) {
    LocalZone zone("UTC");
    const ical::ReadResult read =
        ical::read(calendar("BEGIN:VEVENT\r\nUID:s\r\nDTSTART:20261201T100000Z\r\n"
                            "RRULE:FREQ=WEEKLY;COUNT=3\r\nSUMMARY:Choir\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nUID:s\r\nRECURRENCE-ID:20261208T100000Z\r\n"
                            "DTSTART:20261208T120000Z\r\nSUMMARY:Choir later\r\nEND:VEVENT\r\n"),
                   First, Last);
    ASSERT_TRUE(read.ok()) << read.error;
    std::vector<std::tuple<std::string, CivilDay, int>> got;
    for (const Occurrence& o : read.selection.occurrences) {
        // Checked before it is used below: occurrences of the series and the override alike must
        // name the slot they stand for.
        ASSERT_TRUE(o.recurrenceId);
        // item is an index into read.items, so an occurrence has its title only together with the
        // result it came from.
        got.emplace_back(read.items[o.item].summary, o.recurrenceId->day, *o.localStart.minute);
    }
    const std::vector<std::tuple<std::string, CivilDay, int>> want = {
        {"Choir", {2026, 12, 1}, 600},
        {"Choir", {2026, 12, 15}, 600},
        {"Choir later", {2026, 12, 8}, 720}};
    EXPECT_EQ(got, want);
}

struct FaultCase {
    const char* name;
    const char* text;
    int line;
};

// Texts that are not iCalendar: refused whole, at the line of the fault.
const FaultCase faultCases[] = {
    {"not_a_calendar", "hello\r\n", 1},
    {"empty", "", 1},
    {"unbalanced_end", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VTODO\r\nEND:VCALENDAR\r\n", 3},
    {"never_ended", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:x\r\n", 3},
    {"no_property_in_the_calendar",
     "BEGIN:VCALENDAR\r\njust words\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", 2},
    {"event_outside_a_calendar", "BEGIN:VEVENT\r\nEND:VEVENT\r\n", 1},
};

class ICalendarFault : public ::testing::TestWithParam<FaultCase> {};

// Only the line is compared; the wording of the error is shown when the test fails but is free to
// change.
TEST_P(ICalendarFault, IsReportedAtItsLine) {
    const ical::ReadResult read = ical::read(GetParam().text, First, Last);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.errorLine, GetParam().line) << read.error;
}

INSTANTIATE_TEST_SUITE_P(Cases, ICalendarFault, ::testing::ValuesIn(faultCases), caseName);

// A good event before and after the one that cannot be read.
std::string aroundGoodEvents(const std::string& body) {
    return calendar(
        "BEGIN:VEVENT\r\nUID:before\r\nDTSTART;VALUE=DATE:20261221\r\n"
        "SUMMARY:Before\r\nEND:VEVENT\r\n" +
        body +
        "BEGIN:VEVENT\r\nUID:after\r\nDTSTART;VALUE=DATE:20261222\r\n"
        "SUMMARY:After\r\nEND:VEVENT\r\n");
}

struct InvalidCase {
    const char* name;
    const char* body;      // between the good events, from line 9
    // In order: the event's first line, the line at fault and that line's text.
    InvalidEvent invalid;  // the event left out
};

const InvalidCase invalidCases[] = {
    {"bad_date", "BEGIN:VEVENT\r\nDTSTART:2026x\r\nEND:VEVENT\r\n", {9, 10, "DTSTART:2026x"}},
    {"end_with_seven_digits",
     "BEGIN:VEVENT\r\nUID:x\r\nDTSTART:20261223T100000Z\r\nDTEND:19970701T1100000Z\r\n"
     "END:VEVENT\r\n",
     {9, 12, "DTEND:19970701T1100000Z"}},
    {"bad_rule_after_a_fold",
     "BEGIN:VEVENT\r\nSUMMARY:a\r\n b\r\nRRULE:FREQ=SOMETIMES\r\nEND:VEVENT\r\n",
     {9, 12, "RRULE:FREQ=SOMETIMES"}},
    {"no_property", "BEGIN:VEVENT\r\njust words\r\nEND:VEVENT\r\n", {9, 10, "just words"}},
    {"name_cut_short",
     "BEGIN:VEVENT\r\nDTSTART:20261223T100000Z\r\nSUMMAR\r\nEND:VEVENT\r\n",
     {9, 11, "SUMMAR"}},
    {"misspelt_name",
     "BEGIN:VEVENT\r\nDTSTAR:20261223T100000Z\r\nEND:VEVENT\r\n",
     {9, 10, "DTSTAR:20261223T100000Z"}},
    {"in_an_alarm",
     "BEGIN:VEVENT\r\nDTSTART:20261223T100000Z\r\nBEGIN:VALARM\r\nTRIGGER:-PT1X\r\n"
     "END:VALARM\r\nEND:VEVENT\r\n",
     {9, 12, "TRIGGER:-PT1X"}},
};

class ICalendarInvalidEvent : public ::testing::TestWithParam<InvalidCase> {};

// An event with a line libical cannot read is left out as not valid, with
// its first line and the line it cannot read; the events around it are read.
TEST_P(ICalendarInvalidEvent, IsLeftOutAndTheOthersAreRead) {
    LocalZone zone("UTC");
    const ical::ReadResult read = ical::read(aroundGoodEvents(GetParam().body), First, Last);
    // A line that cannot be read inside an event leaves the text readable, unlike the faults in
    // the structure above, which refuse it whole.
    ASSERT_TRUE(read.ok()) << read.errorLine << ": " << read.error;
    ASSERT_EQ(read.events.size(), 2u);
    EXPECT_EQ(read.events[0].summary, "Before");
    EXPECT_EQ(read.events[1].summary, "After");
    // The whole map is compared, so the event may not be counted under a second reason as well.
    EXPECT_EQ(read.skipped, (SkipCounts{{"not valid", 1}}));
    EXPECT_EQ(read.notValid, std::vector<InvalidEvent>{GetParam().invalid});
    ASSERT_EQ(read.notices.size(), 1u);
    EXPECT_EQ(read.notices[0].line, 9);
    // The message is put together from the same case data as the InvalidEvent, so the notice and
    // the list have to name the same line and text.
    EXPECT_EQ(read.notices[0].text, "skipped: VEVENT not valid: line " +
                                        std::to_string(GetParam().invalid.faultLine) +
                                        " cannot be read: " + GetParam().invalid.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ICalendarInvalidEvent, ::testing::ValuesIn(invalidCases), caseName);

// A VTIMEZONE with a line that cannot be read (a misspelt DTSTART) says
// nothing of its zone: the events in that zone are not valid, before it in
// the file or after it; an event in another zone, or in none, is read.
TEST(ICalendarInvalidZone, LeavesOutTheEventsInThatZoneAlone) {
    LocalZone zone("UTC");
    const std::string zoneText =
        "BEGIN:VTIMEZONE\r\nTZID:America/Misspelt\r\nBEGIN:STANDARD\r\n"
        "DTSTAR:19671029T020000\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\n"
        "END:STANDARD\r\nEND:VTIMEZONE\r\n";  // lines 4 … 11; DTSTAR on line 7
    // The third event starts in UTC and only its DTEND is in the bad zone, which is enough to
    // leave it out. Its TZID stands in quotes, which are not part of the name, so it must still
    // match the zone's.
    const ical::ReadResult read = ical::read(
        calendar(zoneText +
                 "BEGIN:VEVENT\r\nUID:in-it\r\nDTSTART;TZID=America/Misspelt:20261221T100000\r\n"
                 "SUMMARY:In the zone\r\nEND:VEVENT\r\n"  // line 12
                 "BEGIN:VEVENT\r\nUID:utc\r\nDTSTART:20261222T100000Z\r\n"
                 "SUMMARY:In UTC\r\nEND:VEVENT\r\n"  // line 17
                 "BEGIN:VEVENT\r\nUID:ends-in-it\r\nDTSTART:20261223T100000Z\r\n"
                 "DTEND;TZID=\"America/Misspelt\":20261223T120000\r\n"
                 "SUMMARY:Ends in the zone\r\nEND:VEVENT\r\n"),  // line 22
        First, Last);
    ASSERT_TRUE(read.ok()) << read.errorLine << ": " << read.error;
    ASSERT_EQ(read.events.size(), 1u);
    EXPECT_EQ(read.events[0].summary, "In UTC");
    // Two, for the two events. The zone that cannot be read has a notice of its own but is not
    // counted.
    EXPECT_EQ(read.skipped, (SkipCounts{{"not valid", 2}}));
    const std::vector<InvalidEvent> invalid = {{12, 7, "DTSTAR:19671029T020000"},
                                               {22, 7, "DTSTAR:19671029T020000"}};
    EXPECT_EQ(read.notValid, invalid);
    const std::vector<ReadNotice> notices = {
        {4, "skipped: VTIMEZONE not valid: line 7 cannot be read: DTSTAR:19671029T020000"},
        {12, "skipped: VEVENT not valid: its time zone America/Misspelt cannot be read (line 7)"},
        {22, "skipped: VEVENT not valid: its time zone America/Misspelt cannot be read (line 7)"}};
    EXPECT_EQ(read.notices, notices);
}

// To-dos, journal entries and other components are no events: counted as
// such, never as outside the window; a line of the calendar's own that cannot
// be read is left out and told.
TEST(ICalendarRead, CountsOtherComponentsAsNotAnEvent) {
    LocalZone zone("UTC");
    const ical::ReadResult read = ical::read(
        calendar("DTSTART:junk\r\n"
                 "BEGIN:VTODO\r\nUID:t\r\nDTSTART:20201221T100000Z\r\nSUMMARY:Todo\r\nEND:VTODO\r\n"
                 "BEGIN:VJOURNAL\r\nUID:j\r\nDTSTART;VALUE=DATE:20261221\r\nEND:VJOURNAL\r\n"
                 "BEGIN:VFREEBUSY\r\nUID:f\r\nEND:VFREEBUSY\r\n"
                 "BEGIN:X-OWN\r\nDTSTART:junk\r\nEND:X-OWN\r\n"
                 "BEGIN:VEVENT\r\nUID:e\r\nDTSTART;VALUE=DATE:20261221\r\nSUMMARY:Event\r\n"
                 "END:VEVENT\r\n"),
        First, Last);
    ASSERT_TRUE(read.ok()) << read.errorLine << ": " << read.error;
    ASSERT_EQ(read.events.size(), 1u);
    // The to-do, the journal entry, the free/busy block and X-OWN. The last also holds a line that
    // cannot be read, yet it is counted once and under this reason.
    EXPECT_EQ(read.skipped, (SkipCounts{{"not an event", 4}}));
    // The list is of events, so X-OWN with its bad line is told in a notice and does not appear
    // here.
    EXPECT_EQ(read.notValid, std::vector<InvalidEvent>{});
    const std::vector<ReadNotice> notices = {
        {4, "skipped: a line that cannot be read: DTSTART:junk"},
        {17, "skipped: X-OWN not valid: line 18 cannot be read: DTSTART:junk"}};
    EXPECT_EQ(read.notices, notices);
}

// The last day of a year makes the end date carry over into the next month and year: 20261231 ends
// on 20270101, as DTEND is the day after the last one.
TEST(ICalendarWrite, AllDayEventsHaveDatesTheNextDayAsEndAndAreTransparent) {
    CalendarEvent e;
    e.day = {2026, 12, 31};
    e.uid = "dayvane-20261231";
    e.summary = "New Year's Eve, at last";
    e.description = "line one\nline two";
    e.stamp = 1798761600;  // 2027-01-01 00:00:00 UTC
    const std::string text = ical::write({e});
    for (const char* line :
         {"BEGIN:VCALENDAR\r\n", "VERSION:2.0\r\n", "UID:dayvane-20261231\r\n",
          "DTSTART;VALUE=DATE:20261231\r\n", "DTEND;VALUE=DATE:20270101\r\n",
          "DTSTAMP:20270101T000000Z\r\n", "TRANSP:TRANSPARENT\r\n",
          "SUMMARY:New Year's Eve\\, at last\r\n", "DESCRIPTION:line one\\nline two\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " not in\n" << text;
    // Read back, the escaped comma and line break must be the plain characters again.
    const ical::ReadResult read = ical::read(text, First, Last);
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_EQ(read.events.size(), 1u);
    EXPECT_EQ(read.events[0].summary, e.summary);
    EXPECT_EQ(read.events[0].description, e.description);
    EXPECT_EQ(read.events[0].day, e.day);
    EXPECT_EQ(read.events[0].stamp, e.stamp);
}

// An appointment's times are the system zone's wall clock, named with its
// VTIMEZONE; across both of the zone's changes of the year they name the right
// instants, and the text reads back as the same appointments.
TEST(ICalendarWrite, AppointmentsAreInTheSystemsZoneAtTheRightInstantAcrossItsChanges) {
    LocalZone helsinki("Europe/Helsinki");
    std::vector<CalendarEvent> events;
    // Each pair is the day before a change of clock and the day of it: Helsinki goes to summer
    // time on 28 March 2027 and back on 31 October.
    for (const CivilDay day : {CivilDay{2027, 3, 27}, CivilDay{2027, 3, 28}, CivilDay{2027, 10, 30},
                               CivilDay{2027, 10, 31}}) {
        CalendarEvent e;
        e.day = day;
        // The date as one number: 2027 * 10000 + 3 * 100 + 27 is 20270327.
        e.uid = "dayvane-" + std::to_string(day.year * 10000 + day.month * 100 + day.day) + "-0900";
        e.summary = "Dentist";
        e.startMinute = 9 * 60;
        e.endMinute = 8 * 60;  // at or before the start: the next day
        e.noteLine = 3;
        e.alarmBefore = 15;
        events.push_back(e);
    }
    const std::string text = ical::write(events);
    for (const char* line :
         {"BEGIN:VTIMEZONE\r\n", "TZID:Europe/Helsinki\r\n",
          "DTSTART;TZID=Europe/Helsinki:20270328T090000\r\n",
          "DTEND;TZID=Europe/Helsinki:20270329T080000\r\n", "X-DAYVANE-NOTE-LINE:3\r\n",
          "BEGIN:VALARM\r\n", "ACTION:DISPLAY\r\n", "TRIGGER:-PT15M\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " not in\n" << text;
    // An appointment takes up time, so it lacks the TRANSP line that all-day events are written
    // with.
    EXPECT_EQ(text.find("TRANSP:"), std::string::npos);
    EXPECT_EQ(text.find("freeassociation"), std::string::npos);  // libical's own zone names
    // The instants as another client reads them: the text's own VTIMEZONE,
    // whatever the reader's clock.
    LocalZone utc("UTC");
    const ical::ReadResult read = ical::read(text, First, Last);
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_EQ(read.items.size(), 4u);
    // The distances show the changes: 09:00 to 09:00 is 82800 seconds, 23 hours, over the change
    // in March and 90000 seconds, 25 hours, over the one in October. A fixed offset would give
    // 86400 both times.
    const int64_t want[] = {1806130800,   // 2027-03-27 07:00 UTC: 09:00 EET (+2)
                            1806213600,   // 2027-03-28 06:00 UTC: 09:00 EEST (+3)
                            1824876000,   // 2027-10-30 06:00 UTC: 09:00 EEST
                            1824966000};  // 2027-10-31 07:00 UTC: 09:00 EET
    for (size_t i = 0; i < 4; ++i) {
        // Both the start and its instant are optional, so both are checked before the instant is
        // read.
        ASSERT_TRUE(read.items[i].start && read.items[i].start->instant);
        EXPECT_EQ(*read.items[i].start->instant, want[i]) << i;
        EXPECT_EQ(read.items[i].start->zone, "Europe/Helsinki");
        EXPECT_EQ(read.items[i].noteLine, std::optional<int>(3));
    }
    LocalZone back("Europe/Helsinki");
    const ical::ReadResult local = ical::read(text, First, Last);
    // Four appointments with two entries each: 09:00 to 08:00 the next day touches two days, and
    // the second day's entry has no start.
    ASSERT_EQ(local.events.size(), 8u);  // each runs into the next day
    EXPECT_EQ(local.events[0].startMinute, std::optional<int>(9 * 60));
    EXPECT_EQ(local.events[0].endMinute, std::optional<int>(8 * 60));
    EXPECT_FALSE(local.events[1].startMinute);
}

// A note's own items (alarms and all) through the writer and the reader give
// the note back; but libical's reader drops the blanks a value starts with, so
// those of a first description line are lost.
TEST(ICalendarWrite, ANotesOwnItemsReadBackGiveTheNote) {
    LocalZone helsinki("Europe/Helsinki");
    const CivilDay day{2026, 12, 20};
    const std::vector<std::string> note = {
        "Day",        "09:00 Dentist",     "Room 5", "",          "14:00-15:30 Meeting",
        "14:00 Call", "23:00-01:00 Party", "  more", "  and more"};
    const ical::ReadResult read = ical::read(ical::write(ownEvents(day, note, 0, 15)), First, Last);
    ASSERT_TRUE(read.ok()) << read.error;
    // The party from 23:00 to 01:00 also has an entry on the 21st. It is no part of this day's
    // note, so only the entries of the day itself are turned back into lines.
    std::vector<CalendarEvent> onTheDay;
    for (const CalendarEvent& e : read.events)
        if (e.day == day) onTheDay.push_back(e);
    std::vector<std::string> back = note;
    // The first line of the party's description loses its two blanks; the second, further inside
    // the same value, keeps them.
    back[7] = "more";
    EXPECT_EQ(noteOfOwnEvents(onTheDay), back);
}

// A system clock on UTC writes UTC times; one the zone database has no name
// for (a POSIX rule) floating times, which each client reads on its own clock.
TEST(ICalendarWrite, AppointmentsOnAClockWithoutANamedZone) {
    CalendarEvent e;
    e.day = {2027, 3, 28};
    e.uid = "dayvane-20270328-0900";
    e.summary = "Dentist";
    e.startMinute = 9 * 60;
    e.endMinute = 10 * 60;
    // In a POSIX rule the sign is turned round, so <+03>-3 is three hours ahead of UTC. Its
    // expected line lacks the closing Z, which would make it a UTC time.
    for (const auto& [zone, start] : {std::pair{"UTC", "DTSTART:20270328T090000Z\r\n"},
                                      {"", "DTSTART:20270328T090000Z\r\n"},
                                      {"<+03>-3", "DTSTART:20270328T090000\r\n"}}) {
        LocalZone clock(zone);
        const std::string text = ical::write({e});
        EXPECT_NE(text.find(start), std::string::npos) << zone << "\n" << text;
        // Neither a UTC time nor a floating one refers to a zone, so neither the definition nor a
        // TZID may appear.
        EXPECT_EQ(text.find("VTIMEZONE"), std::string::npos) << zone << "\n" << text;
        EXPECT_EQ(text.find("TZID"), std::string::npos) << zone << "\n" << text;
        // Read on the same clock it was written on, so a floating time too comes back as 09:00 to
        // 10:00.
        const ical::ReadResult read = ical::read(text, First, Last);
        ASSERT_EQ(read.events.size(), 1u) << zone;
        EXPECT_EQ(read.events[0].startMinute, std::optional<int>(9 * 60)) << zone;
        EXPECT_EQ(read.events[0].endMinute, std::optional<int>(10 * 60)) << zone;
    }
}

// The events' text as libical's writer gives it from a component tree (the
// writer once built one): the writer's text must be these bytes.
namespace libicalwriter {

// Lets unique_ptr free the calendar. Freeing a component frees the properties and components added
// to it, so what is added below needs no owner of its own.
struct ComponentDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};

icaltimetype dateValue(CivilDay d) {
    icaltimetype t = icaltime_null_date();
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    t.is_date = 1;
    return t;
}

// A stamp that gives no valid time in libical is replaced by 1970-01-01 00:00:00 UTC, so the
// DTSTAMP line is there in any case.
icaltimetype stampTime(int64_t stamp) {
    const icaltimetype t = icaltime_from_timet_with_zone(static_cast<time_t>(stamp), 0,
                                                         icaltimezone_get_utc_timezone());
    if (icaltime_is_valid_time(t)) return t;
    return icaltime_from_timet_with_zone(0, 0, icaltimezone_get_utc_timezone());
}

// The pointer tells the kind of time: null for floating, libical's UTC zone for UTC, another for a
// zone named by a TZID.
struct Zone {
    std::string name;
    icaltimezone* zone = nullptr;
};

// Fills in the value of a property made by the caller and returns the same property, so that the
// call can stand inside icalcomponent_add_property, which takes it over. Minute 1439 becomes
// 23:59.
icalproperty* localTime(icalproperty* property, CivilDay day, int minute, const Zone& z) {
    icaltimetype t = icaltime_null_time();
    t.year = day.year;
    t.month = day.month;
    t.day = day.day;
    t.hour = minute / 60;
    t.minute = minute % 60;
    const bool utc = z.zone == icaltimezone_get_utc_timezone();
    // This is what makes libical write the closing Z. A named zone is told by its TZID parameter
    // below, and a floating time by neither.
    if (utc) t.zone = z.zone;
    icalproperty_set_value(property, icalvalue_new_datetime(t));
    if (z.zone != nullptr && !utc)
        icalproperty_add_parameter(property, icalparameter_new_tzid(z.name.c_str()));
    return property;
}

// The properties are written in the order they are added here. As the test compares bytes, the
// order is part of what is expected and must match the writer's.
icalcomponent* eventComponent(const CalendarEvent& e, const Zone& zone) {
    icalcomponent* event = icalcomponent_new_vevent();
    icalcomponent_add_property(event, icalproperty_new_uid(e.uid.c_str()));
    icalcomponent_add_property(event, icalproperty_new_dtstamp(stampTime(e.stamp)));
    if (e.startMinute) {
        icalcomponent_add_property(
            event, localTime(icalproperty_new(ICAL_DTSTART_PROPERTY), e.day, *e.startMinute, zone));
        // An end at or before the start belongs to the next day: 09:00 to 08:00 ends tomorrow, and
        // so does 09:00 to 09:00. Without an end no DTEND is written.
        if (e.endMinute)
            icalcomponent_add_property(
                event, localTime(icalproperty_new(ICAL_DTEND_PROPERTY),
                                 *e.endMinute > *e.startMinute ? e.day : nextDay(e.day),
                                 *e.endMinute, zone));
    } else {
        icalproperty* start = icalproperty_new_dtstart(dateValue(e.day));
        // DTSTART and DTEND are date-times unless told otherwise, so a bare date has to carry
        // VALUE=DATE.
        icalproperty_add_parameter(start, icalparameter_new_value(ICAL_VALUE_DATE));
        icalcomponent_add_property(event, start);
        icalproperty* end = icalproperty_new_dtend(dateValue(nextDay(e.day)));
        icalproperty_add_parameter(end, icalparameter_new_value(ICAL_VALUE_DATE));
        icalcomponent_add_property(event, end);
    }
    // Added even when it is empty, while an empty location or description is left out altogether.
    icalcomponent_add_property(event, icalproperty_new_summary(e.summary.c_str()));
    if (!e.location.empty())
        icalcomponent_add_property(event, icalproperty_new_location(e.location.c_str()));
    if (!e.description.empty())
        icalcomponent_add_property(event, icalproperty_new_description(e.description.c_str()));
    if (!e.startMinute)
        icalcomponent_add_property(event, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    if (e.noteLine) {
        icalproperty* line = icalproperty_new_x(std::to_string(*e.noteLine).c_str());
        icalproperty_set_x_name(line, "X-DAYVANE-NOTE-LINE");
        icalcomponent_add_property(event, line);
    }
    // An alarm needs a start to count back from, so an all-day event gets none even when
    // alarmBefore is set.
    if (e.startMinute && e.alarmBefore) {
        icalcomponent* alarm = icalcomponent_new_valarm();
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icaltriggertype trigger;
        // With a null time libical writes the trigger as a duration. The duration is in seconds
        // and negative for before the start: 15 becomes -900, written -PT15M, while -5 becomes
        // 300, five minutes after it.
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_from_int(-*e.alarmBefore * 60);
        icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        icalcomponent_add_property(alarm, icalproperty_new_description(e.summary.c_str()));
        icalcomponent_add_component(event, alarm);
    }
    return event;
}

// The zone as the writer takes it from TZ: named (its VTIMEZONE with the zone
// database's name), UTC, or none (floating).
std::string write(const std::vector<CalendarEvent>& events, const char* tz) {
    // Has libical report errors through its return values instead of aborting the test program.
    icalerror_set_errors_are_fatal(0);
    std::unique_ptr<icalcomponent, ComponentDeleter> calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(NotesProdId));
    // Dates alone need no zone, so a calendar of only all-day events is written without a
    // VTIMEZONE whatever TZ says.
    const bool timed = std::any_of(events.begin(), events.end(), [](const CalendarEvent& e) {
        return e.startMinute.has_value();
    });
    Zone zone;
    if (timed && *tz != '\0') {
        zone.name = tz;
        // Null for a name libical does not know, such as a POSIX rule; the times are then
        // floating.
        zone.zone = icaltimezone_get_builtin_timezone(tz);
    }
    if (timed && *tz == '\0') zone = {"UTC", icaltimezone_get_utc_timezone()};
    if (zone.zone != nullptr && zone.zone != icaltimezone_get_utc_timezone()) {
        // A copy, because the component belongs to libical's built-in zone: renaming it in place
        // would change that zone for later calls, and adding it to the calendar would have it
        // freed with the calendar.
        icalcomponent* vtimezone = icalcomponent_new_clone(icaltimezone_get_component(zone.zone));
        // libical gives its built-in zones a TZID of its own making. It must become the plain
        // name, the same one localTime puts in each TZID parameter, or the times would refer to a
        // zone the text does not define.
        if (icalproperty* tzid = icalcomponent_get_first_property(vtimezone, ICAL_TZID_PROPERTY))
            icalproperty_set_tzid(tzid, zone.name.c_str());
        icalcomponent_add_component(calendar.get(), vtimezone);
    }
    for (const CalendarEvent& e : events)
        icalcomponent_add_component(calendar.get(), eventComponent(e, zone));
    // The _r form returns memory that the caller owns, hence the free below once the text has been
    // copied into out.
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    std::string out = refolded(text != nullptr ? text : "");
    free(text);
    return out;
}

}  // namespace libicalwriter

// The text of every kind of event, in each kind of zone, is the bytes
// libical's writer gave: every control byte and the escaped ones in the
// texts, UTF-8 and bytes that are none, long lines, alarms of every size of
// duration, stamps to the ends of what can be written.
TEST(ICalendarWrite, TheTextIsLibicalsOwnByteForByte) {
    // Starts at 1, as a zero byte would end the string for libical. The five marks are the ones
    // with a meaning of their own in iCalendar text or parameters.
    std::string controls;
    for (int c = 1; c < 128; ++c)
        if (c < ' ' || c == 127 ||
            std::string_view(",;:\\\"").find(static_cast<char>(c)) != std::string_view::npos)
            controls += static_cast<char>(c);
    // The last text needs its length given to keep the zero byte in it. libical's calls take C
    // strings and see only "cut", so the writer has to stop there too. In the long one, the
    // two-byte letter and the run of semicolons, each escaped to two bytes, test where lines are
    // folded.
    const std::string texts[] = {
        "",
        "Dentist",
        controls,
        "line one\nline two\r\nline three\\n",
        "\xc3\xa4iti \xe2\x82\xac \xff\x80\xc3",
        std::string(200, 'x') + "\xc3\xa4" + std::string(80, ';'),
        std::string("cut\0here", 8),
    };
    // The large values stand around the limits, a second apart: the start of year 0 and the second
    // before it, the last second of the year 3000 and the first of 3001.
    const int64_t stamps[] = {0,
                              1798761600,
                              -1,
                              -62167219200LL,
                              -62167219201LL,
                              32503680000LL,
                              32535215999LL,
                              32535216000LL};
    const int alarms[] = {0, 1, 15, 60, 61, 1440, 1441, 10080, 10081, 20160, 100000, -5};
    std::vector<CalendarEvent> events;
    size_t n = 0;
    // Each text meets each stamp, 56 events in all. The remainders of n switch the other fields on
    // and off in different rhythms, so that they occur in many combinations without a loop for
    // each.
    for (const std::string& text : texts)
        for (const int64_t stamp : stamps) {
            CalendarEvent e;
            e.day = {2026, 12, static_cast<int>(n % 31 + 1)};
            // The cut moves with n and can fall inside a multi-byte character, so the uid too may
            // end in bytes that are no UTF-8.
            e.uid = "dayvane-" + text.substr(0, 20 + n % 7);
            e.summary = text;
            e.location = n % 2 == 0 ? text : "";
            e.description = n % 3 == 0 ? "" : text + text;
            e.stamp = stamp;
            if (n % 4 != 0) e.noteLine = static_cast<int>(n % 25);
            if (n % 2 == 1) {
                // The factors spread the times over the day. For n = 35 the start is 1295 and the
                // end 415, so the end falls on the next day; for n = 1 they are 37 and 53, on the
                // same day.
                e.startMinute = static_cast<int>(n * 37 % 1440);
                if (n % 3 != 0) e.endMinute = static_cast<int>(n * 53 % 1440);
                if (n % 5 != 0) e.alarmBefore = alarms[n % std::size(alarms)];
            }
            events.push_back(e);
            ++n;
        }
    for (const char* zone : {"Europe/Helsinki", "UTC", "", "<+03>-3"}) {
        LocalZone clock(zone);
        EXPECT_EQ(ical::write(events), libicalwriter::write(events, zone)) << "TZ=" << zone;
        // The same events without the timed ones, since a list with no appointment must come out
        // without a zone on any clock.
        std::vector<CalendarEvent> allDay;
        for (const CalendarEvent& e : events)
            if (!e.startMinute) allDay.push_back(e);
        EXPECT_EQ(ical::write(allDay), libicalwriter::write(allDay, zone)) << "TZ=" << zone;
    }
    EXPECT_EQ(ical::write({}), libicalwriter::write({}, ""));
    // Past the years the C library counts, libical wrote 00000000T000000, which
    // no reader takes: such a stamp is none, as one past the year 3000.
    for (const int64_t stamp : {INT64_MAX, INT64_MIN}) {
        CalendarEvent e;
        e.day = {2026, 12, 20};
        e.stamp = stamp;
        // The line breaks on both sides make sure that this is the whole line and not part of a
        // longer one. The expected text is written out here, as libical's own output is not the
        // measure for these stamps.
        EXPECT_NE(ical::write({e}).find("\r\nDTSTAMP:19700101T000000Z\r\n"), std::string::npos)
            << stamp;
    }
}

}  // namespace
