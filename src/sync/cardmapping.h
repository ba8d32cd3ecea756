#pragma once
// Another client's vCard as a card: which properties the card shows, and the
// vCard with only the fields the user changed written back, into the same
// properties with their groups and parameters. Pure: tested as tables.

#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/cardexchange.h"

struct VCardView {
    bool valid = false;
    std::string error;  // why it is not valid
    std::string uid;
    bool named = false;  // it has a name a card can show
    Contact contact;     // the fields in full (before the card's lengths cut them)
};

// The card's fields from the vCard: a person by N (or FN), a company by
// KIND:org or ORG alone; the preferred (else first) ADR and TEL; "ST & Zip"
// REGION POSTAL when that fits the field, else the postal code alone.
VCardView viewOfVCard(std::string_view text);

// The fields of the card the vCard gives, as the card shows them (cut).
Contact shownContact(const Contact& full);

// The vCard with the fields that differ between before and after (both as the
// card showed them) written back; REV moves to now where the vCard has one.
// Empty when nothing differs or the vCard cannot be read.
std::string editVCard(std::string_view text, const Contact& before, const Contact& after,
                      int64_t now);
