#pragma once
// Searching the notes and the cards for a text, blind to case (ä finds Ä): both
// are code page 437, so the text is turned into it once and every line compared
// byte by byte through one folding table, which keeps 10,000 note files fast.

#include <string>
#include <string_view>
#include <vector>

#include "exchange/calendarevent.h"
#include "exchange/cardexchange.h"

class TextMatcher {
public:
    // The text (UTF-8) to look for; it must not be empty.
    explicit TextMatcher(std::string_view utf8);
    // False when the text holds a character code page 437 lacks: nothing can hold it.
    bool possible() const { return possible_; }
    // The code page 437 text holds the text, case aside.
    bool foundIn(std::string_view cp437) const;

private:
    std::string folded_;  // the text in code page 437, folded to lower case
    bool possible_ = true;
};

// A code page 437 byte folded to lower case (Ä to ä, Σ to σ); others as they are.
unsigned char foldCp437(unsigned char byte);

struct NoteHit {
    CivilDay day;
    int line = 0;      // 1 … 25
    std::string text;  // UTF-8, trailing blanks dropped
};

struct CardHit {
    int card = 0;  // its place in card order, 1 … 199
    Contact contact;
    std::string name;  // a person's first and last name, or the company's
    // "Name, City, phone", the empty ones left out.
    std::string line() const;
};

// The hits in the notes of the folder (older years too), in date then line order.
// The marks must be loaded. A note that cannot be read is the folder's error,
// and ends the search.
std::vector<NoteHit> searchNotes(OpenFolder& folder, const TextMatcher& matcher);
// The cards of the loaded card list that hold the text in any field, in card order.
std::vector<CardHit> searchCards(OpenFolder& folder, const TextMatcher& matcher);
