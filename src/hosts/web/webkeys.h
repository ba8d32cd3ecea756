#pragma once
// What the web page's keys become in the keyboard buffer, as the desktop host
// maps them: typed text (the page's text input) as code page 437 bytes, and the
// keys that give no text, named as the browser names them (KeyboardEvent.key),
// by the hosts' one table (keynames.h). The browser already names a keypad
// key by what Num Lock makes of it ("ArrowUp", or the digit as text).

#include <string>
#include <string_view>

#include "hosts/keynames.h"
#include "hosts/keytext.h"

// The bytes of a key that gives no text; empty for every other key (letters,
// which arrive as text, modifiers, and keys the organiser does not use).
inline std::string namedKeyToBytes(std::string_view key) {
    const ProgramKeyName* name = programKeyByBrowserName(key);
    return name != nullptr ? programKeyBytes(*name) : "";
}
