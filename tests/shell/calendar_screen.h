#pragma once
// What the calendar screen's month grid looks like in a replay run: where the
// day numbers stand, which cell has the cursor, which cells are framed.

#include <string>
#include <vector>

#include "support/replay.h"

// The grid as the last drawing of the month left it in the trace.
struct DrawnMonth {
    std::string year;             // the text at (100, 70)
    std::string monthName;        // the text at (85, 85)
    std::vector<TextEvent> days;  // the day numbers, in drawing order
};

// Finds the last month drawn on page 0 (before the exit banner).
inline DrawnMonth lastDrawnMonth(const ReplayResult& run) {
    const std::vector<TextEvent> texts = run.texts();
    DrawnMonth month;
    size_t start = texts.size();
    for (size_t i = 0; i < texts.size(); ++i) {
        const TextEvent& t = texts[i];
        if (t.page == 0 && t.font == "default" && t.x == 100 && t.y == 70) start = i;
    }
    if (start == texts.size()) return month;
    month.year = texts[start].text;
    for (size_t i = start + 1; i < texts.size(); ++i) {
        const TextEvent& t = texts[i];
        if (t.page != 0 || t.font != "default") break;
        if (t.x == 85 && t.y == 85) {
            month.monthName = t.text;
            continue;
        }
        if (t.y < 120) continue;  // the weekday header
        if (t.x > 213 || t.y > 203) break;
        month.days.push_back(t);
    }
    return month;
}

// The grid cell of a day: column 1 (Monday) … 7 (Sunday), row 1 … 6.
struct Cell {
    int baseX;  // 25 x column
    int textY;  // 120 + 15 x (row − 1)
};
inline Cell cellOf(int firstColumn, int day) {
    const int slot = firstColumn - 1 + day - 1;
    return {25 * (slot % 7 + 1), 120 + 15 * (slot / 7)};
}

// The cursor block inverts the paper at its top left corner and right of the
// digits; other cells keep them white. (Its bottom row lies on the panel's
// outline in row 6.)
inline bool cursorOn(const Image& page, Cell cell) {
    return page.at(cell.baseX + 7, cell.textY - 2) == 0 &&
           page.at(cell.baseX + 27, cell.textY + 7) == 0;
}
inline bool paperAt(const Image& page, Cell cell) {
    return page.at(cell.baseX + 7, cell.textY - 2) == 15 &&
           page.at(cell.baseX + 27, cell.textY + 7) == 15;
}
// The magenta frame one pixel outside the cursor block.
inline bool framed(const Image& page, Cell cell) {
    return page.at(cell.baseX + 6, cell.textY - 3) == 5 &&
           page.at(cell.baseX + 28, cell.textY + 9) == 5;
}
