// dayvane: the organiser in a window.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "data/folderlock.h"
#include "hosts/desktop/desktop_host.h"
#include "platform/files.h"
#include "shell/shell.h"

namespace {

constexpr int StatusCannotWrite = 73;  // the data folder cannot be used

}  // namespace

int main(int, char**) {
    static DesktopHost desktop;  // lives until the program halts with exit()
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
    std::string error;
    if (!desktop.open(error)) {
        std::fprintf(stderr, "dayvane: cannot open a window: %s\n", error.c_str());
        return 1;
    }
    setHost(&desktop);
    runDayvane();
}
