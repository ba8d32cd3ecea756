// The editor of other clients' items writes back by content line: every line
// of the item stays byte for byte but those of the properties that changed,
// and the components added or removed, in the item's own line ends.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ical/eventitem.h"
#include "support/localzone.h"

namespace {

constexpr int64_t Now = 1798761600;  // 2027-01-01 00:00:00 UTC

// A weekly series (LF line ends, as some desktop clients write) with two
// dates excepted on one line and an override.
const std::string Series =
    "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nBEGIN:VEVENT\nUID:s\nDTSTAMP:20261101T000000Z\n"
    "DTSTART:20261203T140000Z\nDURATION:PT1H\nRRULE:FREQ=WEEKLY;COUNT=6;WKST=MO\n"
    "EXDATE:20261210T140000Z,20261217T140000Z\nSUMMARY:Choir\nX-KEEP;B=2;A=1:yes\n"
    "END:VEVENT\nBEGIN:VEVENT\nUID:s\nDTSTAMP:20261101T000000Z\nRECURRENCE-ID:20261224T140000Z\n"
    "DTSTART:20261224T150000Z\nDURATION:PT1H\nSUMMARY:Christmas choir\nEND:VEVENT\n"
    "END:VCALENDAR\n";

// A single event (CR LF) with a folded description.
const std::string Single =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:one\r\n"
    "DTSTAMP:20261101T000000Z\r\nDTSTART:20261222T080000Z\r\nSUMMARY:Train\r\n"
    "DESCRIPTION:Platform 4\\, the second carriage from the front\\, seat 41 by the\r\n"
    "  window\r\nSEQUENCE:4\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

OccurrenceChange removal(const std::string& key) {
    OccurrenceChange c;
    c.key = key;
    c.remove = true;
    return c;
}

OccurrenceChange summary(const std::string& key, const std::string& text) {
    OccurrenceChange c;
    c.key = key;
    c.summary = text;
    return c;
}

OccurrenceChange description(const std::string& key, const std::string& text) {
    OccurrenceChange c;
    c.key = key;
    c.description = text;
    return c;
}

struct EditCase {
    const char* what;
    const std::string* item;
    OccurrenceChange change;
    std::vector<std::pair<std::string, std::string>> replaced;  // the item's texts and theirs now
};

class ItemEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(ItemEdit, ChangesOnlyTheLinesOfWhatChanged) {
    const EditCase& c = GetParam();
    const ical::ItemCodec codec;
    const ItemEditResult r = codec.edit(*c.item, {c.change}, Now);
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_TRUE(r.changed);
    std::string expected = *c.item;
    for (const auto& [from, to] : c.replaced) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    }
    EXPECT_EQ(r.text, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Written, ItemEdit,
    ::testing::Values(
        EditCase{"AnExdateGoesAfterTheItemsOwn",
                 &Series,
                 removal("20261231T140000Z"),
                 {{"DTSTAMP:20261101T000000Z\nDTSTART:20261203",
                   "DTSTAMP:20270101T000000Z\nDTSTART:20261203"},
                  {"20261217T140000Z\n", "20261217T140000Z\nEXDATE:20261231T140000Z\n"},
                  {"A=1:yes\n", "A=1:yes\nSEQUENCE:1\n"}}},
        EditCase{"AnOverrideRemovedGoesWhole",
                 &Series,
                 removal("20261224T140000Z"),
                 {{"DTSTAMP:20261101T000000Z\nDTSTART:20261203",
                   "DTSTAMP:20270101T000000Z\nDTSTART:20261203"},
                  {"20261217T140000Z\n", "20261217T140000Z\nEXDATE:20261224T140000Z\n"},
                  {"A=1:yes\n", "A=1:yes\nSEQUENCE:1\n"},
                  {"BEGIN:VEVENT\nUID:s\nDTSTAMP:20261101T000000Z\nRECURRENCE-ID:20261224T140000Z\n"
                   "DTSTART:20261224T150000Z\nDURATION:PT1H\nSUMMARY:Christmas choir\nEND:VEVENT\n",
                   ""}}},
        EditCase{
            "AnOverrideChangedInPlace",
            &Series,
            summary("20261224T140000Z", "Carols"),
            {{"DTSTAMP:20261101T000000Z\nRECURRENCE-ID", "DTSTAMP:20270101T000000Z\nRECURRENCE-ID"},
             {"SUMMARY:Christmas choir\n", "SUMMARY:Carols\nSEQUENCE:1\n"}}},
        EditCase{"AFoldedDescriptionRemoved",
                 &Single,
                 description("", ""),
                 {{"DTSTAMP:20261101T000000Z", "DTSTAMP:20270101T000000Z"},
                  {"DESCRIPTION:Platform 4\\, the second carriage from the front\\, seat 41 by "
                   "the\r\n  window\r\n",
                   ""},
                  {"SEQUENCE:4", "SEQUENCE:5"}}}),
    [](const auto& param) { return std::string(param.param.what); });

// A new override is the series' event as libical writes it, in the item's
// own line ends, before the calendar's END; the series stays as it was.
TEST(ItemEditOverride, IsAddedInTheItemsLineEnds) {
    const ical::ItemCodec codec;
    const ItemEditResult r = codec.edit(Series, {summary("20261231T140000Z", "New year")}, Now);
    ASSERT_TRUE(r.error.empty()) << r.error;
    const std::string kept = Series.substr(0, Series.rfind("END:VCALENDAR"));
    EXPECT_EQ(r.text.substr(0, kept.size()), kept);
    EXPECT_EQ(r.text.find('\r'), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("RECURRENCE-ID:20261231T140000Z\n"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("SUMMARY:New year\n"), std::string::npos) << r.text;
    EXPECT_TRUE(r.text.ends_with("END:VEVENT\nEND:VCALENDAR\n")) << r.text;
}

// The reader leaves the first event (a line without a value) out and shows
// the second; the editor must not change the one left out, nor the item.
TEST(ItemEditNotValid, AnItemWithAnEventLeftOutIsNotWrittenBack) {
    const std::string item =
        "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nBEGIN:VEVENT\nUID:a\nDTSTAMP:20261101T000000Z\n"
        "DTSTART:20261203T140000Z\nSUMMARY;Choir\nEND:VEVENT\nBEGIN:VEVENT\nUID:b\n"
        "DTSTAMP:20261101T000000Z\nDTSTART:20261222T100000Z\nSUMMARY:Dentist\nEND:VEVENT\n"
        "END:VCALENDAR\n";
    const ical::ItemCodec codec;
    const EventItem read = codec.read(item, {2026, 1, 1}, {2027, 12, 31});
    ASSERT_TRUE(read.valid) << read.error;
    ASSERT_EQ(read.uid, "b");
    ASSERT_EQ(read.occurrences.size(), 1U);
    const ItemEditResult r = codec.edit(item, {summary(read.occurrences[0].key, "Doctor")}, Now);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.error, "line 8 cannot be read, so the item is not written back");
}

// An end in month 24 moved with its start comes out past the year 3000, which
// libical writes as 00000000T000000: the item is left as it is.
TEST(ItemEditNotValid, AnEditThatWouldNotReadAgainIsNotWritten) {
    const std::string item =
        "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nBEGIN:VEVENT\nUID:a\nDTSTAMP:20261101T000000Z\n"
        "DTSTART:20261203T140000Z\nDTEND:40522444T100000Z\nSUMMARY:Choir\nEND:VEVENT\n"
        "END:VCALENDAR\n";
    const ical::ItemCodec codec;
    const EventItem read = codec.read(item, {2026, 1, 1}, {2027, 12, 31});
    ASSERT_TRUE(read.valid) << read.error;
    ASSERT_EQ(read.occurrences.size(), 1U);
    OccurrenceChange moved;
    moved.key = read.occurrences[0].key;
    moved.shiftMinutes = 30;
    const ItemEditResult r = codec.edit(item, {moved}, Now);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.error, "line 8 would not read again, so the item is not written back");
}

// An occurrence another client made one of a whole day, timed again at the
// user's local minute: the series' length, the series' zone (here UTC), in
// the lines where its DTSTART and DTEND were.
TEST(ItemEditTimedAgain, AnAllDayOverrideTakesTheSeriesLength) {
    LocalZone zone("Europe/Helsinki");
    std::string item = Series;
    const std::string timed = "DTSTART:20261224T150000Z\nDURATION:PT1H\n";
    item.replace(item.find(timed), timed.size(),
                 "DTSTART;VALUE=DATE:20261224\nDTEND;VALUE=DATE:20261225\n");
    OccurrenceChange c;
    c.key = "20261224T140000Z";
    c.timedAt = 15 * 60 + 30;
    const ItemEditResult r = ical::ItemCodec().edit(item, {c}, Now);
    ASSERT_TRUE(r.error.empty()) << r.error;
    std::string expected = Series;
    expected.replace(expected.find(timed), timed.size(),
                     "DTSTART:20261224T133000Z\nDTEND:20261224T143000Z\n");
    expected.replace(expected.rfind("DTSTAMP:20261101T000000Z"), 24, "DTSTAMP:20270101T000000Z");
    expected.replace(expected.find("SUMMARY:Christmas choir\n"), 24,
                     "SUMMARY:Christmas choir\nSEQUENCE:1\n");
    EXPECT_EQ(r.text, expected);
}

}  // namespace
