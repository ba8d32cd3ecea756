// The host under the graphics surface while frctool runs: a quiet one whose text
// lines are the tool's messages and whose halt (only a run-time error can cause
// one) ends the tool.

#include <cstdio>
#include <cstdlib>

#include "frctool.h"
#include "platform/graph.h"
#include "platform/quiethost.h"

namespace {

class ToolHost final : public QuietHost {
public:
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
