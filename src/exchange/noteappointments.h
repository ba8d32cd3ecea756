#pragma once
// A day's note as the organiser's own calendar items: each appointment (a line
// that starts "HH:MM " or "HH:MM-HH:MM ", with the lines after it up to the
// next appointment line or blank line) is a timed item of its own, and the
// other lines are the day's one all-day item. The same rule makes the items
// of export ics and of the sync, and puts a day's items back together into
// its note. Pure: tested as tables.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/calendarevent.h"

// The time at the front of an appointment line, as the reminders read it.
struct AppointmentTime {
    int start = 0;           // minute after midnight
    std::optional<int> end;  // "HH:MM-HH:MM ": at or before the start, on the next day
    size_t textAt = 0;       // where the text after the time (and its one space) begins
};

// The time of a line that starts "HH:MM " or "HH:MM-HH:MM " followed by text;
// none for any other line.
std::optional<AppointmentTime> appointmentTimeOf(std::string_view line);

// "09:00 " or "09:00-10:30 ": the front of an appointment line.
std::string appointmentPrefix(int start, std::optional<int> end);

// One own item of a day's note, by the indexes of its lines in the note.
struct OwnPart {
    std::string uid;                      // dayvane-YYYYMMDD, or dayvane-YYYYMMDD-HHMM[-N]
    std::optional<AppointmentTime> time;  // none: the all-day item
    std::vector<size_t> lines;            // the all-day item's: its first non-blank line to its
                                          // last non-blank one, blank ones between included
};

// The parts of a note's lines (UTF-8, trailing blanks dropped): the all-day
// item first (left out when its lines are all blank), then the appointments
// in note order; a second appointment at the same minute gets "-2", a third
// "-3" and so on.
std::vector<OwnPart> ownParts(CivilDay day, const std::vector<std::string>& lines);

// A day's own items as events: the all-day one (SUMMARY its first line
// trimmed, DESCRIPTION the others joined by newlines) and one timed one an
// appointment (SUMMARY the text after the time, DESCRIPTION its lines), each
// with the note line it begins on (the all-day item none when that is the
// first line, so that it reads as earlier versions wrote it). stamp is each one's DTSTAMP;
// alarmMinutes gives each appointment an alarm that many minutes before it.
std::vector<CalendarEvent> ownEvents(CivilDay day, const std::vector<std::string>& lines,
                                     int64_t stamp, std::optional<int> alarmMinutes = {});

// The UID of a day's all-day item, "dayvane-20261224".
std::string ownDayUid(CivilDay day);
// What an own UID names: the day, and for an appointment its minute and its
// number among those of that minute (1, 2, ...).
struct OwnUid {
    CivilDay day;
    std::optional<int> minute;  // none: the day's all-day item
    int ordinal = 1;
};
std::optional<OwnUid> ownUidOf(std::string_view uid);

// The note lines one own item stands for: an appointment's time line and its
// description's lines, or the all-day item's summary and description. An
// all-day item whose description begins with its summary (as an earlier
// version wrote a note) gives its description alone.
std::vector<std::string> ownItemLines(const CalendarEvent& event);

// A day's own items put back together into the note's lines: each where its
// note line says (an item without one after the others, appointments by
// time), the all-day item's lines into the places the appointments leave,
// blank lines where no item has a line. The events are the entries on their
// own day (one of an appointment over midnight: the one that starts).
std::vector<std::string> noteOfOwnEvents(const std::vector<CalendarEvent>& events);
