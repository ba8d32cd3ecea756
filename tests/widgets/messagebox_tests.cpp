// Message boxes and the two notices on them: a box vanishes without a trace,
// its outline takes the current colour, and the keys of its questions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "widgets/widgets.h"

namespace {

// Opens boxes over prepared content, compares whole pages before and after, and answers the
// questions with scripted keys. openMessageBox() keeps the covered pixels in
// messageBox.messageBoxImage; closeMessageBox() puts them back and empties it, so the two are
// called as a pair with the same rectangle. askYesNo() and showFileNotFound() leave the page as
// they found it.
class MessageBoxTest : public WidgetTest {
protected:
    // Things a box has to give back: a coloured frame crossing its edge, text
    // under it, and a cursor-like block put with XOR, on both sides of the edge.
    void drawContent() {
        SetFillStyle(SolidFill, 2);
        Bar(0, 240, 300, 320);
        SetColor(14);
        Rectangle(10, 245, 150, 310);
        SetColor(11);
        OutTextXY(30, 270, "Hello, box");
        SetFillStyle(SolidFill, 7);
        Bar(400, 10, 424, 22);
        std::vector<uint8_t> block(ImageSize(400, 10, 424, 22));
        GetImage(400, 10, 424, 22, block.data());
        // The block is 25 by 13 pixels, so at x 17 to 41 and 200 to 224 it straddles the box edges
        // at 23 and 213. Its colour 7 over the ground's 2 gives 5.
        PutImage(17, 262, block.data(), XORPut);
        PutImage(200, 290, block.data(), XORPut);
        SetColor(0);
        SetFillStyle(SolidFill, 15);
    }
};

TEST_F(MessageBoxTest, ClosingRestoresEveryPixel) {
    drawContent();
    const std::vector<uint8_t> before0 = page(0);
    const std::vector<uint8_t> before1 = page(1);
    SetFillStyle(SolidFill, 3);  // whatever fill is current before, white is after
    openMessageBox(23, 250, 213, 300);
    EXPECT_EQ(messageBox.messageBoxImage.size(), ImageSize(23, 250, 213, 300));
    // Without this check, a box that drew nothing would pass as perfectly restored.
    EXPECT_NE(page(0), before0);
    closeMessageBox(23, 250, 213, 300);
    EXPECT_TRUE(messageBox.messageBoxImage.empty());
    EXPECT_EQ(page(0), before0);
    EXPECT_EQ(page(1), before1);
    FillSettingsType fill;
    GetFillSettings(fill);
    EXPECT_EQ(fill.pattern, SolidFill);
    EXPECT_EQ(fill.color, 15);
}

TEST_F(MessageBoxTest, LightGreenBoxOutlinedInTheCurrentColour) {
    drawContent();
    SetColor(13);
    openMessageBox(23, 250, 213, 300);
    for (int x : {23, 100, 213}) {
        EXPECT_EQ(pixel(x, 250), 13) << x;
        EXPECT_EQ(pixel(x, 300), 13) << x;
    }
    for (int y : {250, 275, 300}) {
        EXPECT_EQ(pixel(23, y), 13) << y;
        EXPECT_EQ(pixel(213, y), 13) << y;
    }
    // Just bit 10 may be set: the fill reaches right up to the outline and no content shows
    // through.
    EXPECT_EQ(coloursIn(24, 251, 212, 299), 1u << 10);
    EXPECT_EQ(pixel(22, 275), 2);
    EXPECT_EQ(pixel(214, 275), 2);
    FillSettingsType fill;
    GetFillSettings(fill);
    EXPECT_EQ(fill.pattern, SolidFill);
    EXPECT_EQ(fill.color, 10);
    closeMessageBox(23, 250, 213, 300);
}

// A rectangle too large for one raster block has nothing saved; the box is
// drawn and closing it leaves it there, without harm.
TEST_F(MessageBoxTest, TooLargeABoxIsNotSaved) {
    // The rest of the test depends on this: a size of 0 means that the rectangle does not fit one
    // block.
    ASSERT_EQ(ImageSize(0, 0, 639, 349), 0u);
    openMessageBox(0, 0, 639, 349);
    EXPECT_TRUE(messageBox.messageBoxImage.empty());
    EXPECT_EQ(pixel(320, 175), 10);
    closeMessageBox(0, 0, 639, 349);
    EXPECT_EQ(pixel(320, 175), 10);
}

struct YesNoCase {
    const char* name;
    std::string keys;
    bool yes;
    size_t keysLeft;
};

TEST_F(MessageBoxTest, YesNoKeys) {
    // Scan codes 89 and 110 equal the characters Y and n. If the 0 before them were ignored, the
    // 89 would count as yes, but the expected answer is the no from the plain n.
    const YesNoCase cases[] = {
        {"y", "y", true, 0},
        {"Y", "Y", true, 0},
        {"n", "n", false, 0},
        {"N", "N", false, 0},
        {"the first answer counts", "nY", false, 1},
        {"Enter and Esc are dropped", "\r\x1by", true, 0},
        {"other characters are dropped", "a1 ?n", false, 0},
        {"an arrow is dropped whole", ext(ScanUp) + "y", true, 0},
        {"a scan code like Y is no answer", ext(89) + ext(110) + "n", false, 0},
    };
    drawContent();
    const std::vector<uint8_t> before = page(0);
    for (const YesNoCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake.keys = c.keys;
        fake.nextKey = 0;
        SetColor(6);
        EXPECT_EQ(askYesNo(AskDelete), c.yes);
        EXPECT_EQ(fake.keysLeft(), c.keysLeft);
        EXPECT_EQ(page(0), before);
        // The caller's colour 6 is not brought back: a question leaves black as the colour and
        // white as the fill.
        EXPECT_EQ(GetColor(), 0);
        FillSettingsType fill;
        GetFillSettings(fill);
        EXPECT_EQ(fill.color, 15);
    }
}

TEST_F(MessageBoxTest, QuestionTexts) {
    struct {
        YesNoQuestion kind;
        std::vector<std::string> texts;
        int x;
    } const cases[] = {
        {AskDelete, {"Delete? (Y/N)"}, 64},
        {AskOverwrite, {"Overwrite? (Y/N)"}, 56},
        {YesNoQuestion(3), {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        fake.texts.clear();
        fake.keys = "y";
        fake.nextKey = 0;
        askYesNo(c.kind);
        ASSERT_EQ(fake.texts.size(), c.texts.size());
        // Kind 3 draws no text, so there is no texts[0] to look at.
        if (c.texts.empty()) continue;
        EXPECT_EQ(fake.texts[0].text, c.texts[0]);
        EXPECT_EQ(fake.texts[0].x, c.x);
        EXPECT_EQ(fake.texts[0].y, 270);
        EXPECT_EQ(fake.texts[0].colour, 0);
    }
}

TEST_F(MessageBoxTest, QuestionDoesNotRunTheClock) {
    // The x is dropped, so the question has to wait a second time. The clock is still reset and
    // would draw at x 585 if the wait ran it.
    fake.keys = "xn";
    askYesNo(AskOverwrite);
    for (const DrawnText& t : fake.texts) EXPECT_NE(t.x, 585);
}

TEST_F(MessageBoxTest, ClosingWindowAnswersNo) {
    fake.closeAtEnd = true;
    // Enter is dropped, and after it the closing host keeps giving 27, which is no answer either.
    // The question must notice the close request, or it would never end.
    fake.keys = "\r";
    EXPECT_FALSE(askYesNo(AskDelete));
    EXPECT_EQ(page(0), std::vector<uint8_t>(ScreenWidth * ScreenHeight, 0));
}

TEST_F(MessageBoxTest, FileNotFoundLeavesTheKeyUnread) {
    drawContent();
    const std::vector<uint8_t> before = page(0);
    std::vector<uint8_t> shown;
    // Keeps the page as it was at the last pause, while the notice was still waiting.
    fake.onPause = [&] { shown = page(0); };
    fake.keys = "\x1b";
    fake.texts.clear();
    SetColor(2);
    showFileNotFound();
    EXPECT_EQ(fake.keysLeft(), 1u);
    EXPECT_EQ(page(0), before);
    ASSERT_EQ(fake.texts.size(), 1u);
    EXPECT_EQ(fake.texts[0].text, "File not found!");
    EXPECT_EQ(fake.texts[0].x, 40);
    EXPECT_EQ(fake.texts[0].y, 270);
    // The notice is written in the caller's colour, unlike the questions, whose text is drawn in
    // 0.
    EXPECT_EQ(fake.texts[0].colour, 2);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[275 * ScreenWidth + 30], 10);  // the box stood there while waiting
    // The Esc that ended the notice is still there for the next reader.
    EXPECT_EQ(ReadKey(), 27);
}

// Runs without the fixture, so it installs its local host itself and removes it before that host
// goes out of scope. The order of the record matters: the tone stops after the delay.
TEST(Beep, TwentyHertzForFiftyMilliseconds) {
    FakeHost fake;
    setHost(&fake);
    beep();
    setHost(nullptr);
    EXPECT_EQ(fake.speaker, (std::vector<std::string>{"sound 20", "delay 50", "nosound"}));
}

}  // namespace
