// dayvane-replay: the whole program headless, driven by a key script.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/datafolder.h"
#include "hosts/print/cupsprinter.h"
#include "hosts/replay/options.h"
#include "hosts/replay/replay_host.h"
#include "platform/filefaults.h"
#include "platform/stopsignals.h"
#include "shell/shell.h"

namespace {

// Bad options are a usage error (status 64, as for every command), told apart
// from the program's own statuses (0, 1 and the run-time errors 2 to 203).
constexpr int UsageStatus = 64;

int usageError(const std::string& why) {
    std::fprintf(stderr, "dayvane-replay: %s\n%s", why.c_str(), replayUsage());
    return UsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
    ReplayArguments arguments =
        parseReplayArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (arguments.help) {
        std::fputs(replayUsage(), stdout);
        return 0;
    }
    if (!arguments.error.empty()) {
        return usageError(arguments.error);
    }
    if (std::string why; !installFileFaultsFromEnvironment(why)) return usageError(why);
    // One copy per data folder: a second one changes nothing of it.
    static DataFolder folder;
    const std::string& dir = arguments.config.dir;
    switch (folder.open({.path = dir.empty() ? "." : dir})) {
        case FolderStatus::Open:
            break;
        case FolderStatus::Busy:
            std::fprintf(stderr, "dayvane-replay: %s\n", folder.error().c_str());
            return ExitFolderLocked;
        default:
            return usageError(folder.error());
    }
    std::unique_ptr<PrintSystem> cups;
    if (arguments.config.cupsPrinter) {
        cups = std::make_unique<CupsPrinter>();
    }
    ReplayHost replay(std::move(arguments.config), std::move(cups));
    if (!replay.setupError().empty()) {
        return usageError(replay.setupError());
    }
    setHost(&replay);
    catchStopSignals();
    try {
        runDayvane();
    } catch (const ReplayHalt& halt) {
        setHost(nullptr);
        return halt.status;
    }
}
