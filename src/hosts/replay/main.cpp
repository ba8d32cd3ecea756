// dayvane-replay: the whole program headless, driven by a key script.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/folderlock.h"
#include "hosts/print/cupsprinter.h"
#include "hosts/replay/filefaults.h"
#include "hosts/replay/options.h"
#include "hosts/replay/replay_host.h"
#include "platform/files.h"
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
    const std::string& dir = arguments.config.dir;
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
        return usageError("cannot enter the folder " + dir + ": " + std::strerror(errno));
    }
    if (const char* faults = std::getenv("DAYVANE_FILE_FAULT")) {
        std::string why;
        if (!installFileFaults(faults, why)) return usageError(why);
    }
    // One copy per data folder: a second one changes nothing of it.
    static FolderLock folderLock;
    const std::string folder = std::filesystem::current_path().string();
    switch (folderLock.acquire(folder)) {
        case LockResult::Held:
            break;
        case LockResult::Busy:
            std::fprintf(stderr, "dayvane-replay: %s\n", alreadyRunningMessage(folder).c_str());
            return ExitFolderLocked;
        case LockResult::Failed:
            return usageError("cannot lock the folder " + folder + ": " + std::strerror(errno));
    }
    removeInterruptedSaves();  // held, the folder's leftovers are no other copy's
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
