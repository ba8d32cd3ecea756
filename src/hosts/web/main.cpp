// The organiser in a web page. Its data folder lives in the browser's storage;
// the page loads it into the program's file system before the program starts,
// and writes it back after every change (page/folder.js).

#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "hosts/web/exchange.h"
#include "hosts/web/web_host.h"
#include "shell/shell.h"

namespace {

// Where the program's files live in its file system: its current directory.
constexpr const char* DataFolder = "/dayvane";
// The shipped background picture, built into the program.
constexpr const char* ShippedPicture = "/share/KUVA.frc";

EM_ASYNC_JS(void, openDataFolder, (const char* path),
            { await Module.page.openFolder(UTF8ToString(path)); });

// Puts the shipped picture into the folder when none is there, as the desktop host does.
void providePicture() {
    if (access("KUVA.frc", F_OK) == 0) {
        return;
    }
    FILE* from = std::fopen(ShippedPicture, "rb");
    FILE* to = from != nullptr ? std::fopen("KUVA.frc", "wb") : nullptr;
    if (to != nullptr) {
        char buffer[8192];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0) {
            std::fwrite(buffer, 1, n, to);
        }
        std::fclose(to);
    }
    if (from != nullptr) {
        std::fclose(from);
    }
}

}  // namespace

int main() {
    static WebHost web;  // lives until the program halts
    // Emscripten starts with a umask of 0777, which would make every saved file
    // read-only; a login session's usual mask keeps them the owner's to write.
    umask(022);
    openDataFolder(DataFolder);
    if (chdir(DataFolder) != 0) {
        std::fprintf(stderr, "dayvane: cannot enter the data folder %s\n", DataFolder);
        return 1;
    }
    providePicture();
    setHost(&web);
    setExchangeProgramHost(&web);
    runDayvane();
}
