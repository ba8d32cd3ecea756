// The key script: every token, case-insensitivity, ignored line ends, errors.

#include <gtest/gtest.h>

#include "hosts/replay/keyscript.h"

namespace {

// Small builders make the expected steps, and one table of good scripts drives both ways of
// reading: parseKeyScript, which returns all steps at once, and KeyScriptReader, which gives one
// step per call to next. The two differ on a bad token: the parser then returns an error and no
// steps, while the reader has already given the steps before it.
KeyStep key(std::string bytes) { return KeyStep{.kind = KeyStep::Key, .bytes = std::move(bytes)}; }
// Built from a list of two chars because a string made from a C literal would end at the leading
// zero byte.
KeyStep ext(uint8_t scan) { return key(std::string{'\0', char(scan)}); }
KeyStep wait(unsigned s) { return KeyStep{.kind = KeyStep::Wait, .seconds = s}; }
KeyStep shot(std::string name) { return KeyStep{.kind = KeyStep::Shot, .name = std::move(name)}; }
KeyStep closing() { return KeyStep{.kind = KeyStep::Close}; }

struct ScriptCase {
    const char* script;
    std::vector<KeyStep> steps;
};

// A lone } is an ordinary key, but { opens a token, so {#123} is used to type it by its byte
// value. Line ends are dropped even inside a token: "{En\r\nter}" is still Enter.
const ScriptCase GoodScripts[] = {
    {"", {}},
    {"a B", {key("a"), key(" "), key("B")}},
    {"}", {key("}")}},
    {"{Enter}{Esc}{Bksp}{Tab}", {key("\r"), key("\x1b"), key("\b"), key("\t")}},
    {"{ENTER}{esc}{bKsP}{TAB}", {key("\r"), key("\x1b"), key("\b"), key("\t")}},
    {"{F2}{Up}{PgUp}{Left}{Right}{Down}{PgDn}{Del}",
     {ext(60), ext(72), ext(73), ext(75), ext(77), ext(80), ext(81), ext(83)}},
    {"{f2}{UP}{pgup}{LEFT}{right}{DOWN}{pgdn}{DEL}",
     {ext(60), ext(72), ext(73), ext(75), ext(77), ext(80), ext(81), ext(83)}},
    {"{#123}{#0}{#255}{#65}", {key("{"), key(std::string(1, '\0')), key("\xff"), key("A")}},
    {"{ext 59}{EXT 0}{Ext 255}", {ext(59), ext(0), ext(255)}},
    {"{wait 0}{WAIT 61}", {wait(0), wait(61)}},
    {"{shot Note-1_a.b}{SHOT x}", {shot("Note-1_a.b"), shot("x")}},
    {"{close}{CLOSE}", {closing(), closing()}},
    {"a\r\nb\nc\r", {key("a"), key("b"), key("c")}},
    {"{En\r\nter}", {key("\r")}},
    {"\xe4\x94", {key("\xe4"), key("\x94")}},
};

TEST(KeyScript, ParsesEveryToken) {
    for (const ScriptCase& c : GoodScripts) {
        KeyScript parsed = parseKeyScript(c.script);
        EXPECT_EQ(parsed.error, "") << c.script;
        EXPECT_EQ(parsed.steps, c.steps) << c.script;
    }
}

TEST(KeyScript, RejectsBadTokens) {
    // Several rows sit just past a limit the good scripts reach: {#255} and {ext 255} pass, 256
    // does not. Exactly one space parts a word from its value, and a shot name may hold a dot but
    // not start with one.
    const char* bad[] = {
        "{",
        "ab{Enter",
        "{}",
        "{Enterr}",
        "{ Enter}",
        "{#}",
        "{#256}",
        "{#-1}",
        "{#12a}",
        "{#0x10}",
        "{ext}",
        "{ext 256}",
        "{ext  5}",
        "{wait}",
        "{wait -1}",
        "{wait 1.5}",
        "{wait 99999999999}",
        "{shot}",
        "{shot a/b}",
        "{shot ../x}",
        "{shot .x}",
        "{shot a b}",
        "{close 1}",
        "{F3}",
    };
    for (const char* script : bad) {
        KeyScript parsed = parseKeyScript(script);
        EXPECT_NE(parsed.error, "") << script;
        // "ab{Enter" must give no steps, although a and b were readable.
        EXPECT_TRUE(parsed.steps.empty()) << script;
        EXPECT_EQ(keyScriptError(script), parsed.error) << script;
    }
}

// The reader a run uses gives the steps one by one, as parsing the whole script does.
TEST(KeyScriptReader, GivesTheStepsOneByOne) {
    for (const ScriptCase& c : GoodScripts) {
        KeyScriptReader reader(c.script);
        std::vector<KeyStep> steps;
        KeyStep step;
        while (reader.next(step)) steps.push_back(step);
        // next returns false both at the end and at a bad token; only the error text tells them
        // apart.
        EXPECT_EQ(reader.error(), "") << c.script;
        EXPECT_EQ(steps, c.steps) << c.script;
        EXPECT_FALSE(reader.next(step)) << c.script;
    }
}

TEST(KeyScriptReader, StopsAtABadTokenAfterTheStepsBeforeIt) {
    KeyScriptReader reader("ab{Enterr}c");
    KeyStep step;
    std::string keys;
    while (reader.next(step)) keys += step.bytes;
    EXPECT_EQ(keys, "ab");
    EXPECT_EQ(reader.error(), "key script: unknown token {Enterr}");
    EXPECT_FALSE(reader.next(step));
}

}  // namespace
