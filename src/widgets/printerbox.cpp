// The printer status test and the box that says the printer is not ready, which
// the note and the card printing share.

#include "platform/dos.h"
#include "platform/graph.h"
#include "widgets/widgets.h"

namespace {

constexpr uint8_t PrinterReadyStatus = 0x90;

// Where each mode puts the box, and how it reads its keys until Esc.
struct PrinterBoxLayout {
    int x1, y1, x2, y2;  // the box
    int textX, escX;     // the two lines, at y1 + 20 and y1 + 40
    bool wholeKeys;      // an extended key is read as one (readBoxKey), not byte by byte
};

constexpr PrinterBoxLayout layoutOf(PrinterBoxPlace place) {
    return place == PrinterBoxPlace::NotePanel ? PrinterBoxLayout{23, 250, 213, 300, 38, 30, false}
                                               : PrinterBoxLayout{30, 90, 220, 140, 48, 40, true};
}

}  // namespace

bool printerReady() { return printerStatusByte() == PrinterReadyStatus; }

void showPrinterNotReady(PrinterBoxPlace place) {
    const PrinterBoxLayout box = layoutOf(place);
    openMessageBox(box.x1, box.y1, box.x2, box.y2);
    OutTextXY(box.textX, box.y1 + 20, "Printer is not ready");
    OutTextXY(box.escX, box.y1 + 40, "<Esc>");
    while ((box.wholeKeys ? readBoxKey() : ReadKey()) != KeyEsc) {
    }
    closeMessageBox(box.x1, box.y1, box.x2, box.y2);
}

uint8_t readBoxKey() {
    const uint8_t key = ReadKey();
    if (key != 0) return key;
    ReadKey();
    return 0;
}
