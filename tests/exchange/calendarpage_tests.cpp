// The printed calendar's layout: where its boxes and texts go on the sheet,
// checked on the layout itself (what every backend draws), and its SVG.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/calendarpage.h"

namespace {

// Lays out hand-made month and year contents and checks the resulting boxes, clips and texts as
// plain data, so no drawing backend is needed. A text's clip is an index into the page's clips,
// which on a month page is the day number minus one; a negative clip marks a text outside the day
// boxes. The last test turns such a layout into an SVG string and looks for pieces of it.
const PaperSize Letter{"letter", 612, 792};

// The small tolerance lets an inner edge lie on the outer one despite rounding in the sums.
bool inside(const PageRect& inner, const PageRect& outer) {
    const double e = 1e-6;
    return inner.x >= outer.x - e && inner.y >= outer.y - e &&
           inner.x + inner.width <= outer.x + outer.width + e &&
           inner.y + inner.height <= outer.y + outer.height + e;
}

// Boxes that merely share an edge do not count as overlapping, as neighbouring days may touch.
bool overlap(const PageRect& a, const PageRect& b) {
    const double e = 1e-6;
    return a.x < b.x + b.width - e && b.x < a.x + a.width - e && a.y < b.y + b.height - e &&
           b.y < a.y + a.height - e;
}

// Days are indexed from 0, so days[8] is the 9th and days[23] the 24th. The date in the braces, 20
// December, is today.
MonthContent december(const std::vector<std::string>& ninth) {
    MonthContent content{2026, 12, {2026, 12, 20}, std::vector<DayContent>(31)};
    content.days[8].lines = ninth;
    content.days[23].anniversaries = {"Aino Virtanen 41"};
    content.days[23].lines = {"Christmas Eve"};
    return content;
}

std::vector<std::string> texts(const CalendarPage& page, int clip) {
    std::vector<std::string> out;
    for (const PageText& t : page.texts)
        if (t.clip == clip) out.push_back(t.text);
    return out;
}

TEST(CalendarPage, TheMonthIsLandscapeWithinTheMarginsAndItsDaysCutAtTheirOwnBoxes) {
    for (const PaperSize& paper : {PaperA4, Letter}) {
        SCOPED_TRACE(paper.name);
        const CalendarPage page = monthPage(december({"a"}), paper);
        EXPECT_EQ(page.title, "December 2026");
        // The longer side must become the width: Letter, 612 by 792, gives a page 792 wide and 612
        // high.
        EXPECT_DOUBLE_EQ(page.width, std::max(paper.width, paper.height));
        EXPECT_DOUBLE_EQ(page.height, std::min(paper.width, paper.height));
        const PageRect printable{PageMargin, PageMargin, page.width - 2 * PageMargin,
                                 page.height - 2 * PageMargin};
        for (const PageBox& box : page.boxes) EXPECT_TRUE(inside(box.rect, printable));
        for (const PageText& text : page.texts) {
            EXPECT_GE(text.x, PageMargin);
            EXPECT_LE(text.x, page.width - PageMargin);
            // y grows downwards and marks the foot of the text, so its top is taken as y minus the
            // size.
            EXPECT_GE(text.y - text.size, PageMargin);
        }
        // One clip box a day, each inside the printable part, none over another.
        ASSERT_EQ(page.clips.size(), 31u);
        for (size_t i = 0; i < page.clips.size(); ++i) {
            EXPECT_TRUE(inside(page.clips[i], printable));
            for (size_t j = i + 1; j < page.clips.size(); ++j)
                EXPECT_FALSE(overlap(page.clips[i], page.clips[j])) << i << " " << j;
        }
        // December 2026 begins on a Tuesday: 5 weeks of 7 boxes, and today's frame.
        EXPECT_EQ(page.boxes.size(), 35u + 1u);
    }
}

TEST(CalendarPage, ADayShowsItsBirthdaysThenItsLinesAsManyAsFitThenAnEllipsis) {
    std::vector<std::string> full;
    // 25 lines are more than a day's box can show, which forces the ellipsis.
    for (int n = 1; n <= 25; ++n) full.push_back("line " + std::to_string(n));
    const CalendarPage page = monthPage(december(full), PaperA4);
    const std::vector<std::string> ninth = texts(page, 8);
    ASSERT_GE(ninth.size(), 4u);  // the number, some lines, the ellipsis
    EXPECT_EQ(ninth.front(), "9");
    EXPECT_EQ(ninth.back(), "\u2026");
    for (size_t n = 1; n + 1 < ninth.size(); ++n) EXPECT_EQ(ninth[n], full[n - 1]);
    EXPECT_EQ(texts(page, 23),
              (std::vector<std::string>{"24", "Aino Virtanen 41", "Christmas Eve"}));
    // Every text of a day ends above its box's bottom.
    for (const PageText& text : page.texts)
        if (text.clip >= 0) {
            // The cast comes after the check for a negative clip, which would otherwise become a
            // huge index.
            const PageRect& box = page.clips[static_cast<size_t>(text.clip)];
            EXPECT_LE(text.y, box.y + box.height);
        }
    // Lines that fit are all shown, without an ellipsis.
    const std::vector<std::string> few = texts(monthPage(december({"x", "y"}), PaperA4), 8);
    EXPECT_EQ(few, (std::vector<std::string>{"9", "x", "y"}));
}

TEST(CalendarPage, TheYearSetsOffItsNotedDaysAndFramesToday) {
    // Today, 20 December, is not among the noted days, so the filled boxes and the frame are
    // counted apart.
    const YearContent content{2026, {2026, 12, 20}, {{2026, 1, 5}, {2026, 12, 19}}};
    const CalendarPage page = yearPage(content, PaperA4);
    EXPECT_EQ(page.title, "2026");
    int filled = 0, framed = 0;
    for (const PageBox& box : page.boxes) {
        // A bool adds 0 or 1, so these sums count the boxes.
        filled += box.filled;
        framed += box.lineWidth > 0;
    }
    EXPECT_EQ(filled, 2);
    EXPECT_EQ(framed, 1);
    int bold = 0, months = 0;
    for (const PageText& text : page.texts) {
        if (text.text == "5" || text.text == "19") bold += text.bold;
        // A text can equal at most one month name, so a total of 12 fits each name being drawn
        // once.
        for (int m = 1; m <= 12; ++m) months += text.text == englishMonthName(m);
    }
    EXPECT_EQ(bold, 2);  // of all the 5ths and 19ths, the two noted
    EXPECT_EQ(months, 12);
}

TEST(CalendarPage, TheSvgHasTheLayoutsTextsEscapedAndItsClips) {
    // The first line holds the characters that XML markup reserves, the second a control
    // character. XML 1.0 does not allow that one even when escaped, so a space is expected in its
    // place.
    MonthContent content = december({"Tom & <Jerry> \"quoted\"", std::string("bell\x07")});
    const std::string svg = svgOf(monthPage(content, PaperA4));
    // 841.89 is the longer side of A4 in points, so the landscape size must reach the SVG.
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"841.89pt\"", 0), 0u);
    EXPECT_NE(svg.find("<title>December 2026</title>"), std::string::npos);
    EXPECT_NE(svg.find(">Tom &amp; &lt;Jerry&gt; &quot;quoted&quot;</text>"), std::string::npos);
    EXPECT_NE(svg.find(">bell </text>"), std::string::npos);
    // Clip ids count from 0 like the days: c30 belongs to the 31st, and c8 cuts the texts of the
    // 9th.
    EXPECT_NE(svg.find("<clipPath id=\"c30\">"), std::string::npos);
    EXPECT_NE(svg.find("clip-path=\"url(#c8)\""), std::string::npos);
    // Seven characters are the closing tag's six and the newline.
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

}  // namespace
