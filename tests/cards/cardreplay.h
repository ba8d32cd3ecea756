#pragma once
// End-to-end helpers for the card file: card files put into a test folder and
// read back, runs that enter the card mode first, and the texts they drew.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/cardbuilders.h"
#include "support/replay.h"

inline void putCards(TempDir& dir, const std::vector<Card>& cards) {
    const std::vector<uint8_t> bytes = cardFile(cards);
    dir.put(CardFileName,
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The cards of puhnum.dat as the header counts them; empty without a file.
inline std::vector<Card> cardsOnDisk(const TempDir& dir) {
    std::vector<Card> cards;
    const std::optional<std::string> bytes = dir.read(CardFileName);
    if (!bytes || bytes->size() < CardSize) return cards;
    const size_t count = static_cast<uint8_t>((*bytes)[1]);
    for (size_t i = 1; i <= count && CardSize * (i + 1) <= bytes->size(); ++i) {
        Card card;
        std::memcpy(&card, bytes->data() + CardSize * i, CardSize);
        cards.push_back(card);
    }
    return cards;
}

inline std::vector<std::string> keysOnDisk(const TempDir& dir) {
    std::vector<std::string> keys;
    for (const Card& card : cardsOnDisk(dir)) keys.push_back(cardKey(card));
    return keys;
}

// Runs the organiser and enters the card mode with C before the keys.
inline ReplayResult runCards(TempDir& dir, std::string_view keys, ReplayOptions options = {}) {
    options.keys = "c" + std::string(keys);
    return runReplay(dir, options);
}

// The text drawn last on page 1 at (x, y), if any.
inline std::optional<std::string> lastTextAt(const ReplayResult& run, int x, int y) {
    std::optional<std::string> found;
    for (const TextEvent& t : run.texts())
        if (t.page == 1 && t.x == x && t.y == y) found = t.text;
    return found;
}

// The texts drawn on page 1 after the trace's line "shot NAME" (all when empty).
inline std::vector<TextEvent> textsAfterShot(const ReplayResult& run, std::string_view shot) {
    std::vector<TextEvent> texts = run.texts();
    // texts() keeps no line numbers, so count the text lines before the shot.
    size_t before = 0;
    if (!shot.empty()) {
        for (const std::string& line : run.traceLines()) {
            if (line == "shot " + std::string(shot)) break;
            if (line.rfind("text ", 0) == 0) ++before;
        }
    }
    std::vector<TextEvent> after;
    for (size_t i = before; i < texts.size(); ++i)
        if (texts[i].page == 1) after.push_back(texts[i]);
    return after;
}

inline constexpr const char* Beep = "sound 20";

// A person's card typed into the form after N: Enter after each field, F2 on the last.
inline std::string typedPerson(std::string_view first, std::string_view last,
                               std::string_view street, std::string_view stateZip,
                               std::string_view city, std::string_view phone) {
    return "np" + std::string(first) + "{Enter}" + std::string(last) + "{Enter}" +
           std::string(street) + "{Enter}" + std::string(stateZip) + "{Enter}" + std::string(city) +
           "{Enter}" + std::string(phone) + "{F2}";
}
