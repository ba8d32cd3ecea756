#pragma once
// The card file's own parts: the list of cards while the mode runs, the pile on
// the card screen, the card editor and card printing. The record and the file
// are in data/cardfile.h. Only runCardMode (cards.h) is called from outside this
// folder.

#include <cstdint>

#include "data/cardfile.h"

// All cards while the card mode runs.
extern CardList cardList;

// The card screen: the front card and the 13 name strips behind it.
void drawCards();
// Removes the selected card (never the last one left), redraws and saves.
void deleteCard();

// Edits a new card or the selected one in the form on the front card, puts it
// at its place, redraws and saves.
void editCard(CardEditKind kind);

// Prints every card, pausing after each 15.
void printCards();
