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

}  // namespace

// Called on every pass of the key-wait loops, so it draws only when the minute
// has changed.
void showClock() {
    uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
    GetTime(hour, minute, second, hundredths);
    if (minute == clockState.lastClockMinute) return;
    SetFillStyle(SolidFill, 15);
    Bar(585, 20, 625, 28);  // the clock's five cells, so a shorter time leaves nothing behind
    SetColor(0);
    OutTextXY(585, 20, clockText(hour, minute));
    clockState.lastClockMinute = minute;
}

void resetClock() { clockState.lastClockMinute = 0xFFFF; }
