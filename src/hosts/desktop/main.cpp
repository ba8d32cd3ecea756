// dayvane: the organiser in a window.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/folderlock.h"
#include "hosts/desktop/commandline.h"
#include "hosts/desktop/desktop_host.h"
#include "platform/files.h"
#include "shell/shell.h"

namespace {

constexpr int StatusUsage = 64;        // an unknown option or a bad value
constexpr int StatusCannotWrite = 73;  // the data folder cannot be made or entered

std::string ownPath(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(argv0) : self.string();
}

}  // namespace

int main(int argc, char** argv) {
    const DesktopArguments args =
        parseDesktopArguments(std::vector<std::string>(argv + 1, argv + argc));
    switch (args.action) {
        case DesktopAction::Help:
            std::fputs(desktopUsage(), stdout);
            return 0;
        case DesktopAction::Version:
            std::printf("dayvane %s\n", DAYVANE_VERSION);
            return 0;
        case DesktopAction::UsageError:
            std::fprintf(stderr, "dayvane: %s\n%s", args.error.c_str(), desktopUsage());
            return StatusUsage;
        case DesktopAction::Run:
            break;
    }
    std::string error;
    if (!enterDataFolder(args.dir, shippedPicture(ownPath(argv[0])), error)) {
        std::fprintf(stderr, "dayvane: %s\n", error.c_str());
        return StatusCannotWrite;
    }

    // Lives until the program halts with exit(); once the display is gone the
    // host ends with _exit() instead, so no teardown touches the dead connection.
    static DesktopHost desktop;
    // One copy per data folder, held until the program ends.
    static FolderLock folderLock;
    const std::string folder = std::filesystem::current_path().string();
    switch (folderLock.acquire(folder)) {
        case LockResult::Held:
            break;
        case LockResult::Busy: {
            const std::string message = alreadyRunningMessage(folder);
            std::fprintf(stderr, "dayvane: %s\n", message.c_str());
            desktop.showErrorBox(message, ExitFolderLocked);
            return ExitFolderLocked;
        }
        case LockResult::Failed:
            std::fprintf(stderr, "dayvane: cannot lock the data folder %s: %s\n", folder.c_str(),
                         std::strerror(errno));
            return StatusCannotWrite;
    }
    removeInterruptedSaves();  // held, the folder's leftovers are no other copy's

    if (!desktop.open(error)) {
        std::fprintf(stderr, "dayvane: cannot open a window: %s\n", error.c_str());
        return 1;
    }
    setHost(&desktop);
    runDayvane();
}
