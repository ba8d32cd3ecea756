// Any bytes through the vCard reader and the card entries made of it: no
// crash, no hang, no card past the property limit, each card over a limit
// counted; and the cards the entries make, written as vCard 3.0 and 4.0 and
// read again, are the same cards.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exchange/cardexchange.h"
#include "exchange/vcard.h"

namespace {

bool sameContact(const Contact& a, const Contact& b) {
    return a.company == b.company && a.last == b.last && a.first == b.first &&
           a.companyName == b.companyName && a.street == b.street && a.stZip == b.stZip &&
           a.city == b.city && a.phone == b.phone;
}

// The card an entry makes, written and read back, makes the same card again.
void checkWrittenCardReadsBack(const Contact& entry) {
    const Card card = cardForContact(entry);
    for (VCardVersion version : {VCardVersion::V3, VCardVersion::V4}) {
        const ContactsResult again = contactsFromVCard(vcardOf(card, version, "fuzz"));
        if (!again.ok() || again.contacts.size() != 1 ||
            !sameContact(contactOf(cardForContact(again.contacts[0])), contactOf(card)))
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vcard::ReadResult read = vcard::read(text);
    for (const vcard::Card& card : read.cards) {
        if (card.properties.size() > vcard::MaxCardProperties) __builtin_trap();
        for (const vcard::Property& p : card.properties) (void)vcard::components(p.value);
    }
    const ContactsResult contacts = contactsFromVCard(text);
    if (contacts.ok() != read.ok()) __builtin_trap();
    if (contacts.ok() && contacts.overLimit.size() != read.skipped.size()) __builtin_trap();
    for (const Contact& entry : contacts.contacts) checkWrittenCardReadsBack(entry);
    return 0;
}
