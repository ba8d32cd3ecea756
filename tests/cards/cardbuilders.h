#pragma once
// Cards for tests, built from their fields, and card files made of them.

#include <cstring>
#include <string_view>
#include <vector>

#include "cards/cardlist.h"

inline Card personCard(std::string_view first, std::string_view last, std::string_view street = "",
                       std::string_view stateZip = "", std::string_view city = "",
                       std::string_view phone = "") {
    Card card;
    card.firstName = first;
    card.lastName = last;
    card.street = street;
    card.stateZip = stateZip;
    card.city = city;
    card.phone = phone;
    return card;
}

inline Card companyCard(std::string_view name, std::string_view street = "",
                        std::string_view stateZip = "", std::string_view city = "",
                        std::string_view phone = "") {
    Card card = personCard("", "", street, stateZip, city, phone);
    card.isCompany = 1;
    setCompanyName(card, name);
    return card;
}

// A person's card whose last name is the key.
inline Card keyCard(std::string_view key) { return personCard("", key); }

// The bytes of a card file: the header (count in byte 1) and the cards.
inline std::vector<uint8_t> cardFile(const std::vector<Card>& cards) {
    std::vector<uint8_t> bytes(CardSize * (cards.size() + 1), 0);
    bytes[1] = static_cast<uint8_t>(cards.size());
    bytes[2] = static_cast<uint8_t>(cards.size() >> 8);
    for (size_t i = 0; i < cards.size(); ++i)
        std::memcpy(bytes.data() + CardSize * (i + 1), &cards[i], CardSize);
    return bytes;
}
