// The card record and the card file puhnum.dat: a header record, then the cards
// in list order, 115 bytes each. Every record is written back byte for byte as
// it was read, including the bytes behind each text's length.

#include "data/cardfile.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "platform/dos.h"

namespace {

// The bytes of a record (reading a trivially copyable object as bytes is allowed).
uint8_t* recordBytes(Card& card) { return reinterpret_cast<uint8_t*>(&card); }
const uint8_t* recordBytes(const Card& card) { return reinterpret_cast<const uint8_t*>(&card); }

// What saveCards writes: slots 0 … count, with the header's count refreshed.
std::vector<uint8_t> cardFileBytes(const CardList& list) {
    Card header = list.slots[0];
    uint8_t* h = recordBytes(header);
    h[0] = 0;
    h[1] = list.count;  // the count as a 16-bit little-endian number
    h[2] = 0;
    std::vector<uint8_t> bytes(CardSize * (list.count + 1));
    std::memcpy(bytes.data(), h, CardSize);
    std::memcpy(bytes.data() + CardSize, &list.slots[1], CardSize * list.count);
    return bytes;
}

}  // namespace

ShortString<30> companyName(const Card& card) {
    ShortString<30> name;
    std::memcpy(&name, recordBytes(card) + CompanyNameOffset, sizeof name);
    return name;
}

void setCompanyName(Card& card, std::string_view text) {
    ShortString<30> name = companyName(card);
    name.assign(text);
    std::memcpy(recordBytes(card) + CompanyNameOffset, &name, sizeof name);
}

std::string cardName(const Card& card) {
    if (card.isCompany != 0) return companyName(card).str();
    return card.firstName.str() + card.lastName.str();
}

std::string cardKey(const Card& card) {
    return card.isCompany != 0 ? companyName(card).str() : card.lastName.str();
}

bool keyLess(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<uint8_t>(x) < static_cast<uint8_t>(y);
    });
}

void closeGapAt(CardList& list, int number) {
    for (int i = number; i < list.count; ++i) list.slots[i] = list.slots[i + 1];
}

void insertCard(CardList& list, std::string_view key, CardEditKind kind) {
    const int count = list.count;
    int p = 1;
    while (p < count && keyLess(cardKey(list.slots[p]), key)) ++p;
    if (kind == NewCard) list.slots[SpareSlot] = list.slots[count];
    for (int b = count - 1; b >= p; --b) list.slots[b + 1] = list.slots[b];
    list.slots[p] = list.slots[SpareSlot];
}

std::array<std::string, 4> printedCard(const Card& card) {
    return {cardName(card), card.street.str() + card.stateZip.str() + card.city.str(),
            "puh: " + card.phone.str(), ""};
}

FileFault loadCards(CardList& list) {
    DosFile file;
    if (!file.openRead(CardFileName)) {
        // A card file that is there but cannot be read is not an empty list: the
        // next save would put one in its place.
        if (!file.missing()) return file.openFault();
        list.count = 0;
        return {};
    }
    Card header;
    if (!file.readExact(&header, CardSize)) return file.fault();
    const uint8_t* h = recordBytes(header);
    // A count needing the high byte is a header this program never writes: refuse it
    // rather than guess, so that no card lands outside slots 1 to 199.
    const unsigned promised = h[1] | (h[2] << 8);
    if (promised > MaxCards) {
        // Not a failing call: a header of a damaged file.
        return {rteDiskRead, 0, CardFileName};
    }
    list.slots[0] = header;
    list.count = static_cast<uint8_t>(promised);
    // The records lie one after another as the slots do (sizeof(Card) is
    // CardSize): read in one call, not one a card.
    if (list.count > 0 && !file.readExact(&list.slots[1], CardSize * list.count))
        return file.fault();
    if (!file.close()) return file.fault();
    return {};
}

FileFault saveCards(const CardList& list) {
    const std::vector<uint8_t> bytes = cardFileBytes(list);
    return replaceFile(CardFileName, bytes);
}

bool cardFileIsCurrent(const CardList& list, FileFault& fault) {
    DosFile file;
    if (!file.openRead(CardFileName)) return false;
    const std::vector<uint8_t> wanted = cardFileBytes(list);
    std::vector<uint8_t> held(wanted.size());
    size_t got = 0;
    while (got < held.size()) {
        const size_t n = file.readSome(held.data() + got, held.size() - got);
        if (n == 0) break;
        got += n;
    }
    if (file.fault() || !file.close()) {
        fault = file.fault();
        return false;
    }
    // The header's byte 0 and whatever follows the last card are never read as
    // part of the list, so they do not make the file differ from it.
    return got == wanted.size() && std::equal(wanted.begin() + 1, wanted.end(), held.begin() + 1);
}
