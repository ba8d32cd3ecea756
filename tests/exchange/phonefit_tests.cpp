// A phone number longer than the card's field: its spaces, dots, dashes and
// brackets give way before any digit is cut.

#include <gtest/gtest.h>

#include <string>

#include "data/cardfile.h"
#include "exchange/cardexchange.h"

namespace {

TEST(FitPhone, KeepsWhatFitsAndDropsTheSeparatorsOfWhatDoesNot) {
    const struct {
        const char* phone;
        const char* fitted;
    } cases[] = {
        {"", ""},
        {"555-0101", "555-0101"},                       // fits: as it is
        {"+358 9 555 0101", "+358 9 555 0101"},         // 15: fits exactly
        {"+358 50 987 6543", "+358509876543"},          // 16: every separator goes
        {"+1 (555) 123-4567", "+15551234567"},          // brackets and dashes too
        {"(09) 123.456.789", "09123456789"},            // and dots
        {"[040] 123 45 67", "[040] 123 45 67"},         // 15
        {"[040] 123 45 678", "04012345678"},            // 16
        {"+46 8 123 456 789 000", "+468123456789000"},  // the digits alone are 16: the field cuts
        {"0800 FLOWERS ext. 12", "0800FLOWERSext12"},   // letters are no separators
        {"+358/9/123/456/78", "+358/9/123/456/78"},     // nor are slashes
    };
    for (const auto& c : cases) EXPECT_EQ(fitPhone(c.phone, 15), c.fitted) << c.phone;
}

TEST(FitPhone, TheCardHoldsTheFittedNumberAndNamesWhatIsStillCut) {
    const struct {
        const char* phone;
        const char* onCard;
        bool cut;
    } cases[] = {
        {"+358 50 987 6543", "+358509876543 ", false},
        {"+358 40 123 4567 890", "+35840123456789", true},
        {"040 123 4567", "040 123 4567 ", false},
    };
    for (const auto& c : cases) {
        Contact aino;
        aino.first = "Aino";
        aino.last = "Virtanen";
        aino.phone = c.phone;
        std::vector<CutField> cuts;
        const Card card = cardForContact(aino, &cuts);
        EXPECT_EQ(card.phone.str(), c.onCard) << c.phone;
        ASSERT_EQ(cuts.size(), c.cut ? 1u : 0u) << c.phone;
        if (c.cut) {
            EXPECT_EQ(cuts[0].card, "Aino Virtanen");
            EXPECT_EQ(cuts[0].field, "phone");
        }
    }
}

}  // namespace
