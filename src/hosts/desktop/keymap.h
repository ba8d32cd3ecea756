#pragma once
// What the desktop host's keys become in the keyboard buffer: typed text as code
// page 437 bytes (the character set the 8 x 8 font draws), and the few keys
// that give no text as their key codes or as 0 and a scan code. Pure
// translation, kept in this header so that it is tested without SDL's library.

#include <SDL2/SDL_keycode.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "hosts/keytext.h"
#include "platform/dos.h"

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
