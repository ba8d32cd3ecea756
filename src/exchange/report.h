#pragma once
// What an import did, for its one report line.

#include <string>
#include <vector>

#include "exchange/calendarevent.h"

struct ImportReport {
    int imported = 0;    // entries taken
    SkipCounts skipped;  // entries left out, by reason
    int cutFields = 0;   // card fields cut to their length
    int unmapped = 0;    // characters without a code in code page 437, written as "?"
    std::vector<InvalidEvent> notValid;  // the events skipped as "not valid", in file order

    int skippedCount() const;
    // "imported 2, skipped 3: 2 already there, 1 outside the window", then the
    // cut fields and the characters that became "?", when there are any.
    std::string line() const;
};
