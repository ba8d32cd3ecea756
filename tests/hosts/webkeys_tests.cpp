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

TEST(WebKeys, ControlCodesAreNoTypedText) { EXPECT_EQ(textToCp437("a\rb\x1b\x7f"), "ab"); }

}  // namespace
