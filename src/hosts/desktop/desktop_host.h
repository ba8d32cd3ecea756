#pragma once
// The desktop host: the visual page in an SDL2 window, keys from the window,
// the system clock, a square-wave speaker, the print system's printer.

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/keybuffer.h"
#include "hosts/keypacer.h"
#include "hosts/print/cupsprinter.h"
#include "platform/graph.h"
#include "platform/host.h"

class DesktopHost final : public Host {
public:
    DesktopHost() = default;
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // Opens the window; false (and why in error) when there is no display.
    bool open(std::string& error);

    // Shows the line in a window message box and waits until it is dismissed,
    // when a display can show one (before the window opens too); otherwise does
    // nothing. The caller puts the line on standard error as well. The program
    // is about to end with the status: a display lost under the box ends it so.
    void showErrorBox(std::string_view line, int status);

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
    void onRuntimeError(int code, std::string_view report) override;

private:
    // Takes every pending window event; does not wait. Notices a stop signal
    // and a lost display (both make a close request).
    void pumpEvents();
    void handleEvent(const SDL_Event& event);
    // Blocks until a window event may be waiting, a stop signal comes, or
    // timeoutMs pass (-1: no limit). Never spins.
    void waitForEvents(int timeoutMs);
    // True once the display connection is gone: no SDL video call is made after.
    bool displayGone() const;
    // The press of the last key event, until it is known whether typed text
    // comes with it: then the text alone is the key.
    void commitKeyPress();
    // Shows the window, at the program's first wait for a key.
    void showWindow();
    // Shows the visual page when it, or the window, changed since it was last
    // shown; nothing while the window is hidden.
    void presentIfChanged();
    enum class RowCopy { Copied, Unchanged, Failed };
    // Converts the page's rows that differ from what the texture holds into it
    // (all of them when that is not known); Unchanged when none differ.
    RowCopy copyChangedRows(int page);
    void toggleFullscreen();
    // Milliseconds until the system clock's next minute begins (a little after,
    // so that the clock read then shows the new minute).
    static int msUntilNextMinute();
    void closeAudio();
    void closeWindow();
    static void fillAudio(void* host, uint8_t* stream, int length);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;  // 640 x 350, the visual page in true colour
    int shownPage_ = -1;              // the page the texture holds; -1 none yet
    uint64_t shownGeneration_ = 0;    // that page's generation when it was copied
    bool shown_ = false;              // the window has been shown (it starts hidden)
    bool windowChanged_ = true;       // exposed, resized, or full screen toggled
    bool fullscreen_ = false;         // full screen on the desktop's resolution
    KeyBuffer keys_;                  // the keyboard buffer: keys not yet read
    std::string pressedKey_;          // bytes of the last key press, not yet in keys_
    bool closeRequested_ = false;     // the window was asked to close; stays set
    KeyPacer pacer_;                  // "no key" answered once after each key, without waiting
    int displayFd_ = -1;              // the X connection a wait blocks on; -1: SDL waits itself

    // The page's colours as last put in the texture, once textureKnown_: the
    // rows a change leaves as they were need no converting.
    bool textureKnown_ = false;
    std::vector<uint8_t> textureColours_ = std::vector<uint8_t>(size_t(ScreenWidth) * ScreenHeight);

    SDL_AudioDeviceID audio_ = 0;      // open while a tone sounds; 0 when silent
    bool noSoundDevice_ = false;       // a tone found no sound device: the run stays silent
    int audioRate_ = 0;                // samples a second of the open device
    std::atomic<unsigned> toneHz_{0};  // the tone's frequency, read by the audio thread
    double phase_ = 0;                 // 0 ... 1 through the current wave (audio thread)

    CupsPrinter printer_;  // the print system's default destination
};
