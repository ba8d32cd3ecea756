#pragma once
// What the web page's keys become in the keyboard buffer, as the desktop host
// maps them: typed text (the page's text input) as code page 437 bytes, and the
// keys that give no text, named as the browser names them (KeyboardEvent.key),
// as their key codes or as 0 and a scan code. The browser already names a keypad
// key by what Num Lock makes of it ("ArrowUp", or the digit as text).

#include <string>
#include <string_view>

#include "hosts/keytext.h"
#include "platform/dos.h"

// The bytes of a key that gives no text; empty for every other key (letters,
// which arrive as text, modifiers, and keys the organiser does not use).
inline std::string namedKeyToBytes(std::string_view key) {
    auto extended = [](uint8_t scan) { return std::string{'\0', char(scan)}; };
    if (key == "Enter") return std::string(1, char(KeyEnter));
    if (key == "Escape") return std::string(1, char(KeyEsc));
    if (key == "Backspace") return std::string(1, char(KeyBackspace));
    if (key == "Tab") return std::string(1, char(KeyTab));
    if (key == "F2") return extended(ScanF2);
    if (key == "ArrowUp") return extended(ScanUp);
    if (key == "ArrowDown") return extended(ScanDown);
    if (key == "ArrowLeft") return extended(ScanLeft);
    if (key == "ArrowRight") return extended(ScanRight);
    if (key == "PageUp") return extended(ScanPgUp);
    if (key == "PageDown") return extended(ScanPgDn);
    if (key == "Delete") return extended(ScanDel);
    return "";
}
