#pragma once
// The card record and the card file puhnum.dat: a header record, then the cards
// in list order, 115 bytes each; the list in memory, in key order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/shortstring.h"

// One card, the same 115 bytes in memory and in puhnum.dat. A company's name
// lies over firstName and the first 20 bytes of lastName (bytes 78 to 108); it is
// reached through companyName() and setCompanyName(), never through a union.
struct Card {
    uint8_t reserved = 0;       // no meaning in a card; 0 in the header record
    ShortString<30> street;     // street
    ShortString<10> stateZip;   // state and zip code ("ST & Zip")
    ShortString<17> city;       // city
    ShortString<15> phone;      // phone number
    uint8_t isCompany = 0;      // 0 a person's card, 1 a company's card
    ShortString<10> firstName;  // a person's first name
    ShortString<25> lastName;   // a person's last name
};

inline constexpr size_t CardSize = 115;
inline constexpr size_t CompanyNameOffset = 78;  // the company name's length byte

static_assert(sizeof(Card) == CardSize);
static_assert(offsetof(Card, reserved) == 0);
static_assert(offsetof(Card, street) == 1);
static_assert(offsetof(Card, stateZip) == 32);
static_assert(offsetof(Card, city) == 43);
static_assert(offsetof(Card, phone) == 61);
static_assert(offsetof(Card, isCompany) == 77);
static_assert(offsetof(Card, firstName) == CompanyNameOffset);
static_assert(offsetof(Card, lastName) == 89);
// The company name (31 bytes) ends 6 bytes before the end of the record.
static_assert(CompanyNameOffset + sizeof(ShortString<30>) == CardSize - 6);

// The company name of a card: a copy of the 31 bytes at offset 78.
ShortString<30> companyName(const Card& card);
// Puts the text, cut to 30 characters, into the company name's bytes; the bytes
// behind the new text, and bytes 109 to 114, keep what they held.
void setCompanyName(Card& card, std::string_view text);

inline constexpr int MaxCards = 199;  // the list is full at 199: slot 200 is the spare slot
inline constexpr int SpareSlot = 200;
inline constexpr const char* CardFileName = "puhnum.dat";

// The card file's records in memory.
struct CardList {
    Card slots[201];       // 0 the header record; 1 … count the cards in key order; 200 spare
    uint8_t count = 0;     // number of cards, 0 … 199
    int16_t selected = 1;  // the card in front of the pile, 1 … count while there are cards
                           // (0 after Down on an empty pile)
};
// Fills slots 0 … count from puhnum.dat; a missing file gives an empty list. A
// short file, or a header promising more than 199 cards, is run-time error 100;
// a file that is there but may not be read is run-time error 5. Returns the
// fault, none when read.
FileFault loadCards(CardList& list);
// Writes the header and the cards to puhnum.dat, replacing it atomically.
FileFault saveCards(const CardList& list);
// True when puhnum.dat holds this list: the count and the records as saveCards
// would write them (a header's byte 0 and bytes after the last card aside).
// A read that fails is false, with its fault.
bool cardFileIsCurrent(const CardList& list, FileFault& fault);

// Moves the cards after slot number one slot down, over it; count is not changed.
void closeGapAt(CardList& list, int number);

// A person's first name followed by the last name, or a company's name.
std::string cardName(const Card& card);
// The sort key: a person's last name, a company's name.
std::string cardKey(const Card& card);
// Byte-string order: unsigned bytes, no folding, a prefix first.
bool keyLess(std::string_view a, std::string_view b);

// How the card waiting to be put at its place came: a new card waits in slot
// count, a changed one (taken out of the list) in the spare slot.
enum CardEditKind : int { NewCard = 1, ChangeCard = 2 };
// Puts the card under edit at its place among slots 1 … count.
void insertCard(CardList& list, std::string_view key, CardEditKind kind);

// The four lines a card takes on paper.
std::array<std::string, 4> printedCard(const Card& card);
