// Birthdays and anniversaries out of vCards, and the days they fall on.

#include <gtest/gtest.h>

#include "exchange/anniversaries.h"
#include "exchange/reminders.h"

namespace {

// Follows dates from the text of a vCard to the reminder that is due. vcardDate reads single
// values, anniversariesOfVCards collects them with their names, and anniversariesOn picks those of
// one day and words them. Appointment lines and day texts then become reminders, which
// remindersDue and nextDue filter by the current time and by the keys passed in as already sent.
TEST(VCardDate, ReadsTheFormsOfThreeAndFourWithAndWithoutAYear) {
    struct Case {
        const char* value;
        const char* omitYear;
        std::optional<AnnualDate> date;
    };
    // 29 February passes without a year and in 1996 but not in 1995, which was no leap year. A day
    // alone (---12) or a month alone (--04) is not enough for a date.
    const Case cases[] = {
        {"1985-04-12", "", AnnualDate{1985, 4, 12}},
        {"19850412", "", AnnualDate{1985, 4, 12}},
        {"1985-04-12T10:30:00Z", "", AnnualDate{1985, 4, 12}},
        {"19850412T103000", "", AnnualDate{1985, 4, 12}},
        {"--0412", "", AnnualDate{std::nullopt, 4, 12}},
        {"--04-12", "", AnnualDate{std::nullopt, 4, 12}},
        {"--0229", "", AnnualDate{std::nullopt, 2, 29}},
        {"1604-04-12", "1604", AnnualDate{std::nullopt, 4, 12}},  // Apple's year left out
        {"1996-02-29", "", AnnualDate{1996, 2, 29}},
        {"1995-02-29", "", std::nullopt},
        {"1985-13-01", "", std::nullopt},
        {"---12", "", std::nullopt},
        {"--04", "", std::nullopt},
        {"circa 1800", "", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(vcardDate(c.value, c.omitYear), c.date) << c.value;
}

TEST(Ordinal, HasTheEnglishSuffixes) {
    // 11, 12 and 13 take th although they end in 1, 2 and 3, and so do 111 and 113; 102 shows that
    // the hundreds alone do not cause this.
    const std::pair<int, const char*> cases[] = {
        {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},     {11, "11th"},   {12, "12th"},
        {13, "13th"}, {21, "21st"}, {41, "41st"}, {102, "102nd"}, {111, "111th"}, {113, "113th"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(ordinalOf(n), text);
}

// A hand-made 3.0 card (X-ANNIVERSARY, a date with dashes) and a 4.0 one
// (a birthday without a year, --MMDD; ANNIVERSARY), folded and with a text BDAY.
constexpr const char* Cards =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Virtanen;Aino;;;\r\nFN:Aino Vir\r\n tanen\r\n"
    "BDAY:1985-12-20\r\nX-ANNIVERSARY:2010-06-19\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Ek;Bo;;;\r\nBDAY:--0229\r\nANNIVERSARY:20000228\r\nEND:"
    "VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Old One\r\nBDAY;VALUE=text:circa 1800\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nBDAY:19900101\r\nEND:VCARD\r\n";

std::vector<std::string> textsOn(const std::vector<Anniversary>& all, CivilDay day) {
    std::vector<std::string> texts;
    for (const AnniversaryOnDay& a : anniversariesOn(all, day)) texts.push_back(a.text());
    return texts;
}

TEST(Anniversaries, FallOnTheirDayWithTheYearsAnd29FebruaryOn28th) {
    // Aino and Bo give two dates each. The folded FN line is joined to Aino Virtanen, and Bo, who
    // has no FN, is named from the parts of N.
    const std::vector<Anniversary> all = anniversariesOfVCards(Cards);
    ASSERT_EQ(all.size(), 4u);  // no name, no date: nothing
    using Texts = std::vector<std::string>;
    EXPECT_EQ(textsOn(all, {2026, 12, 20}), Texts{"Aino Virtanen: 41st birthday"});
    EXPECT_EQ(textsOn(all, {2026, 6, 19}), Texts{"Aino Virtanen: 16th anniversary"});
    // 2027 has no 29 February, so the birthday moves to the 28th and meets the anniversary of
    // 2000. In the leap year 2028 the two fall on separate days again.
    EXPECT_EQ(textsOn(all, {2027, 2, 28}), (Texts{"Bo Ek: birthday", "Bo Ek: 27th anniversary"}));
    EXPECT_EQ(textsOn(all, {2028, 2, 28}), Texts{"Bo Ek: 28th anniversary"});
    EXPECT_EQ(textsOn(all, {2028, 2, 29}), Texts{"Bo Ek: birthday"});
    EXPECT_EQ(textsOn(all, {1984, 12, 20}), Texts{});  // before the birth
    // In the year of birth itself the count would be 0, so the text carries no number.
    EXPECT_EQ(textsOn(all, {1985, 12, 20}), Texts{"Aino Virtanen: birthday"});
    EXPECT_TRUE(anniversariesOfVCards("BEGIN:VCARD\r\nBDAY:19850412\r\n").empty());
}

TEST(Appointments, AreLinesThatStartWithAClockTime) {
    // The result is minutes since midnight: 23:59 gives 23 * 60 + 59 = 1439. Hours need two
    // digits, and a further digit or colon after the minutes rules the line out, while a dash does
    // not.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"10:00 Dentist", 600}, {"00:10", 10},      {"23:59 late", 1439},
        {"24:00 x", {}},        {"9:30 x", {}},     {"10:60 x", {}},
        {"10:001", {}},         {"10:00:30 x", {}}, {" 10:00 x", {}},
        {"10:00-11:00 x", 600}, {"", {}},           {"ab:cd", {}}};
    for (const auto& [line, minute] : cases) EXPECT_EQ(appointmentMinute(line), minute) << line;
}

TEST(Reminders, AreDueFromTheirMinuteUntilTheAppointmentAndOnlyOnce) {
    // localTimeOf depends on the time zone, so it is fixed here; tzset makes the C library take up
    // the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    const CivilDay day{2026, 12, 20};
    const std::vector<Reminder> all = {*appointmentReminder(day, "10:00 Dentist", 15),
                                       dayReminder(day, "Aino Virtanen: 41st birthday")};
    // 15 minutes before 10:00 is minute 585 of the day.
    const int64_t at0945 = localTimeOf(day, 9 * 60 + 45);
    EXPECT_EQ(all[0].due, at0945);
    EXPECT_EQ(all[0].key, "2026-12-20 10:00 Dentist");
    EXPECT_EQ(all[0].summary, "Dayvane 2026-12-20 10:00");
    EXPECT_EQ(remindersDue(all, {}, at0945 - 1).size(), 1u);  // the birthday alone
    EXPECT_EQ(remindersDue(all, {}, at0945).size(), 2u);
    // The key built from date and line marks the appointment as sent, which leaves the birthday.
    EXPECT_EQ(remindersDue(all, {"2026-12-20 10:00 Dentist"}, at0945).size(), 1u);
    EXPECT_EQ(remindersDue(all, {}, localTimeOf(day, 601)).size(), 1u);  // past
    // nextDue looks strictly ahead: at 09:45 itself the appointment is already due and nothing
    // later remains.
    EXPECT_EQ(nextDue(all, {}, at0945 - 60), at0945);
    EXPECT_EQ(nextDue(all, {}, at0945), std::nullopt);
    // With no minutes before, a wake-up within the appointment's minute still sends it.
    const std::vector<Reminder> atOnce = {*appointmentReminder(day, "10:00 Dentist", 0)};
    EXPECT_EQ(remindersDue(atOnce, {}, localTimeOf(day, 600) + 30).size(), 1u);
    // 10:00:30 still counts and 10:01 does not, so the appointment's own minute is the last in
    // which it can be sent.
    EXPECT_EQ(remindersDue(atOnce, {}, localTimeOf(day, 601)).size(), 0u);
    EXPECT_FALSE(appointmentReminder(day, "shopping", 15).has_value());
}

}  // namespace
