// dayvane: the organiser in a window.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/datafolder.h"
#include "hosts/desktop/commandline.h"
#include "hosts/desktop/desktop_host.h"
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
    const std::string dir = args.dir.empty() ? defaultDataFolder() : args.dir;
    if (dir.empty()) {
        std::fputs("dayvane: no data folder: HOME is not set; name one with --dir DIR\n", stderr);
        return StatusCannotWrite;
    }

    // Lives until the program halts with exit(); once the display is gone the
    // host ends with _exit() instead, so no teardown touches the dead connection.
    static DesktopHost desktop;
    // One copy per data folder, held until the program ends.
    static DataFolder folder;
    const FolderStatus opened =
        folder.open({.path = dir, .make = true, .picture = shippedPicture(ownPath(argv[0]))});
    if (opened != FolderStatus::Open) {
        std::fprintf(stderr, "dayvane: %s\n", folder.error().c_str());
        if (opened != FolderStatus::Busy) return StatusCannotWrite;
        desktop.showErrorBox(folder.error(), ExitFolderLocked);
        return ExitFolderLocked;
    }

    std::string error;
    if (!desktop.open(error)) {
        std::fprintf(stderr, "dayvane: cannot open a window: %s\n", error.c_str());
        return 1;
    }
    setHost(&desktop);
    runDayvane();
}
