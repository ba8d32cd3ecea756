#pragma once
// The keys that give no text, one table for every host: the name a replay key
// script gives it ({Enter}), the name the browser gives it (KeyboardEvent.key),
// and what the keyboard buffer gets: its key code, or 0 and its scan code. The
// desktop host maps SDL's keys onto the same rows; the web page asks the
// program for the browser's names (dayvaneProgramKeyNames in web_page.cpp).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"

enum class ProgramKey { Enter, Esc, Backspace, Tab, F2, Up, Down, Left, Right, PgUp, PgDn, Del };

struct ProgramKeyName {
    ProgramKey key;
    std::string_view script;   // in a key script, in lower case: {Esc}, {esc}
    std::string_view browser;  // KeyboardEvent.key
    bool extended;             // arrives as 0, then the code
    uint8_t code;
};

inline constexpr ProgramKeyName ProgramKeyNames[] = {
    {ProgramKey::Enter, "enter", "Enter", false, KeyEnter},
    {ProgramKey::Esc, "esc", "Escape", false, KeyEsc},
    {ProgramKey::Backspace, "bksp", "Backspace", false, KeyBackspace},
    {ProgramKey::Tab, "tab", "Tab", false, KeyTab},
    {ProgramKey::F2, "f2", "F2", true, ScanF2},
    {ProgramKey::Up, "up", "ArrowUp", true, ScanUp},
    {ProgramKey::Down, "down", "ArrowDown", true, ScanDown},
    {ProgramKey::Left, "left", "ArrowLeft", true, ScanLeft},
    {ProgramKey::Right, "right", "ArrowRight", true, ScanRight},
    {ProgramKey::PgUp, "pgup", "PageUp", true, ScanPgUp},
    {ProgramKey::PgDn, "pgdn", "PageDown", true, ScanPgDn},
    {ProgramKey::Del, "del", "Delete", true, ScanDel},
};

// The bytes the keyboard buffer gets for the key.
inline std::string programKeyBytes(const ProgramKeyName& name) {
    return name.extended ? std::string{'\0', char(name.code)} : std::string(1, char(name.code));
}
inline std::string programKeyBytes(ProgramKey key) {
    for (const ProgramKeyName& name : ProgramKeyNames) {
        if (name.key == key) return programKeyBytes(name);
    }
    return "";
}

// The row of a key script's name (lower case) or a browser's name; none for others.
inline const ProgramKeyName* programKeyByScriptName(std::string_view lowerCaseName) {
    for (const ProgramKeyName& name : ProgramKeyNames) {
        if (name.script == lowerCaseName) return &name;
    }
    return nullptr;
}
inline const ProgramKeyName* programKeyByBrowserName(std::string_view browserName) {
    for (const ProgramKeyName& name : ProgramKeyNames) {
        if (name.browser == browserName) return &name;
    }
    return nullptr;
}
