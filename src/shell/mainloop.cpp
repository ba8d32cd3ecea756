// The calendar's main loop: the clock while no key waits, then one key to the
// month view, a note command, the card file, the biorhythm chart, the Info box
// or the end of the program; and the shutdown after Esc.

#include "biorhythm/biorhythm.h"
#include "calendar/calendar.h"
#include "cards/cards.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "shell/shell.h"
#include "shell/shellparts.h"
#include "widgets/widgets.h"

namespace {

void handleExtendedKey(uint8_t scanCode) {
    switch (scanCode) {
        case ScanRight:
        case ScanLeft:
        case ScanDown:
        case ScanUp:
            moveCursor(scanCode);
            break;
        case ScanPgDn:
            showNextMonth();
            break;
        case ScanPgUp:
            showPreviousMonth();
            break;
        default:
            break;
    }
}

// Each mode's screen is the shell's to draw; the mode then fills it.
void runCardFileMode() {
    drawModeScreen(CardFileScreen);
    runCardMode();
}

void runBiorhythmMode() {
    drawModeScreen(BiorhythmScreen);
    runBiorhythm();
}

void handleCommandKey(uint8_t key) {
    switch (key) {
        case 'S':
            showNote();
            break;
        case 'N':
            newNote();
            break;
        case 'D':
            deleteNote();
            break;
        case 'P':
            printNote();
            break;
        case 'I':
            showInfo();
            break;
        case 'C':
            runCardFileMode();
            break;
        case 'B':
            runBiorhythmMode();
            break;
        case KeyEsc:
            shell.quitRequested = true;
            break;
        default:
            break;
    }
}

}  // namespace

// KeyPressed gives the host its chance to sleep until an event or the next
// minute, so this idle loop does not spin.
void runMainLoop() {
    while (!shell.quitRequested) {
        while (!KeyPressed()) showClock();
        const uint8_t key = upCase(ReadKey());
        if (key == 0)
            handleExtendedKey(ReadKey());
        else
            handleCommandKey(key);
    }
}

void shutDown() {
    saveDayMarks();
    showExitBanner();
    Delay(1500);
    CloseGraph();
    Halt(0);
}
