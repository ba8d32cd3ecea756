#pragma once
// A scripted host for driving the widgets in-process: keys from a byte string,
// at the replay host's pace (a pause before each byte), a settable clock, and a record
// of the speaker and of every text drawn. A fixture installs it and enters
// graphics mode in the resting drawing state.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/keypacer.h"
#include "platform/graph.h"
#include "platform/quiethost.h"
#include "widgets/widgets.h"

// The widget waited for a key the script does not have.
struct KeysExhausted {};
// The program halted.
struct Halted {
    int status;
};

struct DrawnText {  // not TextEvent: tests/support has one of that name in the same binary
    int page, x, y, colour;
    std::string text;
};

class FakeHost : public QuietHost {
public:
    FakeHost() { clock = {2026, 3, 14, 6, 9, 5, 0}; }  // Saturday 14 March 2026, 09:05

    std::string keys;                  // the key bytes, read in order
    size_t nextKey = 0;                // index of the next key to read
    bool closeAtEnd = false;           // the window is asked to close once the keys are read
    std::function<void()> onPause;     // called at each pause before a key (to look at the page)
    std::vector<std::string> speaker;  // "sound HZ", "delay MS", "nosound"
    std::vector<DrawnText> texts;      // every OutTextXY

    size_t keysLeft() const { return keys.size() - nextKey; }
    bool closing() const { return closeAtEnd && nextKey >= keys.size(); }

    bool keyWaiting() override {
        if (closing()) return true;
        if (!pacer.keyWaiting()) {
            if (onPause) onPause();
            return false;
        }
        if (nextKey >= keys.size()) throw KeysExhausted{};
        return true;
    }
    uint8_t readKey() override {
        if (closing()) return 27;
        if (nextKey >= keys.size()) throw KeysExhausted{};
        pacer.keyTaken();
        return static_cast<uint8_t>(keys[nextKey++]);
    }
    bool closeRequested() override { return closing(); }

    void sound(unsigned hz) override { speaker.push_back("sound " + std::to_string(hz)); }
    void noSound() override { speaker.push_back("nosound"); }
    void delay(unsigned ms) override { speaker.push_back("delay " + std::to_string(ms)); }

    [[noreturn]] void halt(int status) override { throw Halted{status}; }

    void onText(int page, int x, int y, int colour, int, int, std::string_view text) override {
        texts.push_back({page, x, y, colour, std::string(text)});
    }

private:
    KeyPacer pacer;  // every byte is a key of its own here
};

// An extended key: 0, then its scan code.
inline std::string ext(uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

// Graphics mode on the fake host, both pages black, in the resting state: fill
// solid white, colour black, the clock reset, no box open.
class WidgetTest : public ::testing::Test {
protected:
    FakeHost fake;

    void SetUp() override {
        setHost(&fake);
        RegisterGraphDriver(LinkedDriver::EgaVga);
        RegisterGraphFont(LinkedFont::Triplex);
        int driver = VGA;
        int mode = VGAMed;
        InitGraph(driver, mode, "");
        ASSERT_EQ(GraphResult(), grOk);
        SetColor(0);
        SetFillStyle(SolidFill, 15);
        SetTextStyle(DefaultFont, HorizDir, 1);
        resetClock();
        messageBox.messageBoxImage.clear();
    }
    // A later test that forgets its host fails loudly instead of using this one.
    void TearDown() override { setHost(nullptr); }

    // Keeps the clock from drawing: its minute counts as drawn.
    void quietClock() { clockState.lastClockMinute = fake.clock.minute; }

    static std::vector<uint8_t> page(int n) {
        const uint8_t* pixels = pagePixels(n);
        return {pixels, pixels + ScreenWidth * ScreenHeight};
    }
    static uint8_t pixel(int x, int y) { return pagePixel(0, x, y); }
    // The colours found in a rectangle of page 0, as a bit set.
    static unsigned coloursIn(int x1, int y1, int x2, int y2) {
        unsigned set = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) set |= 1u << pixel(x, y);
        return set;
    }
};
