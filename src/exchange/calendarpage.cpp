/*
 * Lays out a month or a year as boxes, texts and clip rectangles in points, and writes such a page
 * as SVG. monthPage and yearPage only append to a CalendarPage and svgOf only reads it, so all
 * positions are settled before drawing. Appending order is painting order: a later box covers an
 * earlier one, and the texts come after the boxes. A text names its clip rectangle by index, so
 * clips must keep their order once texts refer to them. Both layouts rest on the same Monday-first
 * cell arithmetic.
 */
#include "exchange/calendarpage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Components run from 0 to 1. svgOf writes no fill for a text in this colour, because SVG's
// default is black; with another value here such texts would still come out black.
constexpr PageColour Black{0, 0, 0};
constexpr PageColour GridLine{0.35, 0.35, 0.35};
constexpr PageColour OtherMonth{0.94, 0.94, 0.94};
constexpr PageColour TodayFill{0.86, 0.86, 0.86};
constexpr PageColour NotedFill{0.74, 0.74, 0.74};
constexpr PageColour HeadText{0.15, 0.15, 0.15};
// Sundays in red, as the organiser's month shows them in their own colour;
// dark enough to read in grey on a printer without colour.
constexpr PageColour Sunday{0.70, 0.0, 0.0};
constexpr PageColour AnniversaryText{0.0, 0.20, 0.55};

// Entry 0 is a filler, so that a month number from 1 to 12 is the index itself.
constexpr const char* MonthNames[13] = {"",        "January",  "February", "March",  "April",
                                        "May",     "June",     "July",     "August", "September",
                                        "October", "November", "December"};
constexpr const char* WeekdayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                         "Friday", "Saturday", "Sunday"};
constexpr const char* WeekdayLetters[7] = {"M", "T", "W", "T", "F", "S", "S"};

// The sheet turned sideways: a month's seven columns want the width.
void landscape(CalendarPage& page, const PaperSize& paper) {
    // Takes the longer side as the width whichever way round the paper is given, so a sheet that
    // is already sideways stays so.
    page.width = std::max(paper.width, paper.height);
    page.height = std::min(paper.width, paper.height);
}

// 0 for Monday … 6 for Sunday.
int mondayColumn(CivilDay d) { return (weekdayOf(d) + 6) % 7; }

// The weeks (rows) the month touches, Monday first.
int weeksOf(int year, int month) {
    // The empty cells before the 1st count as days, and adding 6 rounds the division up: 31 days
    // from a Sunday give (6 + 31 + 6) / 7 = 6 rows, 28 days from a Monday (0 + 28 + 6) / 7 = 4.
    const int first = mondayColumn({year, month, 1});
    return (first + daysInMonth(year, month) + 6) / 7;
}

void addText(CalendarPage& page, PageText text) { page.texts.push_back(std::move(text)); }

// The box of a cell of a grid seven wide, counted row by row from its top left.
PageRect cellRect(double left, double top, int cell, double width, double height) {
    // Cell 9 is row 1, column 2; y grows downwards, so later weeks lie lower.
    const int row = cell / 7, column = cell % 7;
    return {left + column * width, top + row * height, width, height};
}

}  // namespace

// A month outside 1 to 12 gives an empty string instead of a read past the table.
const char* englishMonthName(int month) {
    return month >= 1 && month <= 12 ? MonthNames[month] : "";
}

// The anniversary pointer must be set. The test on years asks whether a number is known, not
// whether it is nonzero: a known 0 is still printed.
std::string anniversaryLabel(const AnniversaryOnDay& a) {
    const std::string& name = a.anniversary->name;
    if (a.anniversary->kind == AnniversaryKind::Birthday)
        return a.years ? name + " " + std::to_string(*a.years) : name;
    return name + ", " + (a.years ? ordinalOf(*a.years) + " " : std::string()) + "anniversary";
}

CalendarPage monthPage(const MonthContent& content, const PaperSize& paper) {
    CalendarPage page;
    landscape(page, paper);
    page.title = std::string(englishMonthName(content.month)) + " " + std::to_string(content.year);
    const double m = PageMargin;
    const double titleSize = 26, headSize = 11, numberSize = 14, lineSize = 9;
    const double lineHeight = lineSize * 1.2;
    addText(page, {page.width / 2, m + titleSize, titleSize, true, TextAlign::Centre, Black,
                   page.title, -1});

    // The 16 points beyond the two text sizes leave room for the weekday heads, whose baselines
    // stand 5 points above the grid.
    const double gridLeft = m, gridTop = m + titleSize + headSize + 16;
    const double columnWidth = (page.width - 2 * m) / 7;
    const int rows = weeksOf(content.year, content.month);
    // The rows share what height is left, so a month of six weeks has lower boxes, and room for
    // fewer lines, than one of five: about 71 against 86 points on A4.
    const double rowHeight = (page.height - m - gridTop) / rows;
    for (int c = 0; c < 7; ++c)
        addText(page, {gridLeft + (c + 0.5) * columnWidth, gridTop - 5, headSize, true,
                       TextAlign::Centre, c == 6 ? Sunday : HeadText, WeekdayNames[c], -1});

    const int firstColumn = mondayColumn({content.year, content.month, 1});
    const int days = daysInMonth(content.year, content.month);
    // The boxes of the days before the 1st and after the last, in grey: the
    // grid stays whole.
    for (int cell = 0; cell < rows * 7; ++cell) {
        // Zero or less before the 1st and above days after the last. With the 1st on a Wednesday
        // firstColumn is 2, so cell 0 is day -1 and cell 2 is day 1.
        const int day = cell - firstColumn + 1;
        const PageRect rect = cellRect(gridLeft, gridTop, cell, columnWidth, rowHeight);
        const bool inMonth = day >= 1 && day <= days;
        page.boxes.push_back({rect, !inMonth, OtherMonth, 0.75, GridLine});
    }
    for (int day = 1; day <= days; ++day) {
        const CivilDay d{content.year, content.month, day};
        const int cell = firstColumn + day - 1;
        const PageRect rect = cellRect(gridLeft, gridTop, cell, columnWidth, rowHeight);
        // Comes after the whole grid, so the fill lies over the day's plain box. An outline is
        // centred on its rectangle's edge, so the inset of 1.25, half the line width, puts its
        // outer side on the cell's edge and off the neighbours.
        if (d == content.today)
            page.boxes.push_back(
                {{rect.x + 1.25, rect.y + 1.25, rect.width - 2.5, rect.height - 2.5},
                 true,
                 TodayFill,
                 2.5,
                 Black});
        // A day's texts are cut at its box, a little inside the line.
        const int clip = static_cast<int>(page.clips.size());
        // The index was taken just before this push; the number, the lines and the "…" of the day
        // all use it.
        page.clips.push_back({rect.x + 2.5, rect.y + 2.5, rect.width - 5, rect.height - 5});
        const bool sunday = cell % 7 == 6;
        addText(page, {rect.x + 5, rect.y + 4 + numberSize * 0.8, numberSize, true, TextAlign::Left,
                       sunday ? Sunday : Black, std::to_string(day), clip});

        // Stands in for a day that content.days does not reach, so a list shorter than the month
        // leaves boxes with only their number.
        const DayContent empty;
        const DayContent& shown =
            static_cast<size_t>(day - 1) < content.days.size() ? content.days[day - 1] : empty;
        const double firstBaseline = rect.y + 4 + numberSize + 2 + lineSize * 0.8;
        const double room = rect.y + rect.height - 3 - (firstBaseline - lineSize * 0.8);
        const int fit = std::max(0, static_cast<int>(room / lineHeight));
        const size_t total = shown.anniversaries.size() + shown.lines.size();
        // Every line when they all fit; otherwise one line fewer and "…".
        const size_t drawn = total <= static_cast<size_t>(fit) ? total : std::max(0, fit - 1);
        // Anniversaries take the first places, so the note's lines are the first to be left out.
        // With room for 5, two anniversaries and five note lines show both anniversaries, two note
        // lines and "…".
        for (size_t n = 0; n < drawn; ++n) {
            const bool anniversary = n < shown.anniversaries.size();
            const std::string& text =
                anniversary ? shown.anniversaries[n] : shown.lines[n - shown.anniversaries.size()];
            addText(page, {rect.x + 5, firstBaseline + static_cast<double>(n) * lineHeight,
                           lineSize, anniversary, TextAlign::Left,
                           anniversary ? AnniversaryText : Black, text, clip});
        }
        // The "…" takes the place of the line given up above. A box too low for even one line gets
        // neither text nor "…".
        if (drawn < total && fit > 0)
            addText(page, {rect.x + 5, firstBaseline + static_cast<double>(drawn) * lineHeight,
                           lineSize, true, TextAlign::Left, Black, "\u2026", clip});
    }
    return page;
}

// No text here has a clip box: the small cells hold nothing but a day's number.
CalendarPage yearPage(const YearContent& content, const PaperSize& paper) {
    CalendarPage page;
    landscape(page, paper);
    page.title = std::to_string(content.year);
    const double m = PageMargin;
    const double titleSize = 26, gap = 18;
    addText(page, {page.width / 2, m + titleSize, titleSize, true, TextAlign::Centre, Black,
                   page.title, -1});
    const double top = m + titleSize + 14;
    const double blockWidth = (page.width - 2 * m - 3 * gap) / 4;
    const double blockHeight = (page.height - m - top - 2 * gap) / 3;
    const double nameSize = 12, headSize = 8, numberSize = 9;
    const double cellWidth = blockWidth / 7;
    const double daysTop = nameSize + headSize + 10;
    // Always six rows, the most a month can touch, so the cells are equally high in all twelve
    // blocks and months with fewer weeks leave space below.
    const double cellHeight = (blockHeight - daysTop) / 6;
    auto noted = [&](CivilDay d) {
        return std::find(content.noted.begin(), content.noted.end(), d) != content.noted.end();
    };
    for (int month = 1; month <= 12; ++month) {
        // Month 7 gives 6 / 4 = 1 and 6 % 4 = 2: second row, third block.
        const int blockRow = (month - 1) / 4, blockColumn = (month - 1) % 4;
        const double left = m + blockColumn * (blockWidth + gap);
        const double blockTop = top + blockRow * (blockHeight + gap);
        addText(page, {left + blockWidth / 2, blockTop + nameSize * 0.8, nameSize, true,
                       TextAlign::Centre, Black, englishMonthName(month), -1});
        for (int c = 0; c < 7; ++c)
            addText(page, {left + (c + 0.5) * cellWidth, blockTop + nameSize + 4 + headSize * 0.8,
                           headSize, true, TextAlign::Centre, c == 6 ? Sunday : HeadText,
                           WeekdayLetters[c], -1});
        const int firstColumn = mondayColumn({content.year, month, 1});
        for (int day = 1; day <= daysInMonth(content.year, month); ++day) {
            const CivilDay d{content.year, month, day};
            const int cell = firstColumn + day - 1;
            const PageRect rect = cellRect(left, blockTop + daysTop, cell, cellWidth, cellHeight);
            // The two marks are independent: a noted day is filled, today is framed, and a noted
            // today is both. The line width of 0 keeps a noted day that is not today without an
            // outline.
            const bool isNoted = noted(d), isToday = d == content.today;
            if (isNoted || isToday)
                page.boxes.push_back({{rect.x + 1.5, rect.y + 1, rect.width - 3, rect.height - 2},
                                      isNoted,
                                      NotedFill,
                                      isToday ? 1.5 : 0,
                                      Black});
            // y is a baseline, so the number is lowered by about a third of its size to look
            // centred in the cell.
            addText(page, {rect.x + rect.width / 2, rect.y + rect.height / 2 + numberSize * 0.36,
                           numberSize, isNoted, TextAlign::Centre, cell % 7 == 6 ? Sunday : Black,
                           std::to_string(day), -1});
        }
    }
    return page;
}

namespace {

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    // The format always writes decimals, so stripping zeros stops at the point at the latest and
    // cannot eat those of 100. A tiny negative value is left as "-0" and returned as "0".
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string colourOf(const PageColour& c) {
    // Exactly "#", six digits and the closing null. The clamp keeps each component within two
    // digits; 0.94 becomes 240, so that grey is "#f0f0f0".
    char text[8];
    auto byte = [](double v) {
        return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(c.red), byte(c.green), byte(c.blue));
    return text;
}

// Serves both attribute values and element text, hence the quote too. The cast to unsigned matters
// where char is signed: bytes of UTF-8 from 0x80 up would otherwise be negative and turn into
// spaces.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Control characters are not allowed in XML at all.
                out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

std::string rectAttributes(const PageRect& r) {
    return "x=\"" + number(r.x) + "\" y=\"" + number(r.y) + "\" width=\"" + number(r.width) +
           "\" height=\"" + number(r.height) + "\"";
}

}  // namespace

std::string svgOf(const CalendarPage& page) {
    std::string out;
    // A rough guess that only saves reallocations; a longer document still grows as needed.
    out.reserve(64 * (page.boxes.size() + page.texts.size() + page.clips.size()) + 512);
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(page.width) +
           "pt\" height=\"" + number(page.height) + "pt\" viewBox=\"0 0 " + number(page.width) +
           " " + number(page.height) + "\" font-family=\"'" + PageFontFamily +
           "', 'Verdana', sans-serif\" role=\"img\" aria-label=\"" + escaped(page.title) +
           "\">\n<title>" + escaped(page.title) + "</title>\n";
    // A white ground under everything, since an SVG has no background of its own.
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    if (!page.clips.empty()) {
        out += "<defs>\n";
        // The ids c0, c1 and so on are the indexes in page.clips, which the texts below refer to.
        for (size_t i = 0; i < page.clips.size(); ++i)
            out += "<clipPath id=\"c" + std::to_string(i) + "\"><rect " +
                   rectAttributes(page.clips[i]) + "/></clipPath>\n";
        out += "</defs>\n";
    }
    for (const PageBox& box : page.boxes) {
        out += "<rect " + rectAttributes(box.rect) + " fill=\"" +
               (box.filled ? colourOf(box.fill) : std::string("none")) + "\"";
        if (box.lineWidth > 0)
            out += " stroke=\"" + colourOf(box.line) + "\" stroke-width=\"" +
                   number(box.lineWidth) + "\"";
        out += "/>\n";
    }
    // Written after the boxes because SVG paints in document order; earlier, the filled boxes
    // would hide the texts. Weight, anchor, fill and clip are written only where they differ from
    // SVG's defaults.
    for (const PageText& text : page.texts) {
        out += "<text x=\"" + number(text.x) + "\" y=\"" + number(text.y) + "\" font-size=\"" +
               number(text.size) + "\"";
        if (text.bold) out += " font-weight=\"bold\"";
        if (text.align != TextAlign::Left)
            out += text.align == TextAlign::Centre ? " text-anchor=\"middle\""
                                                   : " text-anchor=\"end\"";
        if (text.colour != Black) out += " fill=\"" + colourOf(text.colour) + "\"";
        if (text.clip >= 0) out += " clip-path=\"url(#c" + std::to_string(text.clip) + ")\"";
        // Without xml:space runs of spaces would collapse and a note line would lose its indent.
        out += " xml:space=\"preserve\">" + escaped(text.text) + "</text>\n";
    }
    out += "</svg>\n";
    return out;
}
