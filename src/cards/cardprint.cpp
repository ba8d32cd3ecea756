// Card printing: every card as four lines on the printer, with a pause after
// each 15 cards.

#include "calendar/calendar.h"
#include "cards/cardlist.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/graph.h"
#include "widgets/widgets.h"

namespace {

constexpr int CardsBetweenPauses = 15;

void showPrinterNotReady() {
    openMessageBox(30, 90, 220, 140);
    OutTextXY(48, 110, "Printer is not ready");
    OutTextXY(40, 130, "<Esc>");
    while (readBoxKey() != KeyEsc) {
    }
    closeMessageBox(30, 90, 220, 140);
}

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

std::array<std::string, 4> printedCard(const Card& card) {
    return {cardName(card), card.street.str() + card.stateZip.str() + card.city.str(),
            "puh: " + card.phone.str(), ""};
}

void printCards() {
    if (!printerReady()) {
        showPrinterNotReady();
        return;
    }
    // A printer that fails on the way ends the print, as one that is not ready does;
    // the cards are saved already, so nothing is lost.
    PrinterDevice printer;
    bool printed = printer.open("Dayvane cards") && sendCards(printer);
    if (printer.isOpen()) printed = printer.close() && printed;
    if (!printed) showPrinterNotReady();
}
