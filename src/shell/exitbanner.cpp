// The banner of the program's maker, shown for a moment after Esc.

#include "platform/graph.h"
#include "shell/shellparts.h"

void showExitBanner() {
    SetFillStyle(SolidFill, 3);
    Bar(0, 0, 640, 350);
    // Lines from (0, y) to (640, 2y): solid magenta at the left edge, every
    // second row at the right.
    SetColor(5);
    for (int y = 0; y < 350; ++y) {
        MoveTo(0, y);
        LineRel(640, y);
    }
    SetColor(14);
    SetTextStyle(TriplexFont, HorizDir, 8);
    OutTextXY(100, 100, "QUILLMONT");
    SetTextStyle(TriplexFont, HorizDir, 3);
    OutTextXY(250, 200, "1992 Tampere");

    SetTextStyle(DefaultFont, HorizDir, 1);
    SetColor(0);
    SetFillStyle(SolidFill, 15);
}
