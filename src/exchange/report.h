#pragma once
// What an import did, for its one report line.

#include <string>
#include <vector>

#include "exchange/calendarevent.h"

// A card field that an entry's text did not fit: the entry by its name, the
// field by its column of the CSV ("phone", "street", ...).
struct CutField {
    std::string card;   // "Aino Virtanen", or a company's name
    std::string field;  // first, last, company, street, st_zip, city or phone
};

struct ImportReport {
    int imported = 0;            // entries taken
    SkipCounts skipped;          // entries left out, by reason
    std::vector<CutField> cuts;  // the card fields of the entries taken that were cut
    int unmapped = 0;            // characters without a code in code page 437, written as "?"
    std::vector<InvalidEvent> notValid;  // the events skipped as "not valid", in file order

    int skippedCount() const;
    // "imported 2, skipped 3: 2 already there, 1 outside the window", then the
    // count of cut fields and the characters that became "?", when there are any.
    std::string line() const;
    // "cut: Aino Virtanen phone", one a cut field.
    std::vector<std::string> cutLines() const;
};
