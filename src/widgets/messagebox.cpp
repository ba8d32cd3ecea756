#include "platform/dos.h"
#include "platform/graph.h"
#include "widgets/widgets.h"

MessageBoxState messageBox;

void openMessageBox(int x1, int y1, int x2, int y2) {
    messageBox.messageBoxImage = allocateBlock(ImageSize(x1, y1, x2, y2));
    // A rectangle too large for one block gets none and is not saved.
    if (!messageBox.messageBoxImage.empty()) {
        GetImage(x1, y1, x2, y2, messageBox.messageBoxImage.data());
    }
    SetFillStyle(SolidFill, 10);
    Bar3D(x1, y1, x2, y2, 0, false);
}

void closeMessageBox(int x1, int y1, int x2, int y2) {
    (void)x2, (void)y2;  // the block knows its size
    if (!messageBox.messageBoxImage.empty()) {
        PutImage(x1, y1, messageBox.messageBoxImage.data(), CopyPut);
    }
    messageBox.messageBoxImage = {};
    SetFillStyle(SolidFill, 15);
}
