#pragma once
// The host interface: what the old machine's services need from the machine the
// organiser runs on today. Two hosts implement it, the desktop host (an SDL2
// window) and the replay host (headless, driven by a key script). Nothing above
// the platform layer talks to a host directly; it uses dos.h, files.h and graph.h.

#include <cstdint>
#include <span>
#include <string_view>

struct DateTime {
    uint16_t year;     // e.g. 2026
    uint16_t month;    // 1 … 12
    uint16_t day;      // 1 … 31
    uint16_t weekday;  // 0 = Sunday … 6 = Saturday
    uint16_t hour;     // 0 … 23
    uint16_t minute;   // 0 … 59
    uint16_t second;   // 0 … 59
};

enum class Registration { Driver, Font };

class Host {
public:
    virtual ~Host() = default;

    // The driver number adapter detection reports (GraphDriver), or -1 for none.
    virtual int detectAdapter() = 0;
    // True when registering the linked driver or font is to fail.
    virtual bool registrationFails(Registration what) = 0;

    // Whether a key is waiting, without reading it. May block for a while when
    // nothing is waiting (the desktop host sleeps until an event or the next
    // minute), but returns false in the end so idle loops can run.
    virtual bool keyWaiting() = 0;
    // Reads one key byte (extended keys: 0, then the scan code); blocks.
    virtual uint8_t readKey() = 0;
    // True once the user has asked to close the window; it stays true.
    virtual bool closeRequested() = 0;

    virtual DateTime now() = 0;

    virtual void sound(unsigned hz) = 0;
    virtual void noSound() = 0;
    // Waits ms milliseconds (the desktop host shows the visual page first).
    virtual void delay(unsigned ms) = 0;

    // The printer status byte (0x90 is ready).
    virtual uint8_t printerStatus() = 0;
    // The printer device: one job between open and close. Each returns false on
    // failure, as a real printer going off-line would.
    virtual bool printerOpen(std::string_view jobTitle) = 0;
    virtual bool printerWrite(std::span<const uint8_t> bytes) = 0;
    virtual bool printerClose() = 0;

    // A line on the text screen (before graphics mode, or after it ends).
    virtual void textLine(std::string_view line) = 0;

    // Ends the program with this exit status.
    [[noreturn]] virtual void halt(int status) = 0;

    // Events the replay host writes to its trace; the desktop host ignores them.
    virtual void onText(int page, int x, int y, int colour, int font, int size,
                        std::string_view text) {
        (void)page, (void)x, (void)y, (void)colour, (void)font, (void)size, (void)text;
    }
    virtual void onActivePage(int page) { (void)page; }
    virtual void onVisualPage(int page) { (void)page; }
    // A run-time error about to halt the program, with its one-line report
    // (already on standard error); the desktop host shows it in a message box.
    virtual void onRuntimeError(int code, std::string_view report) { (void)code, (void)report; }
    // Whether that report goes to standard error: a host that tells of the
    // failure in its own words (a command-line tool's message) says no.
    virtual bool reportsRuntimeErrorsOnStandardError() { return true; }

    // A field of a form is open for editing (open), or no longer (what was
    // typed into the form is kept when the form is finished). A host whose
    // program can be ended without a close request (a web page's tab) asks
    // the user first while a form has typing; the others ignore it.
    virtual void onFieldEdit(bool open) { (void)open; }
};

// The host the program runs on; set once by the executable before the program starts.
Host& host();
void setHost(Host* h);
