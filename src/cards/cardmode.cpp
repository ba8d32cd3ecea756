// The card file mode: its page, its key loop, and the way back to the calendar.

#include "cards/cardlist.h"
#include "cards/cards.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "widgets/widgets.h"

CardList cardList;

namespace {

void selectPreviousCard() {
    if (cardList.selected < 2) {
        beep();
        return;
    }
    --cardList.selected;
    drawCards();
}

void selectNextCard() {
    if (cardList.selected >= cardList.count) {
        cardList.selected = cardList.count;
        beep();
        return;
    }
    ++cardList.selected;
    drawCards();
}

// C with no card to change: a request that cannot be carried out.
void changeSelectedCard() {
    if (cardList.count == 0) {
        beep();
        return;
    }
    editCard(ChangeCard);
}

void leaveCardPage() {
    SetVisualPage(0);
    SetActivePage(0);
}

// Acts on one key of the card screen; true when the key leaves the mode.
bool handleCardKey(uint8_t key) {
    if (key == 0) {
        const uint8_t scan = ReadKey();
        if (scan == ScanUp) selectPreviousCard();
        if (scan == ScanDown) selectNextCard();
        return false;
    }
    switch (upCase(key)) {
        case 'N':
            editCard(NewCard);
            break;
        case 'C':
            changeSelectedCard();
            break;
        case 'D':
            deleteCard();
            break;
        case 'P':
            printCards();
            break;
        case KeyEsc:
            leaveCardPage();
            return true;
        default:
            break;
    }
    return false;
}

}  // namespace

void runCardMode() {
    cardList.selected = 1;
    stopOnFault(loadCards(cardList));
    drawCards();
    resetClock();
    bool leave = false;
    while (!leave) {
        while (!KeyPressed()) showClock();
        leave = handleCardKey(ReadKey());
    }
    resetClock();
    // Every change has been saved as it was made; this save creates a missing file
    // and leaves alone one that already holds the list (a read-only file only viewed).
    FileFault unread;
    const bool current = cardFileIsCurrent(cardList, unread);
    stopOnFault(unread);
    if (!current) stopOnFault(saveCards(cardList));
}
