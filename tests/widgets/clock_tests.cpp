// The clock in the title strip: its format, when it draws, and its clearing bar.

#include <gtest/gtest.h>

#include <string>

#include "fake_host.h"
#include "platform/graph.h"
#include "widgets/widgets.h"

namespace {

// Sets the scripted host's clock, calls showClock() and checks the recorded texts and the pixels
// left on the page. The widget remembers the minute it last drew in clockState.lastClockMinute, so
// a test that wants another drawing changes the minute or calls resetClock() first.
class ClockTest : public WidgetTest {
protected:
    void at(uint16_t hour, uint16_t minute, uint16_t second = 0) {
        fake.clock.hour = hour;
        fake.clock.minute = minute;
        fake.clock.second = second;
    }
};

TEST_F(ClockTest, HoursAndTwoDigitMinutes) {
    struct {
        uint16_t hour, minute;
        const char* text;
    } const cases[] = {
        {0, 5, "0:05"}, {13, 7, "13:07"},  {9, 5, "9:05"},
        {0, 0, "0:00"}, {23, 59, "23:59"}, {12, 10, "12:10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fake.texts.clear();
        resetClock();
        at(c.hour, c.minute);
        // A colour other than the expected 0, so the check below proves that showClock() picks its
        // own.
        SetColor(4);
        showClock();
        ASSERT_EQ(fake.texts.size(), 1u);
        EXPECT_EQ(fake.texts[0].text, c.text);
        EXPECT_EQ(fake.texts[0].x, 585);
        EXPECT_EQ(fake.texts[0].y, 20);
        EXPECT_EQ(fake.texts[0].colour, 0);
        EXPECT_EQ(clockState.lastClockMinute, c.minute);
    }
}

TEST_F(ClockTest, MidnightClearsAllFiveCells) {
    // Colour 3 around the clock makes the edge of the clearing bar visible: pixels one step
    // outside it must stay 3.
    SetFillStyle(SolidFill, 3);
    Bar(570, 10, 639, 40);
    SetFillStyle(SolidFill, 15);
    at(23, 59);
    showClock();
    at(0, 0);
    showClock();
    // The fifth cell, which held the 9 of 23:59, is blank; the bar ends where it should.
    EXPECT_EQ(coloursIn(617, 20, 625, 28), 1u << 15);
    // At 8 pixels a cell, 23:59 covers x 585 to 624, but 0:00 ends at 616, so the old fifth cell
    // needs clearing.
    EXPECT_EQ(coloursIn(585, 20, 625, 28), (1u << 15) | (1u << 0));
    EXPECT_EQ(pixel(584, 24), 3);
    EXPECT_EQ(pixel(626, 24), 3);
    EXPECT_EQ(pixel(600, 19), 3);
    EXPECT_EQ(pixel(600, 29), 3);
    FillSettingsType fill;
    GetFillSettings(fill);
    EXPECT_EQ(fill.color, 15);
    EXPECT_EQ(GetColor(), 0);
}

TEST_F(ClockTest, DrawsOncePerMinuteAndAgainAfterAReset) {
    at(10, 30, 0);
    showClock();
    at(10, 30, 59);
    SetColor(4);
    showClock();
    EXPECT_EQ(fake.texts.size(), 1u);
    EXPECT_EQ(GetColor(), 4);  // nothing drawn, nothing set
    resetClock();
    showClock();
    EXPECT_EQ(fake.texts.size(), 2u);
    at(10, 31);
    showClock();
    ASSERT_EQ(fake.texts.size(), 3u);
    EXPECT_EQ(fake.texts[2].text, "10:31");
}

TEST_F(ClockTest, DrawsOnTheActivePage) {
    SetActivePage(1);
    showClock();
    ASSERT_EQ(fake.texts.size(), 1u);
    EXPECT_EQ(fake.texts[0].page, 1);
    // The bar's bottom right corner: white on page 1, still black on page 0.
    EXPECT_EQ(pagePixel(1, 625, 28), 15);
    EXPECT_EQ(pagePixel(0, 625, 28), 0);
    SetActivePage(0);
}

}  // namespace
