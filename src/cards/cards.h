#pragma once
// The card file: an address and phone book of at most 199 cards.

// The card file mode, entered with C in the calendar once the shell has drawn
// the card file screen; returns with page 0 active and shown and the list saved.
void runCardMode();
