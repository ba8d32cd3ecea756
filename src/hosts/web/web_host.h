#pragma once
// The web host: the organiser in a browser page, built with Emscripten. The
// visual page goes into the page's canvas, keys come from the page, the clock
// is the browser's, the speaker a Web Audio square wave, and each print job
// becomes a printable page. Every wait yields to the browser (Asyncify), so the
// page never freezes, and an idle program sleeps until a key or the clock's
// next minute. The page's script (page/*.js) does the browser's side; this
// class reaches it through the few functions of web_page.h.

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/keybuffer.h"
#include "hosts/keypacer.h"
#include "hosts/screentext.h"
#include "platform/host.h"

class WebHost final : public Host {
public:
    WebHost();

    int detectAdapter() override;
    bool registrationFails(Registration what) override;
    bool keyWaiting() override;
    uint8_t readKey() override;
    bool closeRequested() override;
    DateTime now() override;
    void sound(unsigned hz) override;
    void noSound() override;
    void delay(unsigned ms) override;
    uint8_t printerStatus() override;
    bool printerOpen(std::string_view jobTitle) override;
    bool printerWrite(std::span<const uint8_t> bytes) override;
    bool printerClose() override;
    void textLine(std::string_view line) override;
    [[noreturn]] void halt(int status) override;
    void onFieldEdit(bool open) override;
    void onText(int page, int x, int y, int colour, int font, int size,
                std::string_view text) override;
    void onRuntimeError(int code, std::string_view report) override;

private:
    // Moves what the page's keyboard queued into the keyboard buffer, as the
    // desktop host's keys: each press one key, those past the buffer's 15 dropped.
    void takeKeys();
    // Shows the visual page when it changed since it was last shown.
    void presentIfChanged();
    // Before a wait for a key: tells the page whether a form holds typing that
    // closing the tab now would lose.
    void tellFormState();

    // Gives the page the visual page's text when it changed (the screen
    // reader's copy of the screen).
    void tellScreenText(int page);

    std::vector<uint32_t> rgba_;    // 640 x 350, the visual page as the canvas takes it
    int shownPage_ = -1;            // the page rgba_ holds; -1 none yet
    uint64_t shownGeneration_ = 0;  // that page's generation when it was copied
    KeyBuffer keys_;                // the keyboard buffer: keys not yet read
    KeyPacer pacer_;                // "no key" answered once after each key, without waiting
    std::string printTitle_;        // the print job being written
    std::string printBytes_;        // its bytes so far
    bool printing_ = false;         // between printerOpen and printerClose
    bool fieldOpen_ = false;        // a field of a form is being edited
    bool formTyped_ = false;        // a key was read in the open form's fields
    bool closing_ = false;          // the page is going away; stays set
    ScreenText screenText_;         // every page's texts, for the screen reader
    std::string shownText_;         // the text the page was last given
};
