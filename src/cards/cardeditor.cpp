// The card editor: the front card becomes a form of six fields, edited one after
// the other with the line editor until F2; the card is then put at its place in
// key order.

#include <algorithm>
#include <string>

#include "cards/cardlist.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "widgets/widgets.h"

namespace {

// The form's fields, numbered 1 … 6 (index 0 unused): 1 first name, 2 last name
// (or company name), 3 street, 4 state and zip, 5 city, 6 phone.
constexpr int FieldCount = 6;
constexpr int16_t fieldX[FieldCount + 1] = {0, 152, 240, 152, 152, 248, 152};
constexpr int16_t fieldRight[FieldCount + 1] = {0, 232, 384, 384, 232, 384, 272};
constexpr int16_t CompanyNameX = 152;  // a company's name starts at the line's left edge
constexpr int16_t FirstLineY = 238;    // the name line; each next line is 22 lower
constexpr int16_t LastLineY = 304;     // the phone line

// The texts of one run of the editor, one per field.
using FormTexts = LineText[FieldCount + 1];

void showFileIsFull() {
    openMessageBox(30, 90, 215, 140);
    OutTextXY(40, 100, "File is full");
    OutTextXY(40, 110, "(ie. max 200 cards)");
    OutTextXY(40, 130, "<Esc>");
    while (readBoxKey() != KeyEsc) {
    }
    closeMessageBox(30, 90, 215, 140);
}

void drawLabel(int x, int y, const char* label) {
    SetColor(9);
    OutTextXY(x, y, label);
    SetColor(0);
}

void drawFormLabels() {
    drawLabel(152, 249, "First name Last name");
    drawLabel(152, 271, "Street");
    drawLabel(152, 293, "ST & Zip    City");
    drawLabel(152, 315, "Phone");
}

// A company's card has one name field over the whole name line.
void drawCompanyNameLine() {
    Bar(152, 238, 390, 260);
    drawLabel(152, 249, "Name");
}

// N asks whether the new card is a company's (s) or a person's (any other key).
void chooseCardKind(Card& card) {
    openMessageBox(10, 70, 235, 120);
    OutTextXY(20, 77, "         Choose:");
    OutTextXY(20, 90, "s - society, company...");
    OutTextXY(20, 100, "p - person");
    card.isCompany = 0;
    if (upCase(readBoxKey()) == 'S') {
        card.isCompany = 1;
        SetFillStyle(SolidFill, 15);
        drawCompanyNameLine();
    }
    closeMessageBox(10, 70, 235, 120);
}

void openStatusBox() {
    openMessageBox(30, 90, 210, 130);
    SetFillStyle(SolidFill, 15);
    OutTextXY(40, 100, "\x18\x19 - Change field");  // 24 and 25: the arrow glyphs
    OutTextXY(40, 110, "F2 - Save");
}

// C shows the card in the form and starts the fields from its texts.
void loadFormFromCard(const Card& card, FormTexts& text) {
    if (card.isCompany != 0) {
        const ShortString<30> name = companyName(card);
        drawCompanyNameLine();
        OutTextXY(152, 238, name.view());
        text[1] = " ";
        text[2] = name.view();
    } else {
        OutTextXY(152, 238, card.firstName.view());
        OutTextXY(240, 238, card.lastName.view());
        text[1] = card.firstName.view();
        text[2] = card.lastName.view();
    }
    OutTextXY(152, 260, card.street.view());
    OutTextXY(152, 282, card.stateZip.view());
    OutTextXY(248, 282, card.city.view());
    OutTextXY(152, 304, card.phone.view());
    text[3] = card.street.view();
    text[4] = card.stateZip.view();
    text[5] = card.city.view();
    text[6] = card.phone.view();
}

// The card holds the form's texts after every field, each cut to its capacity.
void storeForm(Card& card, const FormTexts& text) {
    card.firstName.assign(text[1].view());
    if (card.isCompany != 0)
        setCompanyName(card, text[2].view());
    else
        card.lastName.assign(text[2].view());
    card.street.assign(text[3].view());
    card.stateZip.assign(text[4].view());
    card.city.assign(text[5].view());
    card.phone.assign(text[6].view());
}

// Fields 1 and 4 share their line with the field after them.
bool startsLine(int k) { return k != 1 && k != 4; }

void editFields(Card& card, FormTexts& text) {
    int k = 1;
    int y = FirstLineY;
    for (;;) {
        MoveTo(fieldX[k], y);
        if (k == 1 && card.isCompany != 0) k = 2;  // no first name on a company's card
        const int left = (k == 2 && card.isCompany != 0) ? CompanyNameX : fieldX[k];
        editLine(text[k], text[k], left, fieldRight[k]);
        storeForm(card, text);
        if (lineEditor.editWentUp) {
            k = std::max(1, k - 1);
            if (startsLine(k)) y -= 22;
        } else {
            if (startsLine(k)) y += 22;
            ++k;
            if (y > LastLineY) {
                y = LastLineY;
                --k;
            }
        }
        // A closed window finishes the form as F2 does.
        if (lineEditor.editFinished || closeRequested()) break;
    }
}

// C takes the changed card out of the list; insertCard puts it back at its place.
void takeOutSelectedCard() {
    cardList.slots[SpareSlot] = cardList.slots[cardList.selected];
    closeGapAt(cardList, cardList.selected);
}

}  // namespace

void editCard(CardEditKind kind) {
    if (cardList.count >= MaxCards) {
        showFileIsFull();
        return;
    }
    Bar(148, 233, 390, 327);
    FormTexts text;
    Card* card = &cardList.slots[cardList.selected];
    if (kind == NewCard) {
        for (int k = 1; k <= FieldCount; ++k) text[k] = " ";
        ++cardList.count;
        card = &cardList.slots[cardList.count];
    }
    drawFormLabels();
    if (kind == NewCard) chooseCardKind(*card);
    openStatusBox();
    if (kind == ChangeCard) loadFormFromCard(*card, text);
    editFields(*card, text);
    const std::string key = cardKey(*card);
    if (kind == ChangeCard) takeOutSelectedCard();
    Bar(152, 315, 385, 325);  // the "Phone" label lies below what drawCards clears
    insertCard(cardList, key, kind);
    stopOnFault(saveCards(cardList));
    drawCards();
    closeMessageBox(30, 90, 210, 130);
}
