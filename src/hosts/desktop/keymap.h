#pragma once
// What the desktop host's keys become in the keyboard buffer: typed text as code
// page 437 bytes (the character set the 8 x 8 font draws), and the few keys
// that give no text as their key codes or as 0 and a scan code. Pure
// translation, kept in this header so that it is tested without SDL's library.

#include <SDL2/SDL_keycode.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"

// The Unicode code points of code page 437's bytes 128 ... 255.
inline constexpr std::array<char32_t, 128> Cp437Upper = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The code page 437 byte of a code point; 0 when it has none. Control codes
// have none: typed text must not turn into Enter or Esc.
inline uint8_t cp437Byte(char32_t c) {
    if (c >= 32 && c <= 126) {
        return uint8_t(c);
    }
    for (size_t i = 0; i < Cp437Upper.size(); ++i) {
        if (Cp437Upper[i] == c) {
            return uint8_t(128 + i);
        }
    }
    // Letters that look the same as one the set has.
    switch (c) {
        case 0x03B2:
            return 0xE1;  // Greek beta: the set's beta is also its sharp s
        case 0x03BC:
            return 0xE6;  // Greek mu: the set has the micro sign
        case 0x2126:
            return 0xEA;  // ohm sign: Greek Omega
        default:
            return 0;
    }
}

// Typed text (UTF-8) as code page 437 bytes; characters the set does not have,
// and broken UTF-8, are dropped.
inline std::string textToCp437(std::string_view utf8) {
    std::string bytes;
    size_t i = 0;
    while (i < utf8.size()) {
        auto lead = uint8_t(utf8[i]);
        int length = lead < 0x80         ? 1
                     : (lead >> 5) == 6  ? 2
                     : (lead >> 4) == 14 ? 3
                     : (lead >> 3) == 30 ? 4
                                         : 0;
        if (length == 0 || i + size_t(length) > utf8.size()) {
            ++i;  // a stray byte
            continue;
        }
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            auto next = uint8_t(utf8[i + size_t(k)]);
            valid = valid && (next >> 6) == 2;
            c = c << 6 | (next & 0x3F);
        }
        i += valid ? size_t(length) : 1;
        if (valid) {
            if (uint8_t b = cp437Byte(c); b != 0) {
                bytes += char(b);
            }
        }
    }
    return bytes;
}

// What a key press gives that arrives as no text: Enter, Esc, Backspace, Tab as
// their codes; F2, the arrows, PgUp, PgDn and Del as 0 and the scan code, on the
// keypad too when Num Lock is off (with it on, the keypad types digits as text).
// Empty for every other key.
inline std::string keyToBytes(SDL_Keycode key, uint16_t modifiers) {
    auto extended = [](uint8_t scan) { return std::string{'\0', char(scan)}; };
    bool numLock = (modifiers & KMOD_NUM) != 0;
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return std::string(1, char(KeyEnter));
        case SDLK_ESCAPE:
            return std::string(1, char(KeyEsc));
        case SDLK_BACKSPACE:
            return std::string(1, char(KeyBackspace));
        case SDLK_TAB:
            return std::string(1, char(KeyTab));
        case SDLK_F2:
            return extended(ScanF2);
        case SDLK_UP:
            return extended(ScanUp);
        case SDLK_DOWN:
            return extended(ScanDown);
        case SDLK_LEFT:
            return extended(ScanLeft);
        case SDLK_RIGHT:
            return extended(ScanRight);
        case SDLK_PAGEUP:
            return extended(ScanPgUp);
        case SDLK_PAGEDOWN:
            return extended(ScanPgDn);
        case SDLK_DELETE:
            return extended(ScanDel);
        case SDLK_KP_8:
            return numLock ? "" : extended(ScanUp);
        case SDLK_KP_2:
            return numLock ? "" : extended(ScanDown);
        case SDLK_KP_4:
            return numLock ? "" : extended(ScanLeft);
        case SDLK_KP_6:
            return numLock ? "" : extended(ScanRight);
        case SDLK_KP_9:
            return numLock ? "" : extended(ScanPgUp);
        case SDLK_KP_3:
            return numLock ? "" : extended(ScanPgDn);
        case SDLK_KP_PERIOD:
            return numLock ? "" : extended(ScanDel);
        default:
            return "";
    }
}
