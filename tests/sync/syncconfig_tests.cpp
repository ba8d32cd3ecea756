// The sync's configuration file: what a good one gives, and for each kind of
// fault the line and the reason a bad one is refused with.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/casename.h"
#include "sync/collections.h"
#include "sync/syncconfig.h"

namespace {

// Stands in for a leading ~ in the paths, so the expected values do not depend on who runs the
// tests.
constexpr const char* Home = "/home/alice";

TEST(SyncConfig, NamesTheCollectionsTheOwnOnesAndTheAlarm) {
    const std::string text =
        "; comment\n"
        "[calendar personal]\n"
        "path = ~/.local/share/vdirsyncer/calendars/personal\n"
        "[calendar work]\n"
        "path = ~/.local/share/vdirsyncer/work/*\n"
        "[calendar holidays]\n"
        "path = /srv/holidays\n"
        "read-only = yes\n"
        "[contacts family]\n"
        "path = ~/contacts/family\n"
        "[sync]\n"
        "own-calendar = work\n"
        "own-contacts = family\n"
        "alarm-minutes = 10\n";
    // Asserted, not expected: after a failed parse the indexing below could read past the end of
    // the vectors.
    SyncConfig config;
    ConfigError error;
    ASSERT_TRUE(parseSyncConfig(text, Home, config, error)) << error.line << ": " << error.reason;
    ASSERT_EQ(config.calendars.size(), 3u);
    EXPECT_EQ(config.calendars[0].name, "personal");
    EXPECT_EQ(config.calendars[0].path, "/home/alice/.local/share/vdirsyncer/calendars/personal");
    EXPECT_FALSE(config.calendars[0].readOnly);
    EXPECT_EQ(config.calendars[1].path, "/home/alice/.local/share/vdirsyncer/work/*");
    EXPECT_EQ(config.calendars[2].path, "/srv/holidays");
    EXPECT_TRUE(config.calendars[2].readOnly);
    // The line of the section's header, counted from 1 with the comment line included: the comment
    // is 1, personal 2 and 3, work 4 and 5, holidays 6.
    EXPECT_EQ(config.calendars[2].line, 6);
    ASSERT_EQ(config.contacts.size(), 1u);
    EXPECT_EQ(config.contacts[0].path, "/home/alice/contacts/family");
    EXPECT_EQ(config.ownCalendar, "work");
    EXPECT_EQ(config.ownContacts, "family");
    EXPECT_EQ(config.alarmMinutes, 10);
}

TEST(SyncConfig, SaysNothingOfWhatItDoesNotName) {
    SyncConfig config;
    ConfigError error;
    ASSERT_TRUE(parseSyncConfig("[contacts family]\npath = ~\n", Home, config, error));
    EXPECT_TRUE(config.calendars.empty());
    EXPECT_EQ(config.contacts[0].path, "/home/alice");
    EXPECT_TRUE(config.ownCalendar.empty());
    // No alarm setting leaves the optional empty, which must stay distinct from the 0 accepted
    // below.
    EXPECT_FALSE(config.alarmMinutes.has_value());
    ASSERT_TRUE(parseSyncConfig("[sync]\nalarm-minutes = 0\n", Home, config, error));
    EXPECT_EQ(config.alarmMinutes, 0);
}

// Its second line is 308 characters: 8 for "path = /" and 300 of x. The table's string_view points
// into this string, so it has to live as long as the tests do.
const std::string LongLine = "[calendar a]\npath = /" + std::string(300, 'x') + "\n";

// An array, because sizeof counts past the NUL inside: 26 bytes, less the terminator, gives a view
// of 25. A view made from a plain pointer would end after 22, before the NUL, and the row would
// test a good file.
constexpr char WithNul[] = "[calendar a]\npath = /a\0b\n";

struct BadConfig {
    const char* name;
    std::string_view text;
    // Counted from 1; 0 when the fault is given no line, as for the NUL byte.
    int line;
    const char* reason;  // a part of the reason given
};

class BadConfigs : public ::testing::TestWithParam<BadConfig> {};

TEST_P(BadConfigs, AreRefusedWithTheLineAndTheReason) {
    SyncConfig config;
    ConfigError error;
    EXPECT_FALSE(parseSyncConfig(GetParam().text, Home, config, error));
    EXPECT_EQ(error.line, GetParam().line) << error.reason;
    // Only a part is compared, so the rest of the wording may change without breaking the row.
    EXPECT_NE(error.reason.find(GetParam().reason), std::string::npos) << error.reason;
}

// The line expected depends on when a fault shows. An unknown section is reported at its first
// setting (2, not 1), a missing path at the section's header (3 in no_path), and an own collection
// that is unknown or read-only at the [sync] line naming it (4 and 5).
INSTANTIATE_TEST_SUITE_P(
    Cases, BadConfigs,
    ::testing::Values(
        BadConfig{"not_ini", "[calendar a]\npath = /a\nthis is no setting\n", 3, "INI"},
        BadConfig{"unknown_section", "[calendars a]\npath = /a\n", 2, "unknown section"},
        BadConfig{"outside_a_section", "path = /a\n", 1, "outside"},
        BadConfig{"unknown_setting", "[calendar a]\npath = /a\ncolour = red\n", 3,
                  "unknown setting colour"},
        BadConfig{"unknown_sync_setting", "[sync]\nown-notes = a\n", 2, "unknown setting"},
        BadConfig{"relative_path", "[calendar a]\npath = vdirs/a\n", 2, "neither absolute"},
        BadConfig{"empty_path", "[calendar a]\npath =\n", 2, "empty"},
        BadConfig{"no_path", "[sync]\nalarm-minutes = 5\n[calendar a]\nread-only = yes\n", 3,
                  "has no path"},
        BadConfig{"path_twice", "[calendar a]\npath = /a\npath = /b\n", 3, "twice"},
        BadConfig{"read_only_not_yes_or_no", "[calendar a]\npath = /a\nread-only = maybe\n", 3,
                  "yes or no"},
        BadConfig{"name_with_a_slash", "[calendar a/b]\npath = /a\n", 2, "slashes"},
        BadConfig{"no_name", "[calendar]\npath = /a\n", 2, "unknown section"},
        BadConfig{"hidden_name", "[contacts .a]\npath = /a\n", 2, "leading dot"},
        BadConfig{"alarm_negative", "[sync]\nalarm-minutes = -5\n", 2, "alarm-minutes"},
        BadConfig{"alarm_not_a_number", "[sync]\nalarm-minutes = soon\n", 2, "alarm-minutes"},
        BadConfig{"alarm_too_large", "[sync]\nalarm-minutes = 99999999999\n", 2, "alarm-minutes"},
        BadConfig{"own_calendar_unknown", "[calendar a]\npath = /a\n[sync]\nown-calendar = b\n", 4,
                  "names no [calendar b]"},
        BadConfig{"own_contacts_read_only",
                  "[contacts a]\npath = /a\nread-only = yes\n[sync]\nown-contacts = a\n", 5,
                  "read-only"},
        BadConfig{"a_line_inih_cannot_read_whole", LongLine, 2, "longer than"},
        BadConfig{"nul_byte", std::string_view(WithNul, sizeof WithNul - 1), 0, "NUL"}),
    caseName);

// Spaces inside a name and letters beyond ASCII pass; an empty name, a leading dot, a slash, a tab
// or a line break does not.
TEST(SyncCollectionNames, AreFolderNamesTheStateCanHold) {
    EXPECT_TRUE(usableCollectionName("personal"));
    EXPECT_TRUE(usableCollectionName("from a"));
    EXPECT_TRUE(usableCollectionName("Työ"));
    EXPECT_FALSE(usableCollectionName(""));
    EXPECT_FALSE(usableCollectionName(".hidden"));
    EXPECT_FALSE(usableCollectionName("a/b"));
    EXPECT_FALSE(usableCollectionName("a\tb"));
    EXPECT_FALSE(usableCollectionName("a\nb"));
}

// A state of an older version named its one vdir by its absolute path: it
// stays that collection's when the folder is still there, and becomes the
// fallback's when the folder moved.
TEST(SyncCollectionNames, AnOlderStatesPathFindsItsCollection) {
    // In the calls below the numbers are positions in this list: the one after the recorded name
    // is the collection asked about, the last one the fallback.
    const std::vector<VdirCollection> run = {{"personal", "/new/personal", false},
                                             {"work", "/new/work", false}};
    EXPECT_TRUE(recordedAsCollection("personal", 0, run, 0));
    EXPECT_FALSE(recordedAsCollection("work", 0, run, 0));
    // The whole path equals that of work, so it belongs to position 1 although the fallback is 0.
    EXPECT_TRUE(recordedAsCollection("/new/work", 1, run, 0));
    EXPECT_FALSE(recordedAsCollection("/new/work", 0, run, 0));
    // Neither this path nor its last part, calendar, matches a collection, so it goes to the
    // fallback and, as the next check shows, to no other.
    EXPECT_TRUE(recordedAsCollection("/old/place/calendar", 0, run, 0));
    EXPECT_FALSE(recordedAsCollection("/old/place/calendar", 1, run, 0));
    // The folder moved, but its last part is still the name work, which is preferred to the
    // fallback.
    EXPECT_EQ(collectionOfOldPath("/old/place/work", run, 0), 1u);
    EXPECT_EQ(collectionOfOldPath("/old/place/calendar", run, 0), 0u);
}

}  // namespace
