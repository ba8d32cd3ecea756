#pragma once
// A host with nothing attached, for code that runs the platform layer without a
// person in front of it (the picture converter, in-process tests): a VGA adapter,
// no key ever waiting, a clock that stands still, a silent speaker, a ready
// printer that takes every byte, and no text screen. A user overrides only what
// it needs: a key script, a record of what was drawn, its own way to halt.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "platform/graph.h"
#include "platform/host.h"

class QuietHost : public Host {
public:
    DateTime clock{2026, 1, 1, 4, 0, 0, 0};  // what now() answers; Thursday 1 January 2026

    int detectAdapter() override { return VGA; }
    bool registrationFails(Registration) override { return false; }

    bool keyWaiting() override { return false; }
    // Esc: the key that ends every loop waiting for one.
    uint8_t readKey() override { return 27; }
    bool closeRequested() override { return false; }

    DateTime now() override { return clock; }

    void sound(unsigned) override {}
    void noSound() override {}
    void delay(unsigned) override {}

    uint8_t printerStatus() override { return 0x90; }
    bool printerOpen(std::string_view) override { return true; }
    bool printerWrite(std::span<const uint8_t>) override { return true; }
    bool printerClose() override { return true; }

    void textLine(std::string_view) override {}

    // Nothing here expects the program to end: a halt stops at once, loudly,
    // rather than passing for a clean exit. Users that expect one override this.
    [[noreturn]] void halt(int) override { std::abort(); }
};
