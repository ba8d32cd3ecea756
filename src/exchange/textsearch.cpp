// Case-blind search over the notes and the cards.

#include "exchange/textsearch.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "data/cp437.h"
#include "exchange/folder.h"
#include "exchange/notefiles.h"
#include "exchange/text.h"

namespace {

// The lower case letter of an upper case one of the scripts code page 437 holds
// (Latin, Latin-1, Greek); other characters as they are.
char32_t lowerOf(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    // U+00D7 lies between the capitals but is the multiplication sign, so it stays as it is.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    // U+03A2 is an unassigned gap among the Greek capitals.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    return c;
}

// Each byte goes to its character, is lowered, and goes back to a byte: 0x8E is Ä (U+00C4), plus
// 32 gives ä (U+00E4), byte 0x84. Where the set lacks the small letter, as for Γ, the byte stands
// for itself.
std::array<unsigned char, 256> makeFoldTable() {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const std::optional<uint8_t> lower = cp437ByteOf(lowerOf(Cp437Characters[b]));
        table[b] = lower ? *lower : static_cast<unsigned char>(b);
    }
    return table;
}

// Other files must not fold during their own static initialisation, as this table may not be
// filled yet.
const std::array<unsigned char, 256> FoldTable = makeFoldTable();

std::string folded(std::string_view cp437) {
    std::string out(cp437);
    // Without the inner cast, bytes from 0x80 up would be negative indexes where char is signed.
    for (char& c : out) c = static_cast<char>(FoldTable[static_cast<unsigned char>(c)]);
    return out;
}

}  // namespace

unsigned char foldCp437(unsigned char byte) { return FoldTable[byte]; }

TextMatcher::TextMatcher(std::string_view utf8) {
    int unmapped = 0;
    folded_ = folded(toCp437(utf8, unmapped));
    // An unmapped character has become "?", which would wrongly match a real question mark, and an
    // empty text would match every line.
    possible_ = unmapped == 0 && !folded_.empty();
}

bool TextMatcher::foundIn(std::string_view cp437) const {
    if (!possible_ || cp437.size() < folded_.size()) return false;
    const auto same = [](char a, char b) {
        // Only the searched byte is folded here, since folded_ was folded once in the constructor.
        return FoldTable[static_cast<unsigned char>(a)] == static_cast<unsigned char>(b);
    };
    return std::search(cp437.begin(), cp437.end(), folded_.begin(), folded_.end(), same) !=
           cp437.end();
}

std::string CardHit::line() const {
    std::string out;
    for (const std::string* part : {&name, &contact.city, &contact.phone}) {
        if (part->empty()) continue;
        if (!out.empty()) out += ", ";
        out += *part;
    }
    return out;
}

std::vector<NoteHit> searchNotes(OpenFolder& folder, const TextMatcher& matcher) {
    std::vector<NoteHit> hits;
    if (!matcher.possible()) return hits;
    for (const NoteFileEntry& file : noteFilesOfFolder(folder)) {
        const std::optional<NoteText> note = readNoteFileHolding(
            folder, file.name, [&](std::string_view bytes) { return matcher.foundIn(bytes); });
        if (folder.error()) break;
        if (!note) continue;
        // The blanks that pad a line to its end are no text of it: a blank
        // looked for is found between words, never in an empty line.
        for (size_t i = 0; i < note->lines.size(); ++i)
            if (matcher.foundIn(trimEnd(note->lines[i])))
                hits.push_back(
                    {file.day, static_cast<int>(i) + 1, fromCp437(trimEnd(note->lines[i]))});
    }
    return hits;
}

namespace {

// The name a card is known by: a person's first and last name, or the company's.
std::string shownName(const Contact& contact) {
    if (contact.company) return contact.companyName;
    // With one name missing, joining them directly gives the other without a stray blank.
    if (contact.first.empty() || contact.last.empty()) return contact.first + contact.last;
    return contact.first + " " + contact.last;
}

bool cardHolds(const TextMatcher& matcher, const Card& card) {
    const std::string fields[] = {cardName(card),      card.lastName.str(), card.street.str(),
                                  card.stateZip.str(), card.city.str(),     card.phone.str()};
    return std::any_of(std::begin(fields), std::end(fields),
                       [&](const std::string& field) { return matcher.foundIn(trimEnd(field)); });
}

}  // namespace

std::vector<CardHit> searchCards(OpenFolder& folder, const TextMatcher& matcher) {
    std::vector<CardHit> hits;
    if (!matcher.possible()) return hits;
    const CardList& list = folder.cards();
    for (int n = 1; n <= list.count; ++n) {
        if (!cardHolds(matcher, list.slots[n])) continue;
        const Contact contact = contactOf(list.slots[n]);
        hits.push_back({n, contact, shownName(contact)});
    }
    return hits;
}
