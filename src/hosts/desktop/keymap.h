#pragma once
// What the desktop host's keys become in the keyboard buffer: typed text as code
// page 437 bytes (the character set the 8 x 8 font draws), and the few keys
// that give no text by the hosts' one table (keynames.h). Pure
// translation, kept in this header so that it is tested without SDL's library.

#include <SDL2/SDL_keycode.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "hosts/keynames.h"
#include "hosts/keytext.h"

// What a key press gives that arrives as no text: Enter, Esc, Backspace, Tab as
// their codes; F2, the arrows, PgUp, PgDn and Del as 0 and the scan code, on the
// keypad too when Num Lock is off (with it on, the keypad types digits as text).
// Empty for every other key.
inline std::string keyToBytes(SDL_Keycode key, uint16_t modifiers) {
    const bool numLock = (modifiers & KMOD_NUM) != 0;
    // A keypad key moves (Num Lock off) or types its digit as text (on).
    auto moving = [numLock](ProgramKey k) { return numLock ? "" : programKeyBytes(k); };
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return programKeyBytes(ProgramKey::Enter);
        case SDLK_ESCAPE:
            return programKeyBytes(ProgramKey::Esc);
        case SDLK_BACKSPACE:
            return programKeyBytes(ProgramKey::Backspace);
        case SDLK_TAB:
            return programKeyBytes(ProgramKey::Tab);
        case SDLK_F2:
            return programKeyBytes(ProgramKey::F2);
        case SDLK_UP:
            return programKeyBytes(ProgramKey::Up);
        case SDLK_DOWN:
            return programKeyBytes(ProgramKey::Down);
        case SDLK_LEFT:
            return programKeyBytes(ProgramKey::Left);
        case SDLK_RIGHT:
            return programKeyBytes(ProgramKey::Right);
        case SDLK_PAGEUP:
            return programKeyBytes(ProgramKey::PgUp);
        case SDLK_PAGEDOWN:
            return programKeyBytes(ProgramKey::PgDn);
        case SDLK_DELETE:
            return programKeyBytes(ProgramKey::Del);
        case SDLK_KP_8:
            return moving(ProgramKey::Up);
        case SDLK_KP_2:
            return moving(ProgramKey::Down);
        case SDLK_KP_4:
            return moving(ProgramKey::Left);
        case SDLK_KP_6:
            return moving(ProgramKey::Right);
        case SDLK_KP_9:
            return moving(ProgramKey::PgUp);
        case SDLK_KP_3:
            return moving(ProgramKey::PgDn);
        case SDLK_KP_PERIOD:
            return moving(ProgramKey::Del);
        default:
            return "";
    }
}
