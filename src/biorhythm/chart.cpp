// The biorhythm chart: one column of 20 pixels a day of the chosen month, and
// for each person the physical, emotional and intellectual curves drawn through
// a table of heights, one point a day.

#include <string>

#include "biorhythm/biorhythmparts.h"
#include "platform/graph.h"

namespace {

// Curve heights in the chart's own coordinates (0 top, 75 the centre line, 150
// bottom); entry k is day k of the cycle, day 1 being the birthday. [0] unused.
constexpr int16_t physicalCurve[24] = {0,  75, 60,  45,  30,  20,  15,  12,  15,  20,  30,  45,
                                       64, 86, 105, 120, 130, 135, 138, 135, 130, 120, 105, 90};
constexpr int16_t emotionalCurve[29] = {0,   75,  60,  45,  35,  25,  20,  15,  12,  15,
                                        20,  25,  35,  45,  60,  75,  90,  105, 115, 125,
                                        130, 135, 138, 135, 130, 125, 115, 105, 90};
constexpr int16_t intellectualCurve[34] = {
    0,  75, 65, 55, 45,  35,  26,  20,  15,  12,  15,  20,  26,  34,  44,  53, 62,
    71, 79, 88, 97, 106, 116, 124, 130, 135, 138, 135, 130, 124, 115, 105, 95, 85};

struct Cycle {
    int period;             // days of the cycle
    const int16_t* height;  // height[1 … period]
    Colour colour;
};
constexpr Cycle cycles[3] = {
    {23, physicalCurve, Green},
    {28, emotionalCurve, LightRed},
    {33, intellectualCurve, LightBlue},
};

// The polyline through the cycle's heights from the 1st of the month on, 20
// pixels a day, in whole cycles until the chart's widest month is passed; the
// viewport cuts off what lies beyond the month drawn.
void drawCycle(const Cycle& cycle, int32_t dayCount) {
    SetColor(cycle.colour);
    const int start = cycleDayOfFirst(dayCount, cycle.period);
    MoveTo(0, cycle.height[start]);
    int x = 20;
    for (int k = start + 1; k <= cycle.period; ++k, x += 20) LineTo(x, cycle.height[k]);
    do {
        for (int k = 1; k <= cycle.period; ++k, x += 20) LineTo(x, cycle.height[k]);
    } while (x <= 620);
}

}  // namespace

int chartMonthDays(int month, bool leap) {
    switch (month) {
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2:
            return leap ? 29 : 28;
        default:
            return 31;
    }
}

int cycleDayOfFirst(int32_t dayCount, int period) {
    const int day = static_cast<int>(dayCount % period);
    return day == 0 ? period : day;
}

void drawChart() {
    const int days =
        chartMonthDays(dateTextNumber(biorhythm.dateText[3], 1, 2), biorhythm.leapFlag);
    const int width = days * 20;

    // Right of the chart the panel colour takes back the columns and day
    // numbers of a longer month drawn before; the chart area loses its curves.
    SetFillStyle(SolidFill, 3);
    Bar(width + 11, 110, 634, 270);
    SetFillStyle(SolidFill, 15);
    Bar(10, 120, width + 10, 270);

    for (int d = 1; d <= days; ++d) {
        const int left = 10 + 20 * (d - 1);
        SetColor(7);
        MoveTo(left, 120);
        LineRel(0, 150);
        SetColor(0);
        // One- and two-digit numbers both centred over their column.
        OutTextXY(d < 10 ? left + 7 : left + 3, 110, std::to_string(d));
    }
    Rectangle(10, 120, width + 10, 270);
    MoveTo(10, 195);
    LineRel(width, 0);  // the centre line
    SetViewPort(10, 120, width + 10, 270, true);
}

void drawCurves(int person) {
    if (biorhythm.dayCount < 0) return;  // a month before the birth has no cycle day to start from
    SetLineStyle(person == 2 ? DottedLn : SolidLn, 0, NormWidth);
    for (const Cycle& cycle : cycles) drawCycle(cycle, biorhythm.dayCount);
}

void computeAndDraw() {
    const int persons = biorhythm.dateText[2].empty() ? 1 : 2;
    for (int person = 1; person <= persons; ++person) {
        countDays(person);
        if (person == 1) drawChart();
        biorhythm.leapFlag = false;
        drawCurves(person);
    }
    SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
    SetFillStyle(SolidFill, 15);
    SetColor(0);
    SetLineStyle(SolidLn, 0, NormWidth);
}
