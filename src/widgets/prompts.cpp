#include "platform/dos.h"
#include "platform/graph.h"
#include "widgets/widgets.h"

namespace {

// Reads keys until Y or N in either case. An extended key is dropped whole: its
// scan code is no typed letter, so Shift-F6 (0, 89) must not answer yes. A
// closing window answers no, since every read then gives Esc.
bool readYesNo() {
    for (;;) {
        if (closeRequested()) return false;
        const uint8_t c = upCase(ReadKey());
        if (c == 'Y') return true;
        if (c == 'N') return false;
        if (c == 0) ReadKey();
    }
}

}  // namespace

bool askYesNo(YesNoQuestion question) {
    openMessageBox(23, 250, 213, 300);
    SetColor(0);
    if (question == AskDelete) {
        OutTextXY(64, 270, "Delete? (Y/N)");
    } else if (question == AskOverwrite) {
        OutTextXY(56, 270, "Overwrite? (Y/N)");
    }
    const bool yes = readYesNo();
    closeMessageBox(23, 250, 213, 300);
    return yes;
}

void showFileNotFound() {
    openMessageBox(23, 250, 213, 300);
    OutTextXY(40, 270, "File not found!");
    // KeyPressed blocks on the host while nothing is waiting, so this is no
    // busy loop; the key itself is left for the next command.
    while (!KeyPressed()) {
    }
    closeMessageBox(23, 250, 213, 300);
}
