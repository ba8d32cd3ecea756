// dayvane: the organiser in a window.

#include <cstdio>
#include <string>

#include "hosts/desktop/desktop_host.h"
#include "shell/shell.h"

int main(int, char**) {
    // Never destroyed: halt() closes the window itself before exit(). A
    // destructor run by exit() would also run when Xlib ends the program because
    // the display went away, and SDL's teardown then waits forever on the dead
    // connection.
    static DesktopHost& desktop = *new DesktopHost;
    std::string error;
    if (!desktop.open(error)) {
        std::fprintf(stderr, "dayvane: cannot open a window: %s\n", error.c_str());
        return 1;
    }
    setHost(&desktop);
    runDayvane();
}
