#pragma once
// A printable calendar page: a month of day boxes with their notes and the
// contacts' birthdays, or a year of twelve small months with the noted days set
// off. The layout is plain geometry in points (1/72 inch, from the page's top
// left) and texts; a backend (the PDF of dayvane-data, the web page's SVG)
// only draws it, so that both print the same page. Texts are measured by the
// backend alone: a text is placed at its baseline and cut at its clip box.

#include <string>
#include <vector>

#include "exchange/anniversaries.h"
#include "exchange/calendarevent.h"

// A sheet of paper in points, as the paper library gives it (portrait).
struct PaperSize {
    std::string name;  // "a4", "letter"
    double width = 0;
    double height = 0;
};
inline const PaperSize PaperA4{"a4", 595.276, 841.89};

struct PageColour {
    double red = 0, green = 0, blue = 0;
    bool operator==(const PageColour&) const = default;
};

struct PageRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// A rectangle filled and then outlined; a width of 0 draws no outline.
struct PageBox {
    PageRect rect;
    bool filled = false;
    PageColour fill;
    double lineWidth = 0;
    PageColour line;
};

enum class TextAlign { Left, Centre, Right };

// One line of text. With Centre or Right, x is the middle or the right end.
struct PageText {
    double x = 0, y = 0;  // the baseline's start (see align)
    double size = 10;     // the font's size in points
    bool bold = false;
    TextAlign align = TextAlign::Left;
    PageColour colour;
    std::string text;  // UTF-8
    int clip = -1;     // the index of its clip box in CalendarPage::clips; -1: none
};

// The page: boxes drawn first, in order, then the texts over them.
struct CalendarPage {
    double width = 0, height = 0;  // points
    std::string title;             // "December 2026", "2026": the document's and the job's
    std::vector<PageRect> clips;
    std::vector<PageBox> boxes;
    std::vector<PageText> texts;
};

// The font every backend draws with: it has every character of code page 437.
inline constexpr const char* PageFontFamily = "DejaVu Sans";
// Every side of the sheet kept clear: a printer cannot print at its edge.
inline constexpr double PageMargin = 2.0 * 72.0 / 2.54;  // 2 cm

// What a day of the month shows.
struct DayContent {
    std::vector<std::string> anniversaries;  // "Aino Virtanen 41", UTF-8
    std::vector<std::string> lines;          // the note's lines, UTF-8, as shown
};

struct MonthContent {
    int year = 0;
    int month = 0;  // 1 … 12
    CivilDay today;
    std::vector<DayContent> days;  // [0] is the 1st; one a day of the month
};

struct YearContent {
    int year = 0;
    CivilDay today;
    std::vector<CivilDay> noted;  // the days that have a note
};

// "December".
const char* englishMonthName(int month);

// The birthday or anniversary as a day's box shows it: "Aino Virtanen 41",
// "Aino Virtanen" when the year is not known; an anniversary as "Aino
// Virtanen, 16th anniversary".
std::string anniversaryLabel(const AnniversaryOnDay& anniversary);

// A month on one sheet turned sideways (landscape): the title, the weekday
// heads Monday first, a box a day with its number, its birthdays and its note's
// lines, as many as fit, then "…"; today's box set off.
CalendarPage monthPage(const MonthContent& content, const PaperSize& paper);

// A year on one sheet turned sideways: twelve small months, four across, the
// noted days set off, today framed.
CalendarPage yearPage(const YearContent& content, const PaperSize& paper);

// The page as an SVG document (sized in points), for a browser to print.
std::string svgOf(const CalendarPage& page);
