// The Info box (key I): the program's name, its keys and where its data lives,
// over the note panel until Enter.

#include "platform/dos.h"
#include "platform/graph.h"
#include "shell/shellparts.h"

namespace {

// At x 315 and 8 pixels a character, 27 characters reach the inner frame at 538.
constexpr const char* noticeLines[7] = {
    "Arrows - Move the cursor",  // y 150
    "PgDn PgUp - Change month",  // y 160
    "S N D P - The day's note",  // y 170
    "C B - Cards, Biorhythm",    // y 180
    "Notes: DMYYYY.dat",         // y 200, after a gap of one line
    "Marks: box.dat",            // y 210
    "Cards: puhnum.dat",         // y 220
};
constexpr int noticeY[7] = {150, 160, 170, 180, 200, 210, 220};

void drawInfoBox() {
    SetFillStyle(SolidFill, 5);
    Bar3D(305, 100, 540, 250, 0, false);
    SetColor(13);
    Rectangle(307, 101, 538, 249);
    SetColor(14);
    SetTextStyle(TriplexFont, HorizDir, 4);
    OutTextXY(310, 110, " Dayvane 3.0");
    SetTextStyle(DefaultFont, HorizDir, 1);
    for (int i = 0; i < 7; ++i) OutTextXY(315, noticeY[i], noticeLines[i]);
}

// Every key but Enter is dropped, an extended key with both its codes. A window
// close ends the wait too, so the main loop can see it.
void waitForEnter() {
    while (!closeRequested()) {
        const uint8_t key = ReadKey();
        if (key == KeyEnter) return;
        if (key == 0) ReadKey();
    }
}

}  // namespace

void showInfo() {
    drawInfoBox();
    waitForEnter();
    // The note text under the box is not drawn again; the panel stays blank there.
    SetFillStyle(SolidFill, 15);
    Bar(305, 100, 540, 250);
    SetColor(0);
}
