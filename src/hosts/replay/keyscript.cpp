#include "hosts/replay/keyscript.h"

#include <algorithm>
#include <charconv>

#include "hosts/keynames.h"
#include "platform/dos.h"

namespace {

// Longest wait a script may ask for: a year is more than any test needs.
constexpr unsigned MaxWaitSeconds = 366u * 24 * 3600;

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return lower;
}

// A whole decimal number up to max; false for anything else (signs, spaces, hex).
bool parseNumber(std::string_view text, unsigned max, unsigned& value) {
    if (text.empty() || text.size() > 10) {
        return false;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value <= max;
}

// Snapshot names become file names: no folders, nothing hidden.
bool validShotName(std::string_view name) {
    if (name.empty() || name.size() > 100 || name[0] == '.') {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

KeyStep keyOf(bool extended, uint8_t code) {
    KeyStep step;
    step.bytes = extended ? std::string{'\0', char(code)} : std::string(1, char(code));
    return step;
}

// One token's contents (between the braces) as a step; false when it is not one.
bool parseToken(std::string_view token, KeyStep& step) {
    std::string lower = lowerCase(token);
    if (const ProgramKeyName* key = programKeyByScriptName(lower)) {
        step = keyOf(key->extended, key->code);
        return true;
    }
    unsigned value = 0;
    if (lower.starts_with("#")) {
        if (!parseNumber(std::string_view(lower).substr(1), 255, value)) {
            return false;
        }
        step = keyOf(false, uint8_t(value));
        return true;
    }
    if (lower.starts_with("ext ")) {
        if (!parseNumber(std::string_view(lower).substr(4), 255, value)) {
            return false;
        }
        step = keyOf(true, uint8_t(value));
        return true;
    }
    if (lower.starts_with("wait ")) {
        if (!parseNumber(std::string_view(lower).substr(5), MaxWaitSeconds, value)) {
            return false;
        }
        step = KeyStep{.kind = KeyStep::Wait, .seconds = value};
        return true;
    }
    if (lower.starts_with("shot ")) {
        std::string_view name = token.substr(5);
        if (!validShotName(name)) {
            return false;
        }
        step = KeyStep{.kind = KeyStep::Shot, .name = std::string(name)};
        return true;
    }
    if (lower == "close") {
        step = KeyStep{.kind = KeyStep::Close};
        return true;
    }
    return false;
}

// The step that starts at `at` in a script without CR and LF; false at its end
// or at a bad token (then `error` says which). `at` moves past the step.
bool readStep(std::string_view keys, size_t& at, KeyStep& step, std::string& error) {
    if (at >= keys.size()) {
        return false;
    }
    const size_t start = at;
    if (keys[start] != '{') {
        step = keyOf(false, uint8_t(keys[start]));
        at = start + 1;
        return true;
    }
    const size_t close = keys.find('}', start + 1);
    if (close == std::string_view::npos) {
        error = "key script: '{' without '}': " + std::string(keys.substr(start, 20));
        return false;
    }
    const std::string_view token = keys.substr(start + 1, close - start - 1);
    if (!parseToken(token, step)) {
        error = "key script: unknown token {" + std::string(token) + "}";
        return false;
    }
    at = close + 1;
    return true;
}

}  // namespace

KeyScriptReader::KeyScriptReader(std::string text) : keys_(std::move(text)) {
    std::erase_if(keys_, [](char c) { return c == '\r' || c == '\n'; });
}

bool KeyScriptReader::next(KeyStep& step) {
    return error_.empty() && readStep(keys_, next_, step, error_);
}

std::string KeyScriptReader::check() const {
    size_t at = next_;
    std::string error = error_;
    KeyStep step;
    while (error.empty() && readStep(keys_, at, step, error)) {
    }
    return error;
}

KeyScript parseKeyScript(std::string_view text) {
    KeyScriptReader reader{std::string(text)};
    KeyScript script;
    KeyStep step;
    while (reader.next(step)) {
        script.steps.push_back(std::move(step));
    }
    if (!reader.error().empty()) {
        return KeyScript{{}, reader.error()};
    }
    return script;
}

std::string keyScriptError(std::string_view text) {
    return KeyScriptReader(std::string(text)).check();
}
