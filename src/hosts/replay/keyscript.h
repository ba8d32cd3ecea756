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

// The error parseKeyScript would give, found without keeping the steps; empty
// for a well-formed script.
std::string keyScriptError(std::string_view text);

// Reads a script one step at a time, so that a run keeps only the script's
// text, however long it is, and never a list of its steps.
class KeyScriptReader {
public:
    explicit KeyScriptReader(std::string text);

    // Reads on to the end without moving on, and gives the error that reading
    // would meet; empty when the rest of the script is well formed.
    std::string check() const;

    // The next step; false at the end of the script or at a bad token (then
    // error() names it, and every later call is false too).
    bool next(KeyStep& step);
    // Empty unless a bad token has been met.
    const std::string& error() const { return error_; }

private:
    std::string keys_;   // the script without its CR and LF
    size_t next_ = 0;    // where the next step starts in keys_
    std::string error_;  // why the script stopped early; empty while it is well formed
};
