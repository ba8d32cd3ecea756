#include <string>

#include "platform/dos.h"
#include "platform/graph.h"
#include "widgets/widgets.h"

ClockState clockState;

namespace {

// H:MM, the hour without a leading zero.
std::string clockText(unsigned hour, unsigned minute) {
    return std::to_string(hour) + (minute < 10 ? ":0" : ":") + std::to_string(minute);
}

// The date changes only with the minute, so it is looked at only then.
void followTheDate() {
    uint16_t year = 0, month = 0, day = 0, weekday = 0;
    GetDate(year, month, day, weekday);
    const uint32_t date = uint32_t(year) * 10000 + month * 100 + day;
    const bool moved = clockState.lastClockDate != 0 && date != clockState.lastClockDate;
    clockState.lastClockDate = date;
    if (moved && clockState.onNewDay != nullptr) clockState.onNewDay();
}

}  // namespace

// Called on every pass of the key-wait loops, so it draws only when the minute
// has changed.
void showClock() {
    uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
    GetTime(hour, minute, second, hundredths);
    if (minute == clockState.lastClockMinute) return;
    followTheDate();
    SetFillStyle(SolidFill, 15);
    Bar(585, 20, 625, 28);  // the clock's five cells, so a shorter time leaves nothing behind
    SetColor(0);
    OutTextXY(585, 20, clockText(hour, minute));
    clockState.lastClockMinute = minute;
}

void resetClock() { clockState.lastClockMinute = 0xFFFF; }
