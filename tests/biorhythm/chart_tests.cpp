// The chart and the curves drawn in-process on the graphics surface: where the
// curve points fall for a known day count, the grid of the month, the second
// person dotted, a month before a birth, and the drawing state left behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biorhythm/biorhythmparts.h"
#include "biorhythm/curvepoints.h"
#include "platform/graph.h"
#include "platform/quiethost.h"

namespace {

using namespace curvepoints;

// A quiet host that records the texts drawn.
class DrawingHost : public QuietHost {
public:
    struct Text {
        int page, x, y, colour;
        std::string text;
    };
    std::vector<Text> texts;

    void onText(int page, int x, int y, int colour, int, int, std::string_view text) override {
        texts.push_back({page, x, y, colour, std::string(text)});
    }
};

class ChartTest : public ::testing::Test {
protected:
    DrawingHost fake;

    void SetUp() override {
        setHost(&fake);
        RegisterGraphDriver(LinkedDriver::EgaVga);
        RegisterGraphFont(LinkedFont::Triplex);
        int driver = VGA, mode = VGAMed;
        InitGraph(driver, mode, "");
        ASSERT_EQ(GraphResult(), grOk);
        SetActivePage(1);
        SetColor(0);
        SetFillStyle(SolidFill, 4);
        Bar(0, 0, 639, 349);  // red, so that every pixel the chart leaves alone shows
        SetFillStyle(SolidFill, 15);
    }
    void TearDown() override { setHost(nullptr); }

    void draw(const char* first, const char* second, const char* month) {
        biorhythm.dateText[1].assign(first);
        biorhythm.dateText[2].assign(second);
        biorhythm.dateText[3].assign(month);
        biorhythm.leapFlag = false;
        computeAndDraw();
    }
    static uint8_t pixel(int x, int y) { return pagePixel(1, x, y); }
    static int count(int x1, int y1, int x2, int y2, int colour) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += pixel(x, y) == colour;
        return n;
    }
    bool drewText(int x, int y, const std::string& text) const {
        for (const auto& t : fake.texts)
            if (t.page == 1 && t.x == x && t.y == y && t.colour == 0 && t.text == text) return true;
        return false;
    }
    // Columns of the chart without a single pixel of the colour.
    static int columnsWithout(int colour, int days) {
        int empty = 0;
        for (int x = 10; x <= 10 + 20 * days; ++x) empty += count(x, 120, x, 270, colour) == 0;
        return empty;
    }
};

TEST_F(ChartTest, CurvePointsOfAKnownDayCount) {
    draw("15 06 1970 ", "", "07 1970 ");  // the 1st of July is day 17
    ASSERT_EQ(biorhythm.dayCount, 17);
    // Up to the 1st of August on the right edge; a point stays in its cycle's
    // colour unless a curve drawn later passes within two pixels of it.
    for (int d = 1; d <= 32; ++d) {
        for (int c = 0; c < 3; ++c) {
            if (coveredByLaterCycle(c, 17, d)) continue;
            EXPECT_EQ(pixel(pointX(d), curveY(cycleSpecs[c], 17, d)), cycleSpecs[c].colour)
                << "cycle " << c << " day " << d;
        }
    }
    // The intellectual curve, drawn last, is a solid unbroken line.
    EXPECT_EQ(columnsWithout(9, 31), 0);
}

TEST_F(ChartTest, GridOfAThirtyOneDayMonth) {
    draw("15 06 1970", "", "07 1970");
    for (int d = 1; d <= 31; ++d)
        EXPECT_TRUE(
            drewText(d < 10 ? 17 + 20 * (d - 1) : 13 + 20 * (d - 1), 110, std::to_string(d)))
            << d;
    EXPECT_EQ(fake.texts.size(), 31u);
    // Grey day lines inside, black outline and centre line, white elsewhere.
    EXPECT_GE(count(30, 121, 30, 269, 7), 140);
    EXPECT_EQ(count(10, 120, 10, 270, 0) + count(10, 120, 10, 270, 2) +
                  count(10, 120, 10, 270, 12) + count(10, 120, 10, 270, 9),
              151);
    EXPECT_EQ(pixel(630, 125), 0);
    EXPECT_EQ(count(10, 120, 630, 120, 0), 621);
    EXPECT_EQ(count(10, 270, 630, 270, 0), 621);
    EXPECT_GE(count(10, 195, 630, 195, 0), 560);
    EXPECT_EQ(pixel(15, 125), 15);
    EXPECT_EQ(count(631, 110, 634, 270, 3), 4 * 161);  // the panel right of the chart
    EXPECT_EQ(pixel(635, 200), 4);                     // ... and not beyond it
    EXPECT_EQ(pixel(9, 200), 4);
}

TEST_F(ChartTest, ShorterMonthGivesItsExtraColumnsBackToThePanel) {
    draw("15 06 1960", "", "07 1970");
    fake.texts.clear();
    draw("15 06 1960", "", "02 1970");
    EXPECT_EQ(fake.texts.size(), 28u);
    EXPECT_EQ(count(571, 110, 634, 270, 3), 64 * 161);
    EXPECT_EQ(count(10, 120, 570, 120, 0), 561);
    EXPECT_EQ(columnsWithout(9, 28), 0);
}

TEST_F(ChartTest, LeapFebruaryHas29Days) {
    const struct {
        const char* first;
        const char* second;
        const char* month;
        int days;
    } cases[] = {
        {"01 01 2000", "", "02 2008", 29},            // born before it
        {"29 02 2004", "", "02 2004", 29},            // born in it
        {"01 01 2009", "", "02 2008", 28},            // born after it
        {"01 01 2009", "01 01 2000", "02 2008", 28},  // only the first person's year counts
        {"01 01 2000", "", "02 2012", 29},            // after 2008 as the calendar has it
        {"01 01 2030", "", "02 2028", 29},            // ... whoever is born when
        {"01 01 2000", "", "02 2100", 28},            // not 2100
        {"01 01 1800", "", "02 1900", 28},            // nor 1900
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.month);
        fake.texts.clear();
        draw(c.first, c.second, c.month);
        EXPECT_EQ(fake.texts.size(), static_cast<size_t>(c.days));
        EXPECT_EQ(pixel(10 + 20 * c.days, 125), 0);  // the right edge of the chart
        EXPECT_EQ(pixel(10 + 20 * c.days + 1, 125), 3);
        EXPECT_FALSE(biorhythm.leapFlag);  // cleared before the curves
    }
}

TEST_F(ChartTest, SecondPersonIsDrawnOverTheFirst) {
    draw("15 06 1970", "", "07 1970");
    std::vector<uint8_t> one(pagePixels(1), pagePixels(1) + ScreenWidth * ScreenHeight);
    draw("15 06 1970", "01 01 1970", "07 1970");
    int changed = 0;
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            const uint8_t now = pixel(x, y);
            if (now == one[y * ScreenWidth + x]) continue;
            ++changed;
            // Only curve pixels are added, and only inside the chart.
            EXPECT_TRUE(now == 2 || now == 12 || now == 9) << x << "," << y;
            EXPECT_TRUE(x >= 10 && x <= 630 && y >= 120 && y <= 270) << x << "," << y;
        }
    }
    EXPECT_GT(changed, 500);
    EXPECT_EQ(biorhythm.dayCount, 182);  // the second person's, drawn last
}

TEST_F(ChartTest, MonthBeforeABirthDrawsNoCurvesOfThatPerson) {
    draw("01 01 1980", "", "07 1970");
    EXPECT_LT(biorhythm.dayCount, 0);
    for (int colour : {2, 12, 9}) EXPECT_EQ(count(10, 120, 630, 270, colour), 0) << colour;
    EXPECT_EQ(fake.texts.size(), 31u);  // the grid is drawn all the same

    // The other person's curves are, dotted: many columns lack a pixel.
    draw("01 01 1980", "15 06 1970", "07 1970");
    EXPECT_EQ(biorhythm.dayCount, 17);
    EXPECT_GT(columnsWithout(9, 31), 150);
    EXPECT_LT(columnsWithout(9, 31), 450);
    EXPECT_EQ(pixel(pointX(1), curveY(cycleSpecs[2], 17, 1)), 9);  // each segment starts drawn

    // A person born later only as the second: the first one's curves stay.
    draw("15 06 1970", "01 01 1980", "07 1970");
    EXPECT_EQ(columnsWithout(9, 31), 0);
}

TEST_F(ChartTest, ZeroDayCountStartsWithTheTablesLastEntries) {
    draw("02 07 1970", "", "07 1970");
    ASSERT_EQ(biorhythm.dayCount, 0);
    EXPECT_EQ(pixel(10, 120 + 85), 9);   // intellectual day 33
    EXPECT_EQ(pixel(30, 120 + 75), 9);   // then its day 1
    EXPECT_EQ(pixel(10, 120 + 90), 12);  // emotional day 28 (physical's, 90, is drawn under it)
}

TEST_F(ChartTest, DrawingStateIsRestored) {
    draw("15 06 1970", "01 01 1970", "07 1970");
    EXPECT_EQ(GetColor(), 0);
    FillSettingsType fill;
    GetFillSettings(fill);
    EXPECT_EQ(fill.pattern, SolidFill);
    EXPECT_EQ(fill.color, 15);
    // The whole screen is the viewport again, and lines are solid.
    Line(0, 0, 15, 0);
    EXPECT_EQ(count(0, 0, 15, 0, 0), 16);
    Bar(636, 345, 639, 349);
    EXPECT_EQ(count(636, 345, 639, 349, 15), 20);
}

TEST(DrawChart, LeavesTheChartViewportSet) {
    // drawChart alone (the mode's empty chart) is relative to the chart's corner.
    DrawingHost fake;
    setHost(&fake);
    RegisterGraphDriver(LinkedDriver::EgaVga);
    RegisterGraphFont(LinkedFont::Triplex);
    int driver = VGA, mode = VGAMed;
    InitGraph(driver, mode, "");
    biorhythm.dateText[3].assign("04 2026 ");
    biorhythm.leapFlag = false;
    drawChart();
    SetColor(14);
    Line(-5, 5, 700, 5);  // cut to the 30-day chart
    EXPECT_EQ(pagePixel(0, 10, 125), 14);
    EXPECT_EQ(pagePixel(0, 610, 125), 14);
    EXPECT_NE(pagePixel(0, 611, 125), 14);
    EXPECT_NE(pagePixel(0, 9, 125), 14);
    SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
    SetColor(0);
    setHost(nullptr);
}

}  // namespace
