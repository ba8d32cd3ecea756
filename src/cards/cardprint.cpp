// Card printing: every card as four lines on the printer, with a pause after
// each 15 cards.

#include "cards/cardlist.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/graph.h"
#include "widgets/widgets.h"

namespace {

constexpr int CardsBetweenPauses = 15;

// The pause after 15 cards; true when the print is to go on (a small c), false on Esc.
bool pauseGoesOn() {
    openMessageBox(30, 90, 180, 140);
    OutTextXY(40, 100, "Hit c to continue");
    OutTextXY(40, 120, "Esc - Quit");
    uint8_t key = 0;
    do {
        key = readBoxKey();
    } while (key != 'c' && key != KeyEsc);
    closeMessageBox(30, 90, 180, 140);
    return key == 'c';
}

bool printCard(PrinterDevice& printer, const Card& card) {
    for (const std::string& line : printedCard(card))
        if (!printer.writeLine(line)) return false;
    return true;
}

// Sends the cards; false when the printer failed on the way.
bool sendCards(PrinterDevice& printer) {
    int sincePause = 0;
    for (int i = 1; i <= cardList.count; ++i) {
        if (!printCard(printer, cardList.slots[i])) return false;
        if (++sincePause == CardsBetweenPauses) {
            sincePause = 0;
            if (!pauseGoesOn()) return true;
        }
    }
    return true;
}

}  // namespace

void printCards() {
    if (!printerReady()) {
        showPrinterNotReady(PrinterBoxPlace::CardPile);
        return;
    }
    // A printer that fails on the way ends the print, as one that is not ready does;
    // the cards are saved already, so nothing is lost.
    PrinterDevice printer;
    bool printed = printer.open("Dayvane cards") && sendCards(printer);
    if (printer.isOpen()) printed = printer.close() && printed;
    if (!printed) showPrinterNotReady(PrinterBoxPlace::CardPile);
}
