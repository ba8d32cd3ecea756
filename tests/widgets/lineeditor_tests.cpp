// The line editor driven by keys: the text it returns, where its caret ends,
// how the field was left, and what it draws.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "widgets/widgets.h"

namespace {

// Feeds key scripts to editLine() through the fake host and checks the returned text, the caret
// and flags in lineEditor, the recorded drawings and the pixels. A plain key is one byte and an
// extended key two, a 0 and its scan code, so scripts are built by joining these strings. A script
// that runs out before the editor leaves the field throws KeysExhausted, so the test fails instead
// of hanging.
const std::string Enter = "\r";
const std::string Bksp = "\b";
const std::string Esc = "\x1b";
const std::string Up = ext(ScanUp);
const std::string Down = ext(ScanDown);
const std::string Left = ext(ScanLeft);
const std::string Right = ext(ScanRight);
const std::string Del = ext(ScanDel);
const std::string F2 = ext(ScanF2);
const std::string PgUp = ext(ScanPgUp);

std::string times(int n, const std::string& keys) {
    std::string all;
    for (int i = 0; i < n; ++i) all += keys;
    return all;
}

// One run of the editor. left and right are pixel columns, while caretCell counts cells of 8
// pixels from left. keysLeft is compared with a count of bytes, so an unread extended key would
// count as 2.
struct EditCase {
    const char* name;
    std::string initial;
    int left, right;
    std::string keys;
    std::string result;
    int caretCell;  // the caret's cell on return
    bool editFinished, editWentUp;
    size_t keysLeft = 0;  // keys the editor did not read
};

class LineEditorTest : public WidgetTest {
protected:
    // Loads the script, runs the editor on a fresh text and returns the result. It does not rewind
    // fake.nextKey, so a test that calls it in a loop has to do that itself. The field's row comes
    // from MoveTo(), its columns from left and right.
    LineText edit(const std::string& initial, int left, int right, const std::string& keys) {
        fake.keys = keys;
        LineText text;
        text.assign(initial);
        MoveTo(left, 100);
        editLine(text, text, left, right);  // in place, as the forms call it
        return text;
    }
};

TEST_F(LineEditorTest, KeysGiveTextCaretAndFlags) {
    // The field's width decides when it ends by itself. 26 to 114 is 88 pixels or 11 cells, and
    // the caret reaching cell 10, the last one, leaves the field with k unread; 216 to 280 is 8
    // cells and ends at cell 7. A field 0 to 40 holds 5 characters, so abcde is already full. The
    // 2400 pixel field has 300 cells, so 260 Rights stay inside it.
    const EditCase cases[] = {
        {"typed text keeps a blank after it", "", 0, 200, "ab" + Enter, "ab ", 2, false, false},
        {"a field of one blank types alike", " ", 0, 200, "ab" + Enter, "ab ", 2, false, false},
        {"typing past the end fills with blanks", "ab", 0, 200, times(4, Right) + "x" + Enter,
         "ab  x ", 5, false, false},
        {"typing inside the text inserts", "abc", 0, 200, Right + "X" + Enter, "aXbc", 2, false,
         false},
        {"Backspace deletes left of the caret", "abc", 0, 200, Right + Right + Bksp + Enter, "ac",
         1, false, false},
        {"Backspace at cell 0 changes nothing", "ab", 0, 200, Bksp + Enter, "ab", 0, false, false},
        {"after Backspace at cell 0 typing goes to cell 0", "ab", 0, 200, Bksp + "x" + Enter, "xab",
         1, false, false},
        {"Left at cell 0 keeps the caret there", "ab", 0, 200, Left + Left + Right + "x" + Enter,
         "axb", 2, false, false},
        {"Del deletes in the caret's cell", "abc", 0, 200, Right + Del + Enter, "ac", 1, false,
         false},
        {"Del past the end changes nothing", "ab", 0, 200, times(3, Right) + Del + Enter, "ab", 3,
         false, false},
        {"the 10th character leaves a field 26 to 114", "", 26, 114, "abcdefghijk", "abcdefghij ",
         10, false, false, 1},
        {"Right to cell 10 leaves it too", "", 26, 114, times(10, Right) + "z", "", 10, false,
         false, 1},
        {"a month field ends after the 7th character", "", 216, 280, "0520266x", "0520266 ", 7,
         false, false, 1},
        {"a full text takes no character", "abcde", 0, 40, "x" + Right + "y" + Enter, "abcde", 1,
         false, false},
        {"a full text still takes Del", "abcde", 0, 40, Right + Del + "z" + Enter, "azcde", 2,
         false, false},
        {"a full text still takes Backspace", "abcde", 0, 40, Right + Right + Bksp + "q" + Enter,
         "aqcde", 2, false, false},
        {"Up leaves with editWentUp", "ab", 0, 200, "c" + Up, "cab", 1, false, true},
        {"Down leaves with both flags false", "ab", 0, 200, "c" + Down, "cab", 1, false, false},
        {"Enter leaves with both flags false", "ab", 0, 200, "c" + Enter, "cab", 1, false, false},
        {"F2 leaves with editFinished", "ab", 0, 200, "c" + F2, "cab", 1, true, false},
        {"F2 at once", "", 0, 200, F2, "", 0, true, false},
        {"Esc is inserted", "", 0, 200, Esc + Enter, "\x1b ", 1, false, false},
        {"Tab and other control codes are inserted", "", 0, 200, "\t\x01" + Enter, "\t\x01 ", 2,
         false, false},
        {"other extended keys are ignored", "ab", 0, 200, PgUp + ext(59) + ext(13) + Enter, "ab", 0,
         false, false},
        {"an initial text comes back unchanged", "hello", 0, 200, Enter, "hello", 0, false, false},
        {"blanks past a text's capacity are not made", "", 0, 2400, times(260, Right) + "x" + Enter,
         "", 260, false, false},
        {"keys after Enter stay unread", "", 0, 200, "a" + Enter + "b", "a ", 1, false, false, 1},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The host outlives the cases, so reading must start again at the first byte of each new
        // script.
        fake.nextKey = 0;
        const LineText text = edit(c.initial, c.left, c.right, c.keys);
        EXPECT_EQ(text.str(), c.result);
        // The editor's shared buffer must agree with the text handed back to the caller.
        EXPECT_EQ(lineEditor.editBuffer.str(), c.result);
        // caretX is a pixel column: 106 in a field that starts at 26 gives (106 - 26) / 8, cell
        // 10.
        EXPECT_EQ((lineEditor.caretX - c.left) / 8, c.caretCell);
        EXPECT_TRUE(lineEditor.fieldDone);
        EXPECT_EQ(lineEditor.editFinished, c.editFinished);
        EXPECT_EQ(lineEditor.editWentUp, c.editWentUp);
        EXPECT_EQ(fake.keysLeft(), c.keysLeft);
    }
}

TEST_F(LineEditorTest, ClosingWindowFinishesTheForm) {
    // Once a and b are read, the host reports a close request and readKey() gives 27. The editor
    // has to end as with F2 and must not insert that 27, although a typed Esc does go into the
    // text.
    fake.closeAtEnd = true;
    const LineText text = edit("", 0, 200, "ab");
    EXPECT_EQ(text.str(), "ab ");
    EXPECT_TRUE(lineEditor.fieldDone);
    EXPECT_TRUE(lineEditor.editFinished);
    EXPECT_FALSE(lineEditor.editWentUp);
}

// Each change of the text redraws the field; moves and refused characters draw nothing.
TEST_F(LineEditorTest, RedrawsAfterEachChange) {
    // drawn lists the texts in drawing order. Backspace at cell 0 and Del past the end still
    // redraw once, with the text unchanged, while a refused character draws nothing; there the
    // field 0 to 16 has two cells, which ab already fills.
    struct {
        const char* name;
        std::string initial;
        int right;
        std::string keys;
        std::vector<std::string> drawn;
    } const cases[] = {
        {"moves and leaving", "hello", 200, Right + Left + PgUp + Enter, {}},
        {"typing", "", 200, "ab" + Enter, {"a ", "ab "}},
        {"Backspace", "abc", 200, Right + Right + Bksp + Enter, {"ac"}},
        {"Backspace at cell 0", "ab", 200, Bksp + Enter, {"ab"}},
        {"Del", "abc", 200, Right + Del + Enter, {"ac"}},
        {"Del past the end", "ab", 200, times(3, Right) + Del + Enter, {"ab"}},
        {"a character refused by a full text", "ab", 16, "x" + Enter, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The editor runs the clock while it waits, and the clock's text would otherwise land in
        // fake.texts among the field's own.
        quietClock();
        fake.texts.clear();
        fake.nextKey = 0;
        edit(c.initial, 0, c.right, c.keys);
        std::vector<std::string> drawn;
        for (const DrawnText& t : fake.texts) drawn.push_back(t.text);
        EXPECT_EQ(drawn, c.drawn);
    }
}

TEST_F(LineEditorTest, TextIsRedrawnAtTheFieldInTheCurrentColour) {
    quietClock();
    SetColor(4);
    fake.keys = "x" + Enter;
    LineText text;
    text.assign("ab");
    MoveTo(300, 123);  // the x of the current point means nothing to the editor
    editLine(text, text, 40, 200);
    ASSERT_EQ(fake.texts.size(), 1u);
    EXPECT_EQ(fake.texts[0].x, 40);
    EXPECT_EQ(fake.texts[0].y, 123);
    EXPECT_EQ(fake.texts[0].colour, 4);
    EXPECT_EQ(fake.texts[0].text, "xab");
    EXPECT_EQ(GetY(), 123);
}

TEST_F(LineEditorTest, ClockRunsWhileWaiting) {
    fake.clock.hour = 9;
    fake.clock.minute = 5;
    // The clock is still reset here, so it draws during the wait. Enter redraws no field text,
    // which leaves the clock's text as the only one.
    edit("", 0, 200, Enter);
    ASSERT_EQ(fake.texts.size(), 1u);
    EXPECT_EQ(fake.texts[0].x, 585);
    EXPECT_EQ(fake.texts[0].text, "9:05");
}

// The field at (100, 100) to 300, fill yellow and colour red, so the clearing
// bar, the text and the caret can be told apart on the black page.
TEST_F(LineEditorTest, CaretAndClearingBarPixels) {
    quietClock();
    SetColor(4);
    SetFillStyle(SolidFill, 14);
    std::vector<std::vector<uint8_t>> pauses;
    // The host calls this at the pause before each key, so the two keys give two copies of the
    // page: one before a and one before Enter.
    fake.onPause = [&] { pauses.push_back(page(0)); };
    edit("", 100, 300, "a" + Enter);
    ASSERT_EQ(pauses.size(), 2u);

    // Before the first key: the caret under cell 0, nothing else drawn.
    auto at = [&](int n, int x, int y) { return pauses[n][y * ScreenWidth + x]; };
    // The caret is 9 columns wide and 2 rows high, from (100, 108) to (108, 109); the four black
    // pixels checked next lie just outside it.
    for (int x = 100; x <= 108; ++x) {
        EXPECT_EQ(at(0, x, 108), 5) << x;
        EXPECT_EQ(at(0, x, 109), 5) << x;
    }
    EXPECT_EQ(at(0, 109, 108), 0);
    EXPECT_EQ(at(0, 99, 108), 0);
    EXPECT_EQ(at(0, 100, 107), 0);
    EXPECT_EQ(at(0, 100, 110), 0);

    // After "a": the clearing bar from (100, 98) to (300, 107) in the fill,
    // the text in red, the caret moved to cell 1 and white under cell 0.
    EXPECT_EQ(at(1, 100, 98), 14);
    EXPECT_EQ(at(1, 300, 107), 14);
    EXPECT_EQ(at(1, 300, 98), 14);
    EXPECT_EQ(at(1, 100, 97), 0);
    EXPECT_EQ(at(1, 99, 100), 0);
    EXPECT_EQ(at(1, 301, 100), 0);
    EXPECT_EQ(at(1, 300, 108), 0);
    // The character's cell may hold just text red and bar yellow. Both would also fit a bar
    // without any text, so at least one red pixel is required.
    bool red = false;
    for (int y = 100; y <= 107; ++y)
        for (int x = 100; x <= 107; ++x) {
            EXPECT_TRUE(at(1, x, y) == 4 || at(1, x, y) == 14) << x << "," << y;
            red = red || at(1, x, y) == 4;
        }
    EXPECT_TRUE(red);
    // Stops at 107 because column 108 is shared: the old caret covered 100 to 108 and the new one
    // covers 108 to 116.
    for (int x = 100; x <= 107; ++x) EXPECT_EQ(at(1, x, 108), 15) << x;
    for (int x = 108; x <= 116; ++x) EXPECT_EQ(at(1, x, 109), 5) << x;
    EXPECT_EQ(at(1, 117, 108), 0);

    // On return the caret is erased in white; the fill is the caller's again.
    for (int x = 108; x <= 116; ++x) EXPECT_EQ(pixel(x, 108), 15) << x;
    // Masks the bit of colour 5, the caret's, over the field's whole width, so no remnant of it
    // may stay in either caret row.
    EXPECT_EQ(coloursIn(100, 108, 300, 109) & (1u << 5), 0u);
    FillSettingsType fill;
    GetFillSettings(fill);
    EXPECT_EQ(fill.pattern, SolidFill);
    EXPECT_EQ(fill.color, 14);
    EXPECT_EQ(GetColor(), 4);
}

}  // namespace
