// The host under the graphics surface while frctool runs: no keyboard, no
// sound, no printer; a halt (only a run-time error can cause one) ends the tool.

#include <cstdio>
#include <cstdlib>

#include "frctool.h"
#include "platform/graph.h"
#include "platform/host.h"

namespace {

class ToolHost final : public Host {
public:
    int detectAdapter() override { return VGA; }
    bool registrationFails(Registration) override { return false; }
    bool keyWaiting() override { return false; }
    uint8_t readKey() override { return 27; }
    bool closeRequested() override { return false; }
    DateTime now() override { return DateTime{2026, 1, 1, 4, 0, 0, 0}; }
    void sound(unsigned) override {}
    void noSound() override {}
    void delay(unsigned) override {}
    uint8_t printerStatus() override { return 0x90; }
    bool printerOpen(std::string_view) override { return false; }
    bool printerWrite(std::span<const uint8_t>) override { return false; }
    bool printerClose() override { return false; }
    void textLine(std::string_view line) override {
        std::fprintf(stderr, "frctool: %.*s\n", static_cast<int>(line.size()), line.data());
    }
    [[noreturn]] void halt(int status) override { std::exit(status == 0 ? 0 : 1); }
};

ToolHost toolHost;

}  // namespace

bool startSurface(std::string& error) {
    setHost(&toolHost);
    if (RegisterGraphDriver(LinkedDriver::EgaVga) < 0) {
        error = "the graphics driver could not be registered";
        return false;
    }
    int driver = VGA;
    int mode = VGAMed;
    InitGraph(driver, mode, "");
    if (const int result = GraphResult(); result != grOk) {
        error = "graphics mode failed: " + std::string(GraphErrorMsg(result));
        return false;
    }
    return true;
}
