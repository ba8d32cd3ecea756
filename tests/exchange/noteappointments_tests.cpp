// How a day's note becomes the organiser's own items (the all-day one and an
// item an appointment) and how the items give the note back: tables of notes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "exchange/noteappointments.h"
#include "support/casename.h"

namespace {

constexpr CivilDay Day{2027, 3, 28};

struct TimeCase {
    const char* name;
    const char* line;
    std::optional<int> start;
    std::optional<int> end;
};

const TimeCase timeCases[] = {
    {"time and text", "09:00 Dentist", 540, std::nullopt},
    {"a span", "14:00-15:30 Meeting", 840, 930},
    {"a span past midnight", "23:00-01:00 Party", 1380, 60},
    {"time alone", "09:00", std::nullopt, std::nullopt},
    {"time and blanks", "09:00   ", std::nullopt, std::nullopt},
    {"no space after the time", "09:00Dentist", std::nullopt, std::nullopt},
    {"no space after the span", "14:00-15:30Meeting", std::nullopt, std::nullopt},
    {"a span without its end", "14:00- Meeting", std::nullopt, std::nullopt},
    {"hour 24", "24:00 Late", std::nullopt, std::nullopt},
    {"minute 60", "10:60 Late", std::nullopt, std::nullopt},
    {"one digit hour", "9:00 Early", std::nullopt, std::nullopt},
    {"text first", "Dentist 09:00", std::nullopt, std::nullopt},
};

class AppointmentLine : public ::testing::TestWithParam<TimeCase> {};

TEST_P(AppointmentLine, IsAnAppointmentOnlyWithItsTimeAndText) {
    const TimeCase& c = GetParam();
    const std::optional<AppointmentTime> t = appointmentTimeOf(c.line);
    ASSERT_EQ(t.has_value(), c.start.has_value());
    if (!t) return;
    EXPECT_EQ(t->start, *c.start);
    EXPECT_EQ(t->end, c.end);
    EXPECT_EQ(appointmentPrefix(t->start, t->end) + std::string(c.line).substr(t->textAt), c.line);
}

INSTANTIATE_TEST_SUITE_P(Cases, AppointmentLine, ::testing::ValuesIn(timeCases), caseName);

// One item as the case expects it: "UID|start-end|line|SUMMARY|DESCRIPTION".
std::string shown(const CalendarEvent& e) {
    std::string text = e.uid + "|";
    if (e.startMinute) text += appointmentPrefix(*e.startMinute, e.endMinute);
    text += "|" + std::to_string(e.noteLine.value_or(0)) + "|" + e.summary + "|" + e.description;
    return text;
}

struct NoteCase {
    const char* name;
    std::vector<std::string> note;   // as shownLines gives it
    std::vector<std::string> items;  // shown()
};

const NoteCase noteCases[] = {
    {"no appointment", {"Shopping", "", "  milk"}, {"dayvane-20270328||0|Shopping|\n  milk"}},
    {"only an appointment", {"09:00 Dentist"}, {"dayvane-20270328-0900|09:00 |1|Dentist|"}},
    {"appointment with its lines",
     {"09:00 Dentist", "bring the card", "Room 5"},
     {"dayvane-20270328-0900|09:00 |1|Dentist|bring the card\nRoom 5"}},
    {"a blank line ends its lines",
     {"09:00 Dentist", "Room 5", "", "after it"},
     {"dayvane-20270328||4|after it|", "dayvane-20270328-0900|09:00 |1|Dentist|Room 5"}},
    {"the next appointment ends its lines",
     {"09:00 Dentist", "Room 5", "10:30-11:00 Bank", "papers"},
     {"dayvane-20270328-0900|09:00 |1|Dentist|Room 5",
      "dayvane-20270328-1030|10:30-11:00 |3|Bank|papers"}},
    {"two at one minute",
     {"14:00 Call Bob", "14:00 Call Ann", "14:00 Call Eve"},
     {"dayvane-20270328-1400|14:00 |1|Call Bob|", "dayvane-20270328-1400-2|14:00 |2|Call Ann|",
      "dayvane-20270328-1400-3|14:00 |3|Call Eve|"}},
    {"day lines around and between",
     {"", "  Shopping", "09:00 Dentist", "", "note", "", "13:00 Lunch", "", "last"},
     {"dayvane-20270328||2|Shopping|\nnote\n\n\nlast", "dayvane-20270328-0900|09:00 |3|Dentist|",
      "dayvane-20270328-1300|13:00 |7|Lunch|"}},
    {"blank lines alone are no all-day item",
     {"", "09:00 A", "", "", "10:00 B"},
     {"dayvane-20270328-0900|09:00 |2|A|", "dayvane-20270328-1000|10:00 |5|B|"}},
    {"a time without text is a line of the day",
     {"09:00", "09:00Dentist"},
     {"dayvane-20270328||0|09:00|09:00Dentist"}},
    {"a description that starts as its summary",
     {"Milk", "Milk"},
     {"dayvane-20270328||1|Milk|Milk"}},
    {"past midnight, its lines indented",
     {"Day", "09:00 Dentist", "Room 5", "", "14:00-15:30 Meeting", "14:00 Call",
      "23:00-01:00 Party", "  more"},
     {"dayvane-20270328||0|Day|", "dayvane-20270328-0900|09:00 |2|Dentist|Room 5",
      "dayvane-20270328-1400|14:00-15:30 |5|Meeting|", "dayvane-20270328-1400-2|14:00 |6|Call|",
      "dayvane-20270328-2300|23:00-01:00 |7|Party|  more"}},
    {"an appointment on the last line",
     {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12",        "13",
      "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "09:00 Last"},
     {"dayvane-20270328||0|1|"
      "2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20\n21\n22\n23\n24",
      "dayvane-20270328-0900|09:00 |25|Last|"}},
    {"later times first, as typed",
     {"16:00 Gym", "08:00 Run"},
     {"dayvane-20270328-1600|16:00 |1|Gym|", "dayvane-20270328-0800|08:00 |2|Run|"}},
};

class OwnItems : public ::testing::TestWithParam<NoteCase> {};

TEST_P(OwnItems, AreTheAllDayItemAndOneAnAppointmentAndGiveTheNoteBack) {
    const NoteCase& c = GetParam();
    const std::vector<CalendarEvent> events = ownEvents(Day, c.note, 1000);
    std::vector<std::string> got;
    for (const CalendarEvent& e : events) {
        got.push_back(shown(e));
        EXPECT_EQ(e.day, Day);
        EXPECT_EQ(e.stamp, 1000);
        EXPECT_FALSE(e.alarmBefore);
    }
    EXPECT_EQ(got, c.items);
    // The note back, its leading spaces of the all-day item's first line aside
    // (a SUMMARY is trimmed).
    std::vector<std::string> want = c.note;
    for (std::string& line : want)
        if (line == "  Shopping") line = "Shopping";
    EXPECT_EQ(noteOfOwnEvents(events), want);
    // In any order.
    EXPECT_EQ(noteOfOwnEvents(std::vector<CalendarEvent>(events.rbegin(), events.rend())), want);
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnItems, ::testing::ValuesIn(noteCases), caseName);

TEST(OwnItems, AlarmsOnlyOnAppointments) {
    for (const CalendarEvent& e : ownEvents(Day, {"Day", "09:00 Dentist"}, 0, 15))
        EXPECT_EQ(e.alarmBefore, e.startMinute ? std::optional<int>(15) : std::nullopt) << e.uid;
}

TEST(OwnItems, WithoutTheirNoteLinesComeTheAllDayLinesThenTheAppointmentsByTime) {
    std::vector<CalendarEvent> events = ownEvents(Day, {"16:00 Gym", "", "Day", "08:00 Run"}, 0);
    for (CalendarEvent& e : events) e.noteLine.reset();  // a client that drops X- properties
    EXPECT_EQ(noteOfOwnEvents(events), (std::vector<std::string>{"Day", "08:00 Run", "16:00 Gym"}));
    // A blank line another client put into an appointment's description does
    // not cut it in two; a place past the note's end keeps the item within the
    // note's 25 lines.
    events = ownEvents(Day, {"Day", "08:00 Run"}, 0);
    events[1].description = "shoes\n\nwater";
    events[1].noteLine = 1000;
    std::vector<std::string> note = noteOfOwnEvents(events);
    EXPECT_LE(note.size(), 25u);
    note.erase(note.begin() + 1, note.end() - 3);
    EXPECT_EQ(note, (std::vector<std::string>{"Day", "08:00 Run", "shoes", "water"}));
}

TEST(OwnItems, TheSingleItemOfAnEarlierVersionGivesItsWholeNote) {
    CalendarEvent old;
    old.day = Day;
    old.uid = "dayvane-20270328";
    old.summary = "Day";
    old.description = "Day\n09:00 Dentist\nRoom 5";
    EXPECT_EQ(noteOfOwnEvents({old}), (std::vector<std::string>{"Day", "09:00 Dentist", "Room 5"}));
    old.description = "09:00 Dentist\nRoom 5";  // as the current one writes it
    EXPECT_EQ(noteOfOwnEvents({old}), (std::vector<std::string>{"Day", "09:00 Dentist", "Room 5"}));
}

struct UidCase {
    const char* name;
    const char* uid;
    std::optional<int> minute;
    int ordinal;
    bool own;
};

const UidCase uidCases[] = {
    {"day", "dayvane-20270328", std::nullopt, 1, true},
    {"appointment", "dayvane-20270328-0930", 570, 1, true},
    {"second at a minute", "dayvane-20270328-0930-2", 570, 2, true},
    {"twelfth", "dayvane-20270328-0930-12", 570, 12, true},
    {"first named -1", "dayvane-20270328-0930-1", std::nullopt, 0, false},
    {"leading zero", "dayvane-20270328-0930-02", std::nullopt, 0, false},
    {"hour 24", "dayvane-20270328-2400", std::nullopt, 0, false},
    {"card", "dayvane-card-0123abcd", std::nullopt, 0, false},
    {"short day", "dayvane-2027032", std::nullopt, 0, false},
    {"trailing", "dayvane-20270328x", std::nullopt, 0, false},
    {"no such day", "dayvane-20270229", std::nullopt, 0, false},
    {"month 13", "dayvane-20271301-0930", std::nullopt, 0, false},
};

class OwnUidName : public ::testing::TestWithParam<UidCase> {};

TEST_P(OwnUidName, NamesItsDayMinuteAndNumber) {
    const UidCase& c = GetParam();
    const std::optional<OwnUid> own = ownUidOf(c.uid);
    ASSERT_EQ(own.has_value(), c.own);
    if (!own) return;
    EXPECT_EQ(own->day, Day);
    EXPECT_EQ(own->minute, c.minute);
    EXPECT_EQ(own->ordinal, c.ordinal);
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnUidName, ::testing::ValuesIn(uidCases), caseName);

}  // namespace
