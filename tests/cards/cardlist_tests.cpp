// The card record's overlay, the key order, ordered insertion and the printed lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/cardbuilders.h"
#include "cards/cardlist.h"

namespace {

const uint8_t* bytesOf(const Card& card) { return reinterpret_cast<const uint8_t*>(&card); }

TEST(CardRecord, CompanyNameLiesOverFirstAndLastName) {
    Card card = personCard("Ann", "Lee");
    // Marks the tail of the last name, which the company name does not reach: its 30 characters
    // end at byte 108. Setting the name must therefore leave these six bytes alone.
    std::memset(reinterpret_cast<uint8_t*>(&card) + 109, 0xAB, 6);
    setCompanyName(card, "Acme Tools");
    const uint8_t* b = bytesOf(card);
    EXPECT_EQ(b[78], 10);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 79), 10), "Acme Tools");
    for (int i = 109; i < 115; ++i) EXPECT_EQ(b[i], 0xAB) << "byte " << i;
    EXPECT_EQ(companyName(card).str(), "Acme Tools");
    // The first name's length byte is the company name's.
    EXPECT_EQ(card.firstName.len, 10);
}

TEST(CardRecord, ShorterCompanyNameKeepsTheBytesBehindIt) {
    Card card = companyCard("Longer name here");
    setCompanyName(card, "Ab");
    EXPECT_EQ(companyName(card).str(), "Ab");
    // "Ab" replaces only the characters at bytes 79 and 80. From byte 81 on the old name is still
    // there, "Longer" without its first two letters, and only the length byte hides it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytesOf(card) + 81), 3), "nge");
}

// First and last name are joined without a blank in between, so the one in "Ann Lee " comes from
// the first name itself. The key is the last name of a person and the full name of a company.
TEST(CardRecord, NameAndKeyOfEachKind) {
    EXPECT_EQ(cardName(personCard("Ann ", "Lee ")), "Ann Lee ");
    EXPECT_EQ(cardKey(personCard("Ann ", "Lee ")), "Lee ");
    EXPECT_EQ(cardName(companyCard("Acme ")), "Acme ");
    EXPECT_EQ(cardKey(companyCard("Acme ")), "Acme ");
}

TEST(CardRecord, OverlongLengthByteIsCutToTheField) {
    Card card = personCard("Ann", "Lee", "Main Street");
    card.firstName.len = 200;
    card.street.len = 31;
    // A length of 200 is cut to the 10 characters a first name can hold, and the 3 of "Lee"
    // follow. The cut happens on reading, so the length byte may hold any value.
    EXPECT_EQ(cardName(card).size(), 10u + 3u);
    EXPECT_EQ(card.street.view().size(), 30u);
    Card company = companyCard("X");
    reinterpret_cast<uint8_t*>(&company)[78] = 255;
    EXPECT_EQ(cardKey(company).size(), 30u);
}

TEST(KeyOrder, ByteStringComparison) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {
        {"Z", "a", true},                                 // capitals before small letters
        {"a", "Z", false},       {"Lee", "Leeds", true},  // a prefix first
        {"Leeds", "Lee", false}, {"Lee", "Lee ", true},   // a trailing blank counts
        {"Lee ", "Lee", false},  {" x", "a", true},       // a blank before any letter
        {"Lee", "Lee", false},                            // equal keys
        {"", "A", true},         {"z", "\x84", true},     // bytes above 127 compare unsigned
        {"\x84", "z", false},
    };
    for (const Case& c : cases) EXPECT_EQ(keyLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// Runs the same steps on the list as N and C do. cardList is not a member but shared by the tests,
// so each test or case has to call setList first, or it would start from the cards of the one
// before.
class InsertCard : public ::testing::Test {
protected:
    void setList(const std::vector<std::string>& keys) {
        cardList = CardList{};
        // Slots count from 1, so the counter is raised before it is used. Keys are stored in the
        // order given, without sorting, so callers must pass them in key order.
        for (const std::string& key : keys) cardList.slots[++cardList.count] = keyCard(key);
    }
    std::vector<std::string> keys() const {
        std::vector<std::string> result;
        for (int i = 1; i <= cardList.count; ++i) result.push_back(cardKey(cardList.slots[i]));
        return result;
    }
    // N: the new card waits in slot count + 1.
    void addCard(const Card& card) {
        // The card has to be in the last counted slot before insertCard runs. With an empty list
        // that is slot 1, and the card is already at its place.
        cardList.slots[++cardList.count] = card;
        insertCard(cardList, cardKey(card), NewCard);
    }
    // C: the changed card goes to the spare slot, its gap is closed.
    void changeCard(int number, const std::string& key) {
        // The order matters: the key is changed first so that the copy carries it, and the copy is
        // made before the gap is closed, because afterwards this slot no longer holds the card.
        // For A B C D with card 2 changed to "C", the spare slot holds the new "C", closing leaves
        // A C D, and insertion gives A C C D.
        cardList.slots[number].lastName = key;
        cardList.slots[SpareSlot] = cardList.slots[number];
        closeGapAt(cardList, number);
        insertCard(cardList, key, ChangeCard);
    }
};

TEST_F(InsertCard, NewCardLandsAtItsPlace) {
    struct Case {
        std::vector<std::string> before;
        std::string key;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases = {
        {{}, "Lee", {"Lee"}},
        {{"B", "D"}, "A", {"A", "B", "D"}},
        {{"B", "D"}, "C", {"B", "C", "D"}},
        {{"B", "D"}, "E", {"B", "D", "E"}},
        {{"a"}, "Z", {"Z", "a"}},
        {{"Leeds"}, "Lee", {"Lee", "Leeds"}},
        {{"Lee"}, "Lee ", {"Lee", "Lee "}},
    };
    for (const Case& c : cases) {
        setList(c.before);
        addCard(keyCard(c.key));
        EXPECT_EQ(keys(), c.after) << "adding " << c.key;
    }
}

TEST_F(InsertCard, EqualKeyGoesBeforeItsTwin) {
    setList({"A", "Lee", "Z"});
    Card twin = personCard("New", "Lee");
    addCard(twin);
    EXPECT_EQ(keys(), (std::vector<std::string>{"A", "Lee", "Lee", "Z"}));
    // The keys alone cannot tell the twins apart. The first name shows that the new card is the
    // one in slot 2.
    EXPECT_EQ(cardList.slots[2].firstName.str(), "New");
}

TEST_F(InsertCard, ChangeMovesACardWithoutLosingOrDoublingAny) {
    struct Case {
        int number;
        std::string key;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases = {
        {1, "Z", {"B", "C", "D", "Z"}},  // the first card to the end
        {4, "A", {"A", "A", "B", "C"}},  // the last card to the front, before its twin
        {2, "C", {"A", "C", "C", "D"}},
        {4, "D", {"A", "B", "C", "D"}},  // the last card, key untouched
    };
    for (const Case& c : cases) {
        setList({"A", "B", "C", "D"});
        changeCard(c.number, c.key);
        EXPECT_EQ(keys(), c.after) << "card " << c.number << " to " << c.key;
    }
}

TEST_F(InsertCard, ChangeOfTheOnlyCard) {
    // Once the gap is closed no other card is left, so the insertion has nothing to compare with
    // and must still put the card in slot 1.
    setList({"Lee"});
    changeCard(1, "Kim");
    EXPECT_EQ(keys(), std::vector<std::string>{"Kim"});
}

TEST(PrintedCard, FourLinesOfEachKind) {
    const auto person =
        printedCard(personCard("Ann ", "Lee ", "Main St 1 ", "CA 90210 ", "Town ", "555 123 "));
    EXPECT_EQ(person[0], "Ann Lee ");
    // Street, state with zip, and city are joined with nothing between them. The blanks seen here
    // are those kept in the fields, and without them the company below prints "RoadNYCity".
    EXPECT_EQ(person[1], "Main St 1 CA 90210 Town ");
    EXPECT_EQ(person[2], "puh: 555 123 ");
    // The fourth line is empty and separates one printed card from the next.
    EXPECT_EQ(person[3], "");

    Card company = companyCard("Acme", "Road", "NY", "City", "1");
    // "Acme" fills bytes 79 to 82, so byte 83 is the first one behind the name. The fill runs to
    // the end of the record and also covers the last name, which must not show up in a company's
    // printed name.
    std::memset(reinterpret_cast<uint8_t*>(&company) + 83, 'x', 115 - 83);  // bytes behind the name
    const auto lines = printedCard(company);
    EXPECT_EQ(lines[0], "Acme");
    EXPECT_EQ(lines[1], "RoadNYCity");
    EXPECT_EQ(lines[2], "puh: 1");
}

}  // namespace
