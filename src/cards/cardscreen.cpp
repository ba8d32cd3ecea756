// The pile on the card screen: the selected card on the front card, the names of
// the 13 cards after it on the top edges of the cards behind, and deletion.

#include <string>

#include "cards/cardlist.h"
#include "platform/graph.h"

namespace {

void drawFrontCard(const Card& card) {
    Bar(152, 238, 375, 311);
    OutTextXY(152, 238, cardName(card));
    OutTextXY(152, 262, card.street.view());
    OutTextXY(152, 274, card.stateZip.str() + " " + card.city.str());
    OutTextXY(152, 294, "Phone: " + card.phone.str());
}

// Strip k (1 … 13) shows card selected + k, or stays blank past the last card.
void drawNameStrip(int k) {
    const int x = 150 + 12 * k;
    const int y = 233 - 14 * k;
    Bar(x, y, x + 223, y + 7);
    const int number = cardList.selected + k;
    if (number <= cardList.count) OutTextXY(x, y, cardName(cardList.slots[number]));
}

}  // namespace

void drawCards() {
    if (cardList.count == 0) return;
    if (cardList.selected < 1) cardList.selected = 1;
    if (cardList.selected > cardList.count) cardList.selected = cardList.count;
    drawFrontCard(cardList.slots[cardList.selected]);
    for (int k = 1; k <= 13; ++k) drawNameStrip(k);
}

void deleteCard() {
    if (cardList.count < 2) return;
    closeGapAt(cardList, cardList.selected);
    --cardList.count;
    if (cardList.selected > cardList.count) cardList.selected = cardList.count;
    drawCards();
    stopOnFault(saveCards(cardList));
}
