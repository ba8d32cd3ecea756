// The organiser in a web page. Its data folder lives in the browser's storage;
// the page loads it into the program's file system before the program starts,
// and writes it back after every change (page/folder.js).

#include <emscripten.h>
#include <sys/stat.h>

#include <cstdio>

#include "data/datafolder.h"
#include "hosts/web/exchange.h"
#include "hosts/web/web_host.h"
#include "shell/shell.h"

namespace {

// Where the program's files live in its file system: its current directory.
constexpr const char* DataFolderPath = "/dayvane";
// The shipped background picture, built into the program.
constexpr const char* ShippedPicture = "/share/KUVA.frc";

// The page loads the stored folder into path; a folder without the picture
// gets the shipped one there (page/folder.js says why the page copies it).
EM_ASYNC_JS(void, openDataFolder, (const char* path, const char* picture, const char* pictureName),
            {
                await Module.page.openFolder(UTF8ToString(path), UTF8ToString(picture),
                                             UTF8ToString(pictureName));
            });

}  // namespace

int main() {
    static WebHost web;  // lives until the program halts
    // Emscripten starts with a umask of 0777, which would make every saved file
    // read-only; a login session's usual mask keeps them the owner's to write.
    umask(022);
    openDataFolder(DataFolderPath, ShippedPicture, PictureFileName);
    // The page's own copy of the folder: no other program sees it, so no lock.
    static DataFolder folder;
    if (folder.open({DataFolderPath, FolderUse::OwnCopy, false, ShippedPicture}) !=
        FolderStatus::Open) {
        std::fprintf(stderr, "dayvane: %s\n", folder.error().c_str());
        return 1;
    }
    setHost(&web);
    setExchangeProgramHost(&web);
    runDayvane();
}
