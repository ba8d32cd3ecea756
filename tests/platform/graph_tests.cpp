// The graphics surface: drawing checked pixel by pixel in small areas, raster
// blocks byte by byte, text placement and the host events.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/graph.h"
#include "platform/quiethost.h"
#include "platform/rasterblock.h"

namespace {

// One text call as the host received it. The defaulted comparison covers all members in order, so
// a test checks a whole event in one expectation and a member added here joins that check.
struct TextEvent {
    int page, x, y, colour, font, size;
    std::string text;
    bool operator==(const TextEvent&) const = default;
};

// A quiet host whose adapter and registrations a test chooses, recording the
// events of the surface.
class RecordingHost : public QuietHost {
public:
    int adapter = VGA;
    bool failDriver = false, failFont = false;
    std::vector<TextEvent> texts;
    std::vector<std::string> pages;

    int detectAdapter() override { return adapter; }
    // Anything that is not the driver is answered with failFont, so the two switches fail
    // independently.
    bool registrationFails(Registration what) override {
        return what == Registration::Driver ? failDriver : failFont;
    }
    void onText(int page, int x, int y, int colour, int font, int size,
                std::string_view text) override {
        // The view does not own its characters, so the event keeps a copy that stays valid after
        // the call returns.
        texts.push_back({page, x, y, colour, font, size, std::string(text)});
    }
    // Both kinds of page change go into one list, so a test can check their order relative to each
    // other as well as their number.
    void onActivePage(int page) override { pages.push_back("active " + std::to_string(page)); }
    void onVisualPage(int page) override { pages.push_back("visual " + std::to_string(page)); }
};

// The single host that the tests share. SetUp resets it by assignment and not by making a new one,
// so the address given to setHost stays valid.
RecordingHost& recorder() {
    static RecordingHost h;  // lives as long as the test program: host() may be asked later
    return h;
}

// A page's pixels in a small area: '.' for colour 0, else the colour in hex.
std::vector<std::string> area(int x0, int y0, int w, int h, int page = 0) {
    std::vector<std::string> rows;
    for (int y = y0; y < y0 + h; ++y) {
        std::string row;
        for (int x = x0; x < x0 + w; ++x) {
            const int c = pagePixel(page, x, y);
            // The colour indexes a string of 16 digits, so it must lie in 0 to 15; colour 10 gives
            // 'A'. Coordinates are those of the page, whatever viewport is set.
            row += c == 0 ? '.' : "0123456789ABCDEF"[c];
        }
        rows.push_back(row);
    }
    return rows;
}

// A box with inclusive edges, so left 3 and right 5 give a width of 3. It starts inverted, with
// right at -1, and stays so when nothing is found; a test can therefore tell an empty box by right
// < 0.
struct Box {
    int left = ScreenWidth, top = ScreenHeight, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// The bounding box of the pixels of a colour on page 0.
Box inkBox(int colour) {
    // Starting from the inverted box, the first matching pixel sets all four edges through min and
    // max, with no special case for it.
    Box b;
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            if (pagePixel(0, x, y) != colour) continue;
            b.left = std::min(b.left, x);
            b.right = std::max(b.right, x);
            b.top = std::min(b.top, y);
            b.bottom = std::max(b.bottom, y);
        }
    }
    return b;
}

// Gives each test a fresh recorder and a newly initialised VGA surface. Tests that try several
// cases in one body call SetUp again themselves.
class Graph : public ::testing::Test {
protected:
    void SetUp() override {
        RecordingHost& h = recorder();
        // Drops recorded events and puts the adapter and failure switches back. This comes before
        // InitGraph so that whatever the surface reports from there on is still in the lists when
        // the test looks.
        h = RecordingHost();
        setHost(&h);
        int driver = VGA, mode = VGAMed;
        InitGraph(driver, mode, "");
        // Reading the result also resets it, so a test begins with no pending error. A fatal
        // failure leaves only this function: the framework then skips the test body, but a loop
        // that called SetUp by hand would go on.
        ASSERT_EQ(GraphResult(), grOk);
    }
    RecordingHost& rec() { return recorder(); }
};

// ---- Drawing, pixel by pixel ------------------------------------------------

struct Area {
    int x, y, w, h;
};

// One row of the drawing table: draw runs on a freshly initialised surface, then the checked area
// of page 0 is compared with expected. That holds h strings of w characters in the notation of
// area(), with '#' also allowed for colour 15.
struct DrawCase {
    const char* name;
    std::function<void()> draw;
    Area checked;
    std::vector<std::string> expected;
};

void solidFill(int colour) { SetFillStyle(SolidFill, colour); }

const std::vector<DrawCase>& drawCases() {
    // Built once, on the first call, and handed out by reference, so the cases must not be changed
    // by their users.
    static const std::vector<DrawCase> cases = {
        {"line inclusive of both ends",
         [] { Line(1, 1, 4, 1); },
         {0, 0, 6, 3},
         {"......", ".FFFF.", "......"}},
        {"line rounds to the nearest row",
         [] { Line(0, 0, 5, 2); },
         {0, 0, 7, 3},
         {"FF.....", "..FF...", "....FF."}},
        {"line reversed covers the same pixels",
         [] { Line(5, 2, 0, 0); },
         {0, 0, 7, 3},
         {"FF.....", "..FF...", "....FF."}},
        {"steep line", [] { Line(0, 0, 1, 3); }, {0, 0, 3, 4}, {"F..", "F..", ".F.", ".F."}},
        {"line clipped at the right edge",
         [] { Line(636, 1, 700, 1); },
         {634, 0, 6, 3},
         {"......", "..FFFF", "......"}},
        {"line at x = 640 draws nothing",
         [] { Line(640, 0, 640, 5); },
         {636, 0, 4, 6},
         {"....", "....", "....", "....", "....", "...."}},
        {"line at y = -2 draws nothing",
         [] { Line(0, -2, 5, -2); },
         {0, 0, 6, 2},
         {"......", "......"}},
        {"line entering from above the left corner",
         [] { Line(-2, -2, 3, 3); },
         {0, 0, 5, 5},
         {"F....", ".F...", "..F..", "...F.", "....."}},
        {"line clipped at the bottom",
         [] { Line(2, 347, 2, 400); },
         {0, 346, 4, 4},
         {"....", "..F.", "..F.", "..F."}},
        {"dotted line: two on, two off",
         [] {
             SetLineStyle(DottedLn, 0, NormWidth);
             // Column 10 is part of the line but falls on the third step of the pattern, which is
             // off: the lit columns are 0, 1, 4, 5, 8 and 9.
             Line(0, 0, 10, 0);
         },
         {0, 0, 12, 1},
         {"FF..FF..FF.."}},
        {"dotted line keeps its pattern where clipped",
         [] {
             SetLineStyle(DottedLn, 0, NormWidth);
             // The pattern is counted from the unclipped start at -1, so column 0 is its second
             // step and only one pixel shows before the gap. Counting from the screen edge would
             // give FF..FF..F instead.
             Line(-1, 0, 8, 0);
         },
         {0, 0, 9, 1},
         {"F..FF..FF"}},
        {"dotted rectangle starts the pattern anew on each side",
         [] {
             SetLineStyle(DottedLn, 0, NormWidth);
             // The left side shows the direction of drawing: rows 4 and 3 are lit, 2 and 1 are
             // not, and 0 is lit again, so its pattern runs from the bottom up. The right side
             // runs downwards from row 0.
             Rectangle(0, 0, 5, 4);
         },
         {0, 0, 6, 5},
         {"FF..FF", ".....F", "......", "F.....", "FF..FF"}},
        {"rectangle in the current colour",
         [] {
             SetColor(2);
             Rectangle(4, 3, 1, 1);
         },
         {0, 0, 6, 5},
         {"......", ".2222.", ".2..2.", ".2222.", "......"}},
        {"bar fills both corners, no outline",
         [] {
             SetColor(1);
             solidFill(4);
             // The current colour 1 must not appear: a bar uses the fill colour alone.
             Bar(1, 1, 3, 2);
         },
         {0, 0, 5, 4},
         {".....", ".444.", ".444.", "....."}},
        {"bar with its corners the other way round",
         [] {
             solidFill(4);
             Bar(3, 2, 1, 1);
         },
         {0, 0, 5, 4},
         {".....", ".444.", ".444.", "....."}},
        {"bar with empty fill clears to colour 0",
         [] {
             solidFill(4);
             Bar(0, 0, 4, 2);
             // The colour 4 given with the empty fill must have no effect; the inner pixels become
             // 0 and not 4.
             SetFillStyle(EmptyFill, 4);
             Bar(1, 1, 3, 1);
         },
         {0, 0, 5, 3},
         {"44444", "4...4", "44444"}},
        {"bar of the whole screen reaches both far corners",
         [] {
             solidFill(3);
             // These corners lie one past the last column 639 and the last row 349, so the bar
             // must be clipped and not refused.
             Bar(0, 0, 640, 350);
         },
         {638, 348, 2, 2},
         {"33", "33"}},
        {"bar3d: fill and outline",
         [] {
             SetColor(0);
             solidFill(15);
             Bar(0, 0, 7, 5);
             SetColor(1);
             solidFill(4);
             // With depth 0 and no top, only the front face is left: an outline in the current
             // colour 1 around a fill of colour 4. The white ground laid first shows that nothing
             // outside the face is touched.
             Bar3D(1, 1, 5, 4, 0, false);
         },
         {0, 0, 7, 6},
         {"FFFFFFF", "F11111F", "F14441F", "F14441F", "F11111F", "FFFFFFF"}},
        {"bar3d with its corners the other way round",
         [] {
             SetColor(1);
             solidFill(4);
             Bar3D(5, 4, 1, 1, 0, false);
         },
         {0, 0, 7, 6},
         {".......", ".11111.", ".14441.", ".14441.", ".11111.", "......."}},
        {"viewport: origin and clip rectangle",
         [] {
             SetViewPort(2, 1, 5, 3, true);
             solidFill(6);
             Bar(-10, -10, 100, 100);
             // Row 1 of the viewport is screen row 2. The line would run from column -1 to 22 and
             // is cut to the viewport's inclusive columns 2 to 5.
             Line(-3, 1, 20, 1);
         },
         {0, 0, 8, 5},
         {"........", "..6666..", "..FFFF..", "..6666..", "........"}},
        {"viewport without clipping moves the origin only",
         [] {
             SetViewPort(2, 1, 3, 2, false);
             // The line runs to screen column 7 although the viewport ends at column 3.
             Line(0, 0, 5, 0);
         },
         {0, 0, 8, 3},
         {"........", "..FFFFFF", "........"}},
        {"current point: LineTo and LineRel go on from a line's end",
         [] {
             MoveTo(1, 1);
             LineTo(3, 1);
             LineRel(0, 2);
             SetColor(2);
             // Starts at (3, 3), where the previous line ended, and paints that shared pixel
             // again, so the corner shows colour 2 and not 15.
             LineRel(-2, 0);
         },
         {0, 0, 5, 5},
         {".....", ".FFF.", "...F.", ".222.", "....."}},
        {"default font: the glyph at a negative y shows its lower rows",
         [] { OutTextXY(1, -3, "A"); },
         {0, 0, 10, 5},
         {".FFFFFFF..", ".FF...FF..", ".FF...FF..", ".FF...FF..", ".........."}},
        {"default font: the up arrow of code 24, 8 pixels on from the first character",
         [] { OutTextXY(0, -2, " \x18"); },
         {8, 0, 8, 6},
         {".######.", "...##...", "...##...", "...##...", "...##...", "........"}},
        {"default font: the background shows through",
         [] {
             solidFill(2);
             // A ground of colour 2 under the glyph: where the letter has gaps, this colour must
             // remain and not turn to 0.
             Bar(0, 0, 7, 1);
             SetColor(14);
             OutTextXY(0, -3, "A");
         },
         {0, 0, 8, 2},
         {"EEEEEEE2", "EE222EE2"}},
        {"default font clipped at the right edge",
         [] { OutTextXY(636, 0, "A"); },
         {634, 0, 6, 3},
         {"....FF", "...FF.", "..FF.."}},
        {"default font at size 2 doubles each pixel",
         [] {
             SetTextStyle(DefaultFont, HorizDir, 2);
             // The dot covers columns 3 to 4 and rows 5 to 6 of its glyph, so at size 2 it fills
             // columns 6 to 9 and rows 10 to 13. The checked area starts at (4, 8) to include some
             // blank margin.
             OutTextXY(0, 0, ".");
         },
         {4, 8, 6, 6},
         {"......", "......", "..####", "..####", "..####", "..####"}},
    };
    return cases;
}

// Expected pictures use '#' where the text colour 15 is meant.
std::vector<std::string> withHashAsWhite(std::vector<std::string> rows) {
    // The rows were passed by value, so the shared table keeps its '#' characters.
    for (std::string& row : rows) std::replace(row.begin(), row.end(), '#', 'F');
    return rows;
}

TEST_F(Graph, DrawingCases) {
    for (const DrawCase& c : drawCases()) {
        SCOPED_TRACE(c.name);
        // The fixture ran SetUp once for the whole table. Without this call, the pixels, viewport,
        // line style and colours of one case would carry over into the next.
        SetUp();
        c.draw();
        EXPECT_EQ(area(c.checked.x, c.checked.y, c.checked.w, c.checked.h),
                  withHashAsWhite(c.expected));
    }
}

TEST_F(Graph, InitGraphGivesTheUsualDefaults) {
    FillSettingsType fill{};
    GetFillSettings(fill);
    EXPECT_EQ(fill.pattern, SolidFill);
    EXPECT_EQ(fill.color, 15);
    EXPECT_EQ(GetColor(), 15);
    EXPECT_EQ(GetActivePage(), 0);
    EXPECT_EQ(GetVisualPage(), 0);
    EXPECT_EQ(GetX(), 0);
    EXPECT_EQ(GetY(), 0);
    EXPECT_EQ(GetMaxX(), 639);
    EXPECT_EQ(GetMaxY(), 349);
    EXPECT_TRUE(rec().pages.empty());  // InitGraph reports no page changes
    for (int page : {0, 1}) {
        const uint8_t* p = pagePixels(page);
        EXPECT_TRUE(
            std::all_of(p, p + ScreenWidth * ScreenHeight, [](uint8_t c) { return c == 0; }));
    }
}

TEST_F(Graph, InitGraphClearsWhatWasDrawn) {
    // Drawing on page 1 shows that a new InitGraph clears both pages, not just page 0, which it
    // makes active again.
    SetActivePage(1);
    Bar(0, 0, 10, 10);
    int driver = EGA, mode = EGAHi;
    InitGraph(driver, mode, "");
    EXPECT_EQ(GraphResult(), grOk);
    EXPECT_EQ(pagePixel(1, 5, 5), 0);
    EXPECT_EQ(GetActivePage(), 0);
}

TEST_F(Graph, AdaptersOtherThanEgaAndVgaAreRefused) {
    for (int adapter : {int{CGA}, int{MCGA}, int{EGA64}, int{EGAMono}, int{HercMono}}) {
        // InitGraph writes a negative code into driver on refusal, so each adapter is tried
        // through a fresh variable.
        int driver = adapter, mode = 0;
        InitGraph(driver, mode, "");
        EXPECT_EQ(GraphResult(), grInvalidDriver) << adapter;
        EXPECT_LT(driver, 0);
    }
    // A valid driver with a mode it lacks must fail too. The loop's reads of GraphResult have
    // reset the earlier errors, so the one seen below belongs to this call.
    int driver = VGA, mode = 2;
    InitGraph(driver, mode, "");
    EXPECT_NE(GraphResult(), grOk);
}

TEST_F(Graph, DetectGraph) {
    int driver = 0, mode = 0;
    DetectGraph(driver, mode);
    EXPECT_EQ(driver, VGA);
    EXPECT_EQ(mode, 1);
    rec().adapter = EGA;
    DetectGraph(driver, mode);
    EXPECT_EQ(driver, EGA);
    EXPECT_EQ(mode, 1);
    rec().adapter = -1;
    DetectGraph(driver, mode);
    EXPECT_EQ(driver, grNotDetected);
    EXPECT_EQ(GraphResult(), grNotDetected);
    EXPECT_EQ(GraphResult(), grOk);  // reading the result resets it
}

TEST_F(Graph, RegistrationReportsFailuresAsNegative) {
    EXPECT_GE(RegisterGraphDriver(LinkedDriver::EgaVga), 0);
    EXPECT_GE(RegisterGraphFont(LinkedFont::Triplex), 0);
    EXPECT_EQ(GraphResult(), grOk);
    rec().failDriver = true;
    rec().failFont = true;
    EXPECT_LT(RegisterGraphDriver(LinkedDriver::EgaVga), 0);
    // This read also clears the driver's error, so the last check can only see the one left by the
    // font.
    EXPECT_NE(GraphResult(), grOk);
    EXPECT_LT(RegisterGraphFont(LinkedFont::Triplex), 0);
    EXPECT_NE(GraphResult(), grOk);
}

TEST_F(Graph, ErrorMessages) {
    EXPECT_EQ(GraphErrorMsg(grOk), "No error");
    EXPECT_EQ(GraphErrorMsg(grNotDetected), "Graphics hardware not detected");
    EXPECT_EQ(GraphErrorMsg(grInvalidDriver), "Invalid device driver");
    EXPECT_EQ(GraphErrorMsg(grInvalidFont), "Invalid font file");
    // The error codes are negative and count up to grOk, so the loop walks the whole range from
    // grInvalidFontNum and expects a text for each.
    for (int code = grInvalidFontNum; code <= grOk; ++code)
        EXPECT_FALSE(GraphErrorMsg(code).empty());
    // A code outside the known range gets a general text that carries its number.
    EXPECT_EQ(GraphErrorMsg(-99), "Graphics error (-99)");
}

TEST_F(Graph, PagesAreSeparateAndReportedToTheHost) {
    SetActivePage(1);
    SetVisualPage(1);
    Bar(0, 0, 3, 3);
    SetActivePage(2);   // not a page: ignored
    SetVisualPage(-1);  // likewise
    EXPECT_EQ(GetActivePage(), 1);
    EXPECT_EQ(GetVisualPage(), 1);
    EXPECT_EQ(pagePixel(1, 2, 2), 15);
    EXPECT_EQ(pagePixel(0, 2, 2), 0);
    // The list must match exactly, which also shows that the two ignored calls sent no event to
    // the host.
    EXPECT_EQ(rec().pages, (std::vector<std::string>{"active 1", "visual 1"}));
}

TEST_F(Graph, GenerationGrowsOnlyWithTheDrawnPagesPixels) {
    // The generation tells whether a page's pixels may have changed. A call that is clipped away
    // completely must leave it alone, and drawing on the active page must not move the other
    // page's count.
    const uint64_t page0 = pageGeneration(0), page1 = pageGeneration(1);
    Line(700, 0, 800, 0);  // all clipped away
    Bar(-20, -20, -10, -10);
    OutTextXY(0, 400, "text");
    EXPECT_EQ(pageGeneration(0), page0);
    Line(0, 0, 3, 0);
    EXPECT_GT(pageGeneration(0), page0);
    EXPECT_EQ(pageGeneration(1), page1);
}

TEST_F(Graph, ViewportOutsideTheScreenIsRefused) {
    SetViewPort(10, 10, 20, 20, true);
    MoveTo(3, 4);
    // The right edge 640 is one past the last column. The second attempt fails for another reason:
    // its left edge 30 lies beyond its right edge 20.
    SetViewPort(5, 5, 640, 100, true);
    EXPECT_EQ(GraphResult(), grError);
    SetViewPort(30, 5, 20, 100, true);
    EXPECT_EQ(GraphResult(), grError);
    EXPECT_EQ(GetX(), 3);  // the viewport and current point stay as they were
    // Proves that the first viewport still applies: the bar is cut at screen column 20, the last
    // one inside, and column 21 stays blank.
    Bar(0, 0, 100, 100);
    EXPECT_EQ(pagePixel(0, 20, 20), 15);
    EXPECT_EQ(pagePixel(0, 21, 20), 0);
}

TEST_F(Graph, SetViewPortResetsTheCurrentPoint) {
    MoveTo(7, 8);
    SetViewPort(100, 50, 200, 80, true);
    EXPECT_EQ(GetX(), 0);
    EXPECT_EQ(GetY(), 0);
    LineRel(5, 0);
    // The relative line starts at the viewport's origin, so its end (5, 0) is screen point (105,
    // 50), while GetX still answers relative to the viewport.
    EXPECT_EQ(pagePixel(0, 105, 50), 15);
    EXPECT_EQ(GetX(), 5);
}

// ---- Text ------------------------------------------------------------------

TEST_F(Graph, OutTextXYReportsTheTextAtItsScreenPoint) {
    SetActivePage(1);
    SetViewPort(100, 50, 300, 200, true);
    SetColor(5);
    SetTextStyle(TriplexFont, HorizDir, 4);
    OutTextXY(5, -6, "Hi \\ \x18");
    ASSERT_EQ(rec().texts.size(), 1u);
    // The point is reported in screen coordinates, 100 + 5 and 50 - 6, even though row 44 lies
    // above the viewport. The backslash and the control character arrive unchanged.
    EXPECT_EQ(rec().texts[0], (TextEvent{1, 105, 44, 5, TriplexFont, 4, "Hi \\ \x18"}));
}

// Draws text in white on a blank page 0 and gives the box of its pixels.
Box textBox(int font, int size, int x, int y, const char* text) {
    int driver = VGA, mode = VGAMed;
    // Starting over blanks the page, so boxes measured one after another in a test do not merge.
    // It also means that the colour and text style have to be set again each time.
    InitGraph(driver, mode, "");
    SetColor(15);
    SetTextStyle(font, HorizDir, size);
    OutTextXY(x, y, text);
    return inkBox(15);
}

TEST_F(Graph, TriplexTitlesStandAboveTheMenuBar) {
    for (const char* title : {"Dayvane", "Card file", "Biorhytmh"}) {
        SCOPED_TRACE(title);
        const Box b = textBox(TriplexFont, 4, 232, -2, title);
        EXPECT_GE(b.top, 0);
        EXPECT_LE(b.bottom, 29);  // the menu bar starts at row 30
        EXPECT_GT(b.left, 232);
        EXPECT_LT(b.right, 400);  // the date strip, drawn after the title, starts there
    }
    const Box capital = textBox(TriplexFont, 4, 232, -2, "D");
    EXPECT_GE(capital.height(), 15);
    EXPECT_LE(capital.height(), 22);
    // With 640 by 350 pixels on a 4:3 screen, a pixel is taller than it is wide, in a ratio of
    // about 1 to 0.73. A letter higher than three quarters of its width in pixels therefore still
    // looks taller than wide.
    EXPECT_GT(capital.height(), capital.width() * 3 / 4);  // still upright on a 4:3 screen
}

TEST_F(Graph, TriplexInfoTitleFitsTheInfoBox) {
    const Box b = textBox(TriplexFont, 4, 310, 110, " Dayvane 3.0");
    EXPECT_GE(b.left, 307);
    EXPECT_LE(b.right, 538);
    EXPECT_GT(b.top, 110);
    EXPECT_LT(b.bottom, 150);  // the notice lines begin there
}

TEST_F(Graph, TriplexBannerIsLargeAndOnTheScreen) {
    const Box b = textBox(TriplexFont, 8, 100, 100, "QUILLMONT");
    EXPECT_LT(b.right, 640);
    EXPECT_GE(b.width(), 300);
    EXPECT_GE(b.height(), 30);
}

TEST_F(Graph, TriplexSizeThreeIsThreeQuartersOfSizeFour) {
    const Box four = textBox(TriplexFont, 4, 10, 10, "Dayvane 1990");
    const Box three = textBox(TriplexFont, 3, 10, 10, "Dayvane 1990");
    // Dividing by 4.0 keeps the fraction, so a width of 101 expects 75.75; the tolerance of 2
    // pixels allows for rounding of the strokes.
    EXPECT_NEAR(three.width(), four.width() * 3 / 4.0, 2);
    EXPECT_NEAR(three.height(), four.height() * 3 / 4.0, 2);
}

TEST_F(Graph, TriplexIsClippedAndTakesAnyByte) {
    // The text is placed to cross the top and right edges, so its ink must touch row 0 and column
    // 639. The bytes 0x01 and 0xFF lie outside printable ASCII and must be accepted.
    const Box b = textBox(TriplexFont, 8, 620, -8, "T\x01\xFF~");
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.right, 639);
}

// ---- Raster blocks ---------------------------------------------------------

void setPixel(int x, int y, int colour) {
    SetFillStyle(SolidFill, colour);
    // Bar corners are inclusive, so equal corners paint one pixel. The point is relative to the
    // viewport, and the fill style stays changed afterwards.
    Bar(x, y, x, y);
}

TEST_F(Graph, ImageSizes) {
    struct Case {
        int x1, y1, x2, y2;
        unsigned bytes;
    };
    // The size is 4 planes times the bytes per row slice times the rows, plus 6 for the two size
    // words and the closing word. Nine pixels need 2 bytes per slice: 4 * 2 * 1 + 6 = 14. A result
    // of 0 means the block would be too big.
    for (const Case& c : std::vector<Case>{
             {0, 0, 0, 0, 10},
             {0, 0, 7, 0, 10},
             {0, 0, 8, 0, 14},
             {8, 1, 0, 0, 4 * 2 * 2 + 6},
             {0, 0, 639, 203, 65286},  // the largest strip of the picture file
             {0, 0, 639, 204, 0},      // 65,606 bytes: too big
             {0, 0, 639, 349, 0},
             {-5, -5, 4, 4, 4 * 2 * 10 + 6},
         }) {
        EXPECT_EQ(ImageSize(c.x1, c.y1, c.x2, c.y2), c.bytes)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(Graph, GetImageBytes) {
    // Row 0: colours 0 … 9; row 1: colour 12 throughout; at (3, 5).
    for (int x = 0; x < 10; ++x) {
        setPixel(3 + x, 5, x);
        setPixel(3 + x, 6, 12);
    }
    // Each row holds one slice per plane, with the leftmost pixel in the highest bit. Plane 2 of
    // row 0 is set for colours 4 to 7, hence 0x0F, 0x00; plane 3 for colours 8 and 9, hence 0x00,
    // 0xC0.
    const std::vector<uint8_t> expected = {
        9,    0,    1,    0,                             // width - 1, height - 1
        0x00, 0xC0, 0x0F, 0x00, 0x33, 0x00, 0x55, 0x40,  // row 0: planes 3, 2, 1, 0
        0xFF, 0xC0, 0xFF, 0xC0, 0x00, 0x00, 0x00, 0x00,  // row 1
        0,    0,                                         // unused
    };
    ASSERT_EQ(ImageSize(3, 5, 12, 6), expected.size());
    // The filler 0xAA shows up any byte that GetImage leaves unwritten, including the padding bits
    // and the closing word.
    std::vector<uint8_t> block(expected.size(), 0xAA);
    GetImage(3, 5, 12, 6, block.data());
    EXPECT_EQ(block, expected);
    std::fill(block.begin(), block.end(), 0xAA);
    GetImage(12, 6, 3, 5, block.data());  // the corners the other way round
    EXPECT_EQ(block, expected);
}

TEST_F(Graph, GetImageReadsPixelsOffTheScreenAsZero) {
    solidFill(15);
    Bar(0, 0, 640, 350);
    std::vector<uint8_t> block(ImageSize(636, -1, 643, 0));
    GetImage(636, -1, 643, 0, block.data());
    // The row at y = -1 is all zero. In row 0 only columns 636 to 639 exist, so each plane has its
    // upper four bits set.
    EXPECT_EQ(block, (std::vector<uint8_t>{7, 0, 1, 0, 0, 0, 0, 0, 0xF0, 0xF0, 0xF0, 0xF0, 0, 0}));
}

TEST_F(Graph, GetImageRefusesARectangleTooBigForABlock) {
    // Far smaller than the rectangle would need, so the refusal must come before the first byte is
    // written.
    std::vector<uint8_t> block(16, 0xAA);
    GetImage(0, 0, 639, 349, block.data());
    EXPECT_EQ(GraphResult(), grError);
    EXPECT_EQ(block, std::vector<uint8_t>(16, 0xAA));
}

TEST_F(Graph, GetImageIsRelativeToTheViewport) {
    setPixel(12, 21, 9);
    SetViewPort(10, 20, 100, 100, true);
    std::vector<uint8_t> block(ImageSize(0, 0, 2, 1));
    GetImage(0, 0, 2, 1, block.data());
    // Screen point (12, 21) is (2, 1) in the viewport: the third pixel of the second row, bit
    // 0x20. Colour 9 sets it in planes 3 and 0.
    EXPECT_EQ(block, (std::vector<uint8_t>{2, 0, 1, 0, 0, 0, 0, 0, 0x20, 0, 0, 0x20, 0, 0}));
}

// A 13 x 3 pattern of all colours at (0, 0), so that slices have a partial byte.
std::vector<uint8_t> patternBlock() {
    for (int y = 0; y < 3; ++y) {
        // Stepping by 7 modulo 16 gives 13 different colours in a row, and the shift by 3 per row
        // brings in the remaining ones.
        for (int x = 0; x < 13; ++x) setPixel(x, y, (x * 7 + y * 3) & 15);
    }
    std::vector<uint8_t> block(ImageSize(0, 0, 12, 2));
    GetImage(0, 0, 12, 2, block.data());
    return block;
}

TEST_F(Graph, PutImageInEachMode) {
    struct Case {
        int mode;
        int (*combine)(int screen, int block);
    };
    for (const Case& c : std::vector<Case>{
             {CopyPut, [](int, int b) { return b; }},
             {XORPut, [](int s, int b) { return s ^ b; }},
             {OrPut, [](int s, int b) { return s | b; }},
         }) {
        SCOPED_TRACE(c.mode);
        SetUp();
        const std::vector<uint8_t> block = patternBlock();
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 16; ++x) setPixel(100 + x, 50 + y, (x + y) % 16);
        }
        PutImage(101, 51, block.data(), c.mode);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 16; ++x) {
                const int background = (x + y) % 16;
                const bool inside = x >= 1 && x <= 13 && y >= 1 && y <= 3;
                // The pattern still stands at (0, 0), clear of the target, and serves as the
                // reference. At x = 3, y = 2 the background is 5 and the block pixel 1, so copying
                // gives 1, XOR 4 and OR 5.
                const int expected =
                    inside ? c.combine(background, pagePixel(0, x - 1, y - 1)) : background;
                ASSERT_EQ(pagePixel(0, 100 + x, 50 + y), expected) << x << "," << y;
            }
        }
    }
}

TEST_F(Graph, PutImageIgnoresBitsBeyondTheWidth) {
    // A 3 x 1 block whose slices have every bit set, the unused ones included.
    const std::vector<uint8_t> block = {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    PutImage(10, 10, block.data(), CopyPut);
    EXPECT_EQ(area(9, 10, 5, 1), (std::vector<std::string>{".FFF."}));
}

TEST_F(Graph, PutImageRefusesBlocksOffTheLeftTopOrRight) {
    const std::vector<uint8_t> block = {3, 0, 0, 0, 0xF0, 0xF0, 0xF0, 0xF0, 0, 0};  // 4 x 1 white
    // A refused block must leave the generation as it was, as well as the pixels.
    const uint64_t before = pageGeneration(0);
    PutImage(-1, 0, block.data(), CopyPut);
    PutImage(0, -1, block.data(), CopyPut);
    PutImage(637, 0, block.data(), CopyPut);  // would reach column 640
    EXPECT_LT(inkBox(15).right, 0);           // nothing white anywhere
    EXPECT_EQ(pageGeneration(0), before);
    PutImage(636, 0, block.data(), CopyPut);  // ends at column 639
    EXPECT_EQ(area(635, 0, 5, 1), (std::vector<std::string>{".FFFF"}));
}

TEST_F(Graph, PutImageLeavesOutRowsBelowTheScreen) {
    const std::vector<uint8_t> block = {
        0, 0, 2, 0,    0x80, 0,    0,    0x80, 0x80,
        0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0,    0};  // 1 x 3: colours 9, 8, 15
    // Rows 348 and 349 are drawn and the third, which would be row 350, is dropped. Running off
    // the bottom shortens a block, whereas the other three edges refuse it whole.
    PutImage(5, 348, block.data(), CopyPut);
    EXPECT_EQ(area(5, 348, 1, 2), (std::vector<std::string>{"9", "8"}));
}

TEST_F(Graph, PutImageIsRelativeToTheViewport) {
    const std::vector<uint8_t> block = {0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0};  // one pixel, colour 8
    SetViewPort(10, 20, 100, 100, true);
    // The point lies outside the viewport's clip rectangle, yet the block is drawn: only the
    // screen's edges count, and the viewport supplies just the origin.
    PutImage(-4, -3, block.data(), CopyPut);  // on the screen at (6, 17): drawn
    EXPECT_EQ(pagePixel(0, 6, 17), 8);
    PutImage(-11, 0, block.data(), CopyPut);  // at x = -1: refused
    EXPECT_EQ(pagePixel(0, 0, 20), 0);
}

TEST_F(Graph, ImageBlockSizeFollowsTheBlocksOwnWords) {
    const std::vector<uint8_t> block = patternBlock();
    EXPECT_EQ(rasterBlockClaim(block.data()), ImageSize(0, 0, 12, 2));
    EXPECT_TRUE(rasterBlockFits(block.data(), block.size()));
    // One byte short is refused, so the unused closing word counts as part of the block.
    EXPECT_FALSE(rasterBlockFits(block.data(), block.size() - 1));
    const uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // Both words hold the size minus one, so they claim 65536 pixels, or 8192 bytes per slice, by
    // 65536 rows. The 4ull makes the product 64 bits wide, because 2^31 would overflow a 32-bit
    // int. Only the four header bytes exist here, so the claim must be worked out from them alone.
    EXPECT_EQ(rasterBlockClaim(huge), 4ull * 8192 * 65536 + 6);
}

}  // namespace
