// The desktop program's command line, parsed as a table, and where it finds
// the shipped picture.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hosts/desktop/commandline.h"
#include "support/replay.h"

namespace fs = std::filesystem;

namespace {

// Each row hands its arguments, without the program's own name, to parseDesktopArguments and
// compares the action, folder and error text that come back, so a row also fixes which of them
// stay empty. The picture test parses nothing: it lays out a small installed tree in a temporary
// folder and asks shippedPicture for a path, given only the program's path.
TEST(DesktopCommandLine, ArgumentsAsATable) {
    struct Case {
        std::vector<std::string> args;
        DesktopAction action;
        std::string dir;
        std::string error;
    };
    // Any result but Run has an empty folder, even when one was read first: "--dir a --version"
    // gives Version and "". A repeated --dir keeps the last value, here b.
    const Case cases[] = {
        {{}, DesktopAction::Run, "", ""},
        {{"--dir", "/tmp/d"}, DesktopAction::Run, "/tmp/d", ""},
        {{"--dir=rel/d"}, DesktopAction::Run, "rel/d", ""},
        {{"--dir", "a", "--dir", "b"}, DesktopAction::Run, "b", ""},
        {{"--help"}, DesktopAction::Help, "", ""},
        {{"--version"}, DesktopAction::Version, "", ""},
        {{"--dir", "a", "--version"}, DesktopAction::Version, "", ""},
        {{"--bogus", "--help"}, DesktopAction::UsageError, "", "unknown option --bogus"},
        {{"-d"}, DesktopAction::UsageError, "", "unknown option -d"},
        {{"--dir"}, DesktopAction::UsageError, "", "--dir needs a folder"},
        {{"--dir="}, DesktopAction::UsageError, "", "--dir needs a folder"},
        {{"notes"}, DesktopAction::UsageError, "", "unexpected argument notes"},
        {{"--dir", "--help"}, DesktopAction::Run, "--help", ""},  // a value, whatever it looks like
        {{"--vers"}, DesktopAction::Version, "", ""},             // a unique abbreviation
        {{"--dir=a", "--", "x"}, DesktopAction::UsageError, "", "unexpected argument x"},
    };
    for (const Case& c : cases) {
        DesktopArguments parsed = parseDesktopArguments(c.args);
        std::string name = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(parsed.action, c.action) << name;
        EXPECT_EQ(parsed.dir, c.dir) << name;
        EXPECT_EQ(parsed.error, c.error) << name;
    }
}

TEST(ShippedPicture, FoundBesideAnInstalledProgram) {
    TempDir temp;
    fs::create_directories(temp.path() / "usr/bin");
    fs::create_directories(temp.path() / "usr/share/dayvane");
    temp.put("usr/bin/dayvane", "");
    temp.put("usr/share/dayvane/KUVA.frc", "x");
    // The picture is looked for relative to the program: from usr/bin/dayvane, up to usr, then
    // down to share/dayvane.
    EXPECT_EQ(shippedPicture((temp.path() / "usr/bin/dayvane").string()),
              (temp.path() / "usr/share/dayvane/KUVA.frc").string());
}

}  // namespace
