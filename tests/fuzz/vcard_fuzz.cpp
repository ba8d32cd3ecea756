// Any bytes through the vCard reader and the card entries made of it: no
// crash, no hang, and a text that reads as valid reads the same twice.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exchange/cardexchange.h"
#include "exchange/vcard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vcard::ReadResult read = vcard::read(text);
    if (read.ok() != (read.errorLine == 0)) __builtin_trap();
    for (const vcard::Card& card : read.cards) {
        if (card.properties.size() > vcard::MaxCardProperties) __builtin_trap();
        for (const vcard::Property& p : card.properties) (void)vcard::components(p.value);
    }
    const ContactsResult contacts = contactsFromVCard(text);
    if (contacts.ok() != read.ok()) __builtin_trap();
    if (contacts.ok() && contacts.overLimit.size() != read.skipped.size()) __builtin_trap();
    return 0;
}
