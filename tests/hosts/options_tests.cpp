// The command line of dayvane-replay: every option, and the ones it refuses.

#include <gtest/gtest.h>

#include <filesystem>

#include "hosts/replay/options.h"

namespace {

// Argument lists go through parse directly into parseReplayArguments, and the tests read the two
// halves of what comes back: an error text, empty when the list is accepted, and the config filled
// from it. Refusals are checked only for a non-empty error, so its wording can change without
// breaking them.
ReplayArguments parse(const std::vector<std::string>& args) { return parseReplayArguments(args); }

TEST(ReplayOptions, ParsesEveryOption) {
    // The list holds no program name. --fail-register may be repeated, one value each time, and
    // the values add up: both flags are expected below.
    ReplayArguments parsed =
        parse({"--dir",           "data",       "--date",           "2028-02-29",
               "--time",          "23:59",      "--keys",           "a{Esc}",
               "--adapter",       "herc",       "--fail-register",  "driver",
               "--fail-register", "font",       "--printer-status", "0x1f",
               "--printer-out",   "/tmp/p.out", "--shots",          "shots",
               "--trace",         "/tmp/t.txt"});
    ASSERT_EQ(parsed.error, "");
    const ReplayConfig& config = parsed.config;
    EXPECT_EQ(config.dir, "data");
    // --time has no seconds, so 23:59 must give second 0. 2028 is a leap year, which makes 29
    // February a valid date here, while 2027-02-29 is refused further down.
    EXPECT_EQ((std::vector<int>{config.start.year, config.start.month, config.start.day,
                                config.start.hour, config.start.minute, config.start.second}),
              (std::vector<int>{2028, 2, 29, 23, 59, 0}));
    EXPECT_EQ(config.script, "a{Esc}");
    EXPECT_EQ(config.adapter, 7);
    EXPECT_TRUE(config.failDriver);
    EXPECT_TRUE(config.failFont);
    EXPECT_EQ(config.printerStatus, 0x1f);
    EXPECT_EQ(config.printerOut, "/tmp/p.out");
    // Output paths are made absolute: the run changes into --dir.
    EXPECT_EQ(config.shots, (std::filesystem::current_path() / "shots").string());
    EXPECT_EQ(config.trace, "/tmp/t.txt");
}

TEST(ReplayOptions, Defaults) {
    ReplayArguments parsed = parse({});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.config.adapter, 9);
    // With no --printer-status the value is 0x90, the same number as decimal 144.
    EXPECT_EQ(parsed.config.printerStatus, 0x90);
    EXPECT_FALSE(parsed.config.failDriver || parsed.config.failFont || parsed.config.cupsPrinter);
    EXPECT_TRUE(parsed.config.script.empty());
    EXPECT_TRUE(parsed.config.shots.empty() && parsed.config.trace.empty());
    EXPECT_TRUE(parsed.config.printerOut.empty());
}

TEST(ReplayOptions, MapsAdaptersToDriverNumbers) {
    const std::pair<const char*, int> adapters[] = {
        {"vga", 9},   {"ega", 3},     {"cga", 1},  {"mcga", 2},
        {"ega64", 4}, {"egamono", 5}, {"herc", 7}, {"none", -1},
    };
    for (auto [name, driver] : adapters) {
        EXPECT_EQ(parse({"--adapter", name}).config.adapter, driver) << name;
    }
}

TEST(ReplayOptions, PrinterStatusIsDecimalOrHex) {
    // The 0x prefix may have either case, and 0X08 gives 8. 255 is the largest value accepted, as
    // 256 is among the refusals.
    const std::pair<const char*, int> values[] = {
        {"144", 0x90}, {"0x90", 0x90}, {"0X08", 8}, {"0", 0}, {"255", 255}, {"0xff", 255},
    };
    for (auto [text, value] : values) {
        ReplayArguments parsed = parse({"--printer-status", text});
        EXPECT_EQ(parsed.error, "") << text;
        EXPECT_EQ(parsed.config.printerStatus, value) << text;
    }
}

TEST(ReplayOptions, RefusesBadArguments) {
    // Dates and times need every digit, so 2026-1-01 and 9:00 fail although their numbers are in
    // range. Keys may come from one source only: --keys twice, or together with --keys-file, is an
    // error. The script is checked during parsing too, hence {Nope}.
    const std::vector<std::string> bad[] = {
        {"--dir"},
        {"--keys"},
        {"--bogus", "1"},
        {"stray"},
        {"--date", "2026-13-01"},
        {"--date", "2027-02-29"},
        {"--date", "20-12-2026"},
        {"--date", "2026-1-01"},
        {"--time", "24:00"},
        {"--time", "10:60"},
        {"--time", "9:00"},
        {"--date", "0000-06-01"},
        {"--date", "2026-06-01x"},
        {"--date", "20260601"},
        {"--time", "09:0a"},
        {"--time", "09:00:00"},
        {"--adapter", "VGA2"},
        {"--fail-register", "mouse"},
        {"--printer-status", "256"},
        {"--printer-status", "0x"},
        {"--printer-status", "-1"},
        {"--printer-status", "12a"},
        {"--printer", "lpt1"},
        {"--keys", "{Nope}"},
        {"--keys", "a", "--keys", "b"},
        {"--keys", "a", "--keys-file", "/dev/null"},
        {"--keys-file", "/nonexistent/keys.txt"},
    };
    for (const std::vector<std::string>& args : bad) {
        // Some rows hold a single word, so args[1] is read only after the size check.
        EXPECT_NE(parse(args).error, "") << args[0] << " " << (args.size() > 1 ? args[1] : "");
    }
}

}  // namespace
