// dayvane: the organiser in a window.

#include <cstdio>
#include <string>

#include "hosts/desktop/desktop_host.h"
#include "shell/shell.h"

int main(int, char**) {
    static DesktopHost desktop;  // lives until the program halts with exit()
    std::string error;
    if (!desktop.open(error)) {
        std::fprintf(stderr, "dayvane: cannot open a window: %s\n", error.c_str());
        return 1;
    }
    setHost(&desktop);
    runDayvane();
}
