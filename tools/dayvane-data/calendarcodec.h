#pragma once
// The iCalendar codec (libical, and ICU under it) in a module of its own,
// dayvane-data-calendar.so, loaded when a command first reads or writes a
// calendar: loading libical and ICU at every start cost the card commands,
// search and the agenda more than their own work.

#include <string>
#include <string_view>
#include <vector>

#include "exchange/eventitem.h"
#include "ical/icalendar.h"

// What the module gives: ical::readEntries, ical::write and an ical::ItemCodec.
struct CalendarCodec {
    int version = 0;  // CalendarCodecVersion: the module of the same build
    ical::ReadResult (*readEntries)(std::string_view text, CivilDay first, CivilDay last) = nullptr;
    std::string (*write)(const std::vector<CalendarEvent>& events) = nullptr;
    const EventItemCodec* items = nullptr;
};

// Changed with CalendarCodec, so that a module of another build is refused.
inline constexpr int CalendarCodecVersion = 1;

// The module's one function, extern "C", which gives its codec.
inline constexpr const char* CalendarCodecFunction = "dayvaneCalendarCodec";
inline constexpr const char* CalendarModuleName = "dayvane-data-calendar.so";

// The codec, the module loaded at the first call; null, with the reason in
// why, when it cannot be loaded (the same reason at every call).
const CalendarCodec* calendarCodec(std::string& why);
