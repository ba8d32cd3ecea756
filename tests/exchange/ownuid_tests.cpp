// Which UIDs are the organiser's own, and of what kind: the one rule the own
// items' sync and the other clients' sync both go by.

#include <gtest/gtest.h>

#include <optional>

#include "exchange/cardexchange.h"
#include "exchange/noteappointments.h"
#include "exchange/ownuid.h"

namespace {

using Kind = OwnUidKind;

TEST(OwnUid, NamesItsKindOrNone) {
    const std::pair<const char*, std::optional<Kind>> cases[] = {
        {"dayvane-20261224", Kind::DayItem},
        {"dayvane-20280229", Kind::DayItem},
        {"dayvane-20261224-0930", Kind::Appointment},
        {"dayvane-20261224-0930-2", Kind::Appointment},
        {"dayvane-20261224-2359-12", Kind::Appointment},
        {"dayvane-card-0123456789abcdef", Kind::Card},
        {"dayvane-card-0123456789abcdef-2", Kind::Card},
        {"dayvane-card-0123456789abcdef-17", Kind::Card},
        // Only what the organiser writes: anything else is another client's.
        {"dayvane-card-", std::nullopt},
        {"dayvane-card-notes", std::nullopt},
        {"dayvane-card-0123456789ABCDEF", std::nullopt},
        {"dayvane-card-0123456789abcde", std::nullopt},
        {"dayvane-card-0123456789abcdef-", std::nullopt},
        {"dayvane-card-0123456789abcdef-x", std::nullopt},
        {"dayvane-card-0123456789abcdefg", std::nullopt},
        {"dayvane-20270229", std::nullopt},
        {"dayvane-20261301", std::nullopt},
        {"dayvane-20261224-2400", std::nullopt},
        {"dayvane-20261224-0930-1", std::nullopt},
        {"dayvane-20261224-0930-02", std::nullopt},
        {"dayvane-2026122", std::nullopt},
        {"dayvane-20261224x", std::nullopt},
        {"Dayvane-20261224", std::nullopt},
        {"x-dayvane-20261224", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [uid, kind] : cases) EXPECT_EQ(ownUidKind(uid), kind) << uid;
}

TEST(OwnUid, TheOrganisersOwnNamesAreOwn) {
    EXPECT_EQ(ownUidKind(ownDayUid({2026, 12, 24})), Kind::DayItem);
    EXPECT_EQ(ownUidKind(cardUid(Card{})), Kind::Card);
}

}  // namespace
