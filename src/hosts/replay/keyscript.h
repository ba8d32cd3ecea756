#pragma once
// The replay host's key script: what a person would type, as text. Every
// character is one key, except CR and LF (ignored, so a script may be split over
// lines) and '{', which opens a token: {Enter} {Esc} {Bksp} {Tab}, the extended
// keys {F2} {Up} {PgUp} {Left} {Right} {Down} {PgDn} {Del}, {#N} (the character
// N), {ext N} (the extended key N), and the directions {wait S}, {shot NAME},
// {close}. Token names are case-insensitive.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct KeyStep {
    enum Kind {
        Key,    // one key press: a character, or 0 and a scan code
        Wait,   // seconds of virtual time pass with no key waiting
        Shot,   // both pages are written as snapshots
        Close,  // the user asks to close the window
    };
    Kind kind = Key;
    std::string bytes;     // Key: the one or two bytes the key gives
    unsigned seconds = 0;  // Wait: how long
    std::string name;      // Shot: the snapshot's name

    bool operator==(const KeyStep&) const = default;
};

struct KeyScript {
    std::vector<KeyStep> steps;  // in script order
    std::string error;           // empty when the script is well formed
};

// Parses a script; a bad token gives an error naming it and no steps.
KeyScript parseKeyScript(std::string_view text);
