// The web page's keys become the bytes the desktop host gives for the same keys.

#include <gtest/gtest.h>

#include <string>

#include "hosts/web/webkeys.h"

namespace {

struct NamedKey {
    const char* name;   // KeyboardEvent.key
    std::string bytes;  // what the keyboard buffer gets
};

TEST(WebKeys, KeysWithoutTextAreTheDesktopHostsCodes) {
    const NamedKey keys[] = {
        {"Enter", "\r"},
        {"Escape", "\x1b"},
        {"Backspace", "\b"},
        {"Tab", "\t"},
        {"F2", std::string{'\0', char(ScanF2)}},
        {"ArrowUp", std::string{'\0', char(ScanUp)}},
        {"ArrowDown", std::string{'\0', char(ScanDown)}},
        {"ArrowLeft", std::string{'\0', char(ScanLeft)}},
        {"ArrowRight", std::string{'\0', char(ScanRight)}},
        {"PageUp", std::string{'\0', char(ScanPgUp)}},
        {"PageDown", std::string{'\0', char(ScanPgDn)}},
        {"Delete", std::string{'\0', char(ScanDel)}},
        {"F1", ""},
        {"Home", ""},
        {"Shift", ""},
        {"enter", ""},  // names are the browser's, exactly
    };
    for (const NamedKey& key : keys) {
        EXPECT_EQ(namedKeyToBytes(key.name), key.bytes) << key.name;
    }
}

TEST(WebKeys, TypedCharactersAreCodePage437) {
    EXPECT_EQ(textToCp437("a"), "a");
    EXPECT_EQ(textToCp437("\xC3\xA4"), "\x84");      // ä
    EXPECT_EQ(textToCp437("\xC3\x85"), "\x8F");      // Å
    EXPECT_EQ(textToCp437("\xE2\x82\xAC"), "");      // € has no code
    EXPECT_EQ(textToCp437("\xF0\x9F\x98\x80"), "");  // nor has an emoji
}

TEST(WebKeys, PrintedTextComesBackAsUnicode) {
    EXPECT_EQ(cp437ToUtf8("P\x84iv\x84\r\n"), "P\xC3\xA4iv\xC3\xA4\r\n");
    EXPECT_EQ(cp437ToUtf8("\xDB"), "\xE2\x96\x88");  // full block
    EXPECT_EQ(textToCp437(cp437ToUtf8("\x81\x94\xE1")), "\x81\x94\xE1");
}

}  // namespace
