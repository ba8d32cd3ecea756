// dayvane-data-calendar.so: the iCalendar codec that dayvane-data loads when
// a command first needs it (calendarcodec.h).

#include "../calendarcodec.h"
#include "ical/eventitem.h"
#include "ical/icalendar.h"

extern "C" const CalendarCodec* dayvaneCalendarCodec() {
    static const ical::ItemCodec items;
    static const CalendarCodec codec{CalendarCodecVersion, &ical::readEntries, &ical::write,
                                     &items};
    return &codec;
}
