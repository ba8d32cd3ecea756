// Placeholder until the card file mode is built.
#include "cards/cards.h"

void runCardMode() {}
