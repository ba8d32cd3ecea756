// The card editor end to end: the form, the field moves, the store after every
// field, ordered insertion and the full list.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "cards/cardreplay.h"

namespace {

using Fields = std::array<std::string, 6>;

// The six texts of a card as the form shows them (field 1 of a company is "").
Fields fieldsOf(const Card& card) {
    // A company's name lies over the first and last name in the record, so firstName would read
    // the start of that name here. The slot for field 1 is therefore left empty and the name goes
    // into field 2.
    if (card.isCompany != 0)
        return {"",
                companyName(card).str(),
                card.street.str(),
                card.stateZip.str(),
                card.city.str(),
                card.phone.str()};
    return {card.firstName.str(), card.lastName.str(), card.street.str(),
            card.stateZip.str(),  card.city.str(),     card.phone.str()};
}

// Looks through the texts traced during the whole run and needs page 1, position, colour and
// wording to match exactly. A hit proves that the text was drawn at some moment, not that it is
// still visible, so the tests use screen shots for what was cleared.
bool drewText(const ReplayResult& run, int x, int y, int colour, std::string_view text) {
    for (const TextEvent& t : run.texts())
        if (t.page == 1 && t.x == x && t.y == y && t.colour == colour && t.text == text)
            return true;
    return false;
}

TEST(CardEditor, APersonsCardTypedInFull) {
    TempDir dir;
    // The script has no {Esc} after {F2}, so it runs out in the card mode and the status is 124
    // rather than 0. The card must already be on disk by then.
    const ReplayResult run =
        runCards(dir,
                 "n{shot choice}pAnn{Enter}Lee{Enter}Main St 1{Enter}CA 90210{Enter}Springfield"
                 "{Enter}555-1234{shot form}{F2}{shot stored}");
    EXPECT_EQ(run.status, 124);
    const std::vector<Card> cards = cardsOnDisk(dir);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].isCompany, 0);
    // Each field typed from its start keeps the editor's trailing blank.
    EXPECT_EQ(fieldsOf(cards[0]),
              (Fields{"Ann ", "Lee ", "Main St 1 ", "CA 90210 ", "Springfield ", "555-1234 "}));

    EXPECT_TRUE(drewText(run, 20, 77, 0, "         Choose:"));
    EXPECT_TRUE(drewText(run, 20, 90, 0, "s - society, company..."));
    EXPECT_TRUE(drewText(run, 20, 100, 0, "p - person"));
    EXPECT_TRUE(drewText(run, 152, 249, 9, "First name Last name"));
    EXPECT_TRUE(drewText(run, 152, 271, 9, "Street"));
    EXPECT_TRUE(drewText(run, 152, 293, 9, "ST & Zip    City"));
    EXPECT_TRUE(drewText(run, 152, 315, 9, "Phone"));
    EXPECT_TRUE(drewText(run, 40, 100, 0, "\x18\x19 - Change field"));
    EXPECT_TRUE(drewText(run, 40, 110, 0, "F2 - Save"));
    // Characters are 8 pixels wide, so the last name starts 11 columns after the first: 152 + 11 *
    // 8 = 240. The city starts 12 columns in, at 248. Both stand above the second word of their
    // label.
    EXPECT_TRUE(drewText(run, 240, 238, 0, "Lee "));
    EXPECT_TRUE(drewText(run, 248, 282, 0, "Springfield "));

    const Image choice = run.shot("choice", 1);
    EXPECT_EQ(choice.at(100, 110), 10);  // the light green box
    const Image form = run.shot("form", 1);
    EXPECT_EQ(form.at(100, 120), 10);  // the status box stays up during the form
    const Image stored = run.shot("stored", 1);
    EXPECT_EQ(stored.count(30, 90, 210, 130, 10), 0);           // and is gone afterwards
    // Bounds are inclusive: 385 - 152 + 1 = 234 wide and 325 - 315 + 1 = 11 high. The count equals
    // the whole area, so not one pixel of the label may remain.
    EXPECT_EQ(stored.count(152, 315, 385, 325, 15), 234 * 11);  // the "Phone" label too
    EXPECT_EQ(lastTextAt(run, 152, 238), "Ann Lee ");
    // The pile puts a blank of its own between the two texts. Together with the blank kept in "CA
    // 90210 " that makes two.
    EXPECT_EQ(lastTextAt(run, 152, 274), "CA 90210  Springfield ");
}

TEST(CardEditor, ACompanysCardTypedInFull) {
    TempDir dir;
    const ReplayResult run =
        runCards(dir, "nsAcme Tools{Enter}Road 1{Enter}NY 1{Enter}Metro{Enter}999{shot form}{F2}");
    EXPECT_EQ(run.status, 124);
    const std::vector<Card> cards = cardsOnDisk(dir);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].isCompany, 1);
    EXPECT_EQ(fieldsOf(cards[0]),
              (Fields{"", "Acme Tools ", "Road 1 ", "NY 1 ", "Metro ", "999 "}));
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&cards[0]);
    // The company name takes a length byte at 78 and 30 characters up to byte 108. Bytes 109 to
    // 114 belong only to the last name, so typing a company must leave them zero in a new card.
    for (int i = 109; i < 115; ++i) EXPECT_EQ(b[i], 0) << "byte " << i;

    EXPECT_TRUE(drewText(run, 152, 249, 9, "Name"));
    EXPECT_TRUE(drewText(run, 152, 238, 0, "Acme Tools "));  // field 2 from x = 152
    // Position 240, 238 is where a person's last name is drawn. A company has no text there at any
    // time in the run, neither in the form nor on the pile.
    for (const TextEvent& t : run.texts()) EXPECT_FALSE(t.x == 240 && t.y == 238) << t.text;
    const Image form = run.shot("form", 1);
    // The name line's label is "Name" alone: the person's labels were cleared.
    EXPECT_GT(form.count(152, 249, 183, 256, 9), 0);
    // "Name" is 4 characters of 8 pixels and covers x = 152 to 183, so label colour from 184 on
    // would be a remnant of the longer person's label.
    EXPECT_EQ(form.count(184, 238, 390, 260, 9), 0);
    EXPECT_EQ(lastTextAt(run, 152, 238), "Acme Tools ");
}

TEST(CardEditor, FieldMoves) {
    struct Case {
        const char* keys;  // after N
        Fields fields;
        const char* why;
    };
    // Typed characters go in front of the text already in a field. In the third case five Downs
    // reach field 6, five of the six Ups return to field 1 and the last has no effect, so 7 lands
    // before 1 and gives "71 ". Fields of a new card that were never typed in are stored as one
    // blank.
    const Case cases[] = {
        {"p{Up}{Up}a{F2}", {"a ", " ", " ", " ", " ", " "}, "Up stops at field 1"},
        {"p{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}x{F2}",
         {" ", " ", " ", " ", " ", "x "},
         "Enter stops at field 6"},
        {"p1{Down}2{Down}3{Down}4{Down}5{Down}6{Up}{Up}{Up}{Up}{Up}{Up}7{F2}",
         {"71 ", "2 ", "3 ", "4 ", "5 ", "6 "},
         "Down walks forward, Up back to field 1"},
        {"p{Enter}{Enter}{Enter}z{Up}y{F2}",
         {" ", " ", "y ", "z ", " ", " "},
         "Up from field 4 goes to field 3"},
        {"s{Up}a{F2}", {"", "a ", " ", " ", " ", " "}, "Up stops at field 2 of a company"},
        {"s{Enter}{Up}b{F2}", {"", "b ", " ", " ", " ", " "}, "Up from field 3 to field 2"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const ReplayResult run = runCards(dir, std::string("n") + c.keys);
        const std::vector<Card> cards = cardsOnDisk(dir);
        ASSERT_EQ(cards.size(), 1u) << c.why;
        EXPECT_EQ(fieldsOf(cards[0]), c.fields) << c.why;
    }
}

TEST(CardEditor, F2OnFieldThreeKeepsTheOtherFields) {
    TempDir dir;
    putCards(dir, {personCard("Ann ", "Lee ", "Main St", "CA 1", "Town", "555")});
    // Two Enters lead from field 1 to field 3, where "Old " goes in front of "Main St". No blank
    // is added to a field that already had text, so "CA 1", "Town" and "555" must come back
    // exactly as they were.
    const ReplayResult run = runCards(dir, "c{Enter}{Enter}Old {F2}");
    EXPECT_EQ(run.status, 124);
    const std::vector<Card> cards = cardsOnDisk(dir);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(fieldsOf(cards[0]), (Fields{"Ann ", "Lee ", "Old Main St", "CA 1", "Town", "555"}));
    // The form showed the card's texts before they were edited.
    EXPECT_TRUE(drewText(run, 152, 238, 0, "Ann "));
    EXPECT_TRUE(drewText(run, 240, 238, 0, "Lee "));
    EXPECT_TRUE(drewText(run, 152, 260, 0, "Main St"));
    EXPECT_TRUE(drewText(run, 152, 282, 0, "CA 1"));
    EXPECT_TRUE(drewText(run, 248, 282, 0, "Town"));
    EXPECT_TRUE(drewText(run, 152, 304, 0, "555"));
}

TEST(CardEditor, ChangingACompanysCard) {
    TempDir dir;
    putCards(dir, {companyCard("Acme", "Road", "NY", "Metro", "999")});
    // The form of a company opens on field 2 and Up cannot leave it, so X goes in front of the
    // name.
    const ReplayResult run = runCards(dir, "c{Up}X{F2}");
    const std::vector<Card> cards = cardsOnDisk(dir);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(fieldsOf(cards[0]), (Fields{"", "XAcme", "Road", "NY", "Metro", "999"}));
    EXPECT_TRUE(drewText(run, 152, 249, 9, "Name"));
    EXPECT_TRUE(drewText(run, 152, 238, 0, "Acme"));
}

TEST(CardEditor, NewCardsLandInKeyOrder) {
    struct Case {
        const char* typed;  // the last name, as typed; {Del} takes the editor's blank away
        size_t place;       // 0-based place of the new card
        const char* why;
    };
    // The blank left by the editor is part of the key. "Lee" typed without {Del} becomes "Lee ",
    // which sorts after "Lee" but before "Leeds", because a blank is lower than "d". That gives
    // place 2, while with {Del} the keys are equal and the new card takes place 1.
    const Case cases[] = {
        {"Z{Del}", 4, "Z after every capital key, before a"},
        {"Le{Del}", 1, "a prefix before the longer key"},
        {"Lee", 2, "a trailing blank after the same key without it"},
        {"Lee{Del}", 1, "an equal key before its twin"},
        {"b{Del}", 5, "after every key: at the end"},
        {"A{Del}", 0, "before every key"},
    };
    const std::vector<Card> before = {keyCard("Kim"), keyCard("Lee"), keyCard("Leeds"),
                                      keyCard("Lex"), keyCard("a")};
    for (const Case& c : cases) {
        TempDir dir;
        putCards(dir, before);
        // The first name marks the new card, so it can be told from an old card with the same last
        // name.
        runCards(dir, std::string("npNew{Enter}") + c.typed + "{F2}");
        const std::vector<Card> cards = cardsOnDisk(dir);
        ASSERT_EQ(cards.size(), 6u) << c.why;
        EXPECT_EQ(cards[c.place].firstName.str(), "New ") << c.why;
        std::vector<std::string> keys;
        keys.reserve(cards.size());
        for (const Card& card : cards) keys.push_back(cardKey(card));
        // The place of one card does not show that the others kept their order, so the whole list
        // is checked. Equal neighbours pass, since neither is less than the other.
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(), keyLess)) << c.why;
    }
}

TEST(CardEditor, AChangeMovesACardWithoutLosingOrDoublingAny) {
    struct Case {
        const char* keys;
        std::vector<std::string> after;
        const char* front;  // selected keeps its number
    };
    // The number stays selected, not the card. In the first case card 1 becomes "ZA" and moves to
    // the end, so number 1 now shows "B". In the second, card 4 becomes "0D" and moves to the
    // front, since digits sort before capitals, and number 4 shows "C".
    const Case cases[] = {
        {"c{Enter}Z{F2}", {"B", "C", "D", "ZA"}, "B"},
        {"{Down}{Down}{Down}c{Enter}0{F2}", {"0D", "A", "B", "C"}, "C"},
        {"{Down}{Down}{Down}c{F2}", {"A", "B", "C", "D"}, "D"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        putCards(dir, {keyCard("A"), keyCard("B"), keyCard("C"), keyCard("D")});
        const ReplayResult run = runCards(dir, c.keys);
        EXPECT_EQ(keysOnDisk(dir), c.after) << c.keys;
        EXPECT_EQ(lastTextAt(run, 152, 238), c.front) << c.keys;
    }
}

TEST(CardEditor, ChangingTheLastCardUntouchedLeavesTheFileAsItWas) {
    std::vector<Card> cards = {keyCard("A"), keyCard("B")};
    std::memset(cards[1].street.chars, 'j', 30);  // bytes behind an empty street
    TempDir dir;
    putCards(dir, cards);
    const std::optional<std::string> before = dir.read(CardFileName);
    const ReplayResult run = runCards(dir, "{Down}c{F2}");
    // Shows that the form really opened. Without this check, a C that did nothing would also leave
    // the file unchanged.
    EXPECT_TRUE(run.traceHas("text 1 40 110 0 default 1 F2 - Save"));
    EXPECT_EQ(dir.read(CardFileName), before);
}

TEST(CardEditor, TheListTakesNoMoreThan199Cards) {
    std::vector<Card> cards;
    cards.reserve(198);
    // The letters repeat after 26 cards, so i = 26 gives "A" again. Sorting brings the twins
    // together and puts the list in the key order that insertion relies on.
    for (int i = 0; i < 198; ++i) cards.push_back(keyCard(std::string(1, char('A' + i % 26))));
    std::sort(cards.begin(), cards.end(),
              [](const Card& a, const Card& b) { return keyLess(cardKey(a), cardKey(b)); });
    TempDir dir;
    putCards(dir, cards);
    // The first N adds card 199. The second N only shows the box, x does not close it and {Esc}
    // does. C is refused with the same box, which is why each of its lines is counted twice. The
    // last two {Esc} leave the program.
    const ReplayResult run =
        runCards(dir, "np{F2}{shot pile}nx{shot full}{Esc}{shot after}c{Esc}{Esc}{Esc}");
    EXPECT_EQ(run.status, 0);
    const std::optional<std::string> bytes = dir.read(CardFileName);
    ASSERT_TRUE(bytes);
    // The header takes one record too: 1 + 199 = 200.
    EXPECT_EQ(bytes->size(), 200 * CardSize);
    EXPECT_EQ(static_cast<uint8_t>((*bytes)[1]), 199);
    EXPECT_EQ(run.count("text 1 40 100 0 default 1 File is full"), 2);
    EXPECT_EQ(run.count("text 1 40 110 0 default 1 (ie. max 200 cards)"), 2);
    EXPECT_EQ(run.count("text 1 40 130 0 default 1 <Esc>"), 2);
    EXPECT_EQ(run.shot("full", 1).at(100, 120), 10);
    // Closing the box must bring back the same picture of the pile as before it.
    EXPECT_EQ(run.shot("pile", 1).index, run.shot("after", 1).index);
}

}  // namespace
