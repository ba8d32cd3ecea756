#pragma once
// The command line of dayvane, and the data folder it runs in: made and entered
// before the window opens, so the program finds its files in its current
// directory wherever it was started from (a menu, a shell anywhere, ./run).
// No SDL here: tested on its own.

#include <string>
#include <vector>

// What the arguments ask for.
enum class DesktopAction {
    Run,         // start the organiser in the data folder
    Help,        // print the usage on standard output, status 0
    Version,     // print "dayvane VERSION", status 0
    UsageError,  // print the error and the usage on standard error, status 64
};

struct DesktopArguments {
    DesktopAction action = DesktopAction::Run;
    std::string dir;    // --dir DIR as given; empty: the default data folder
    std::string error;  // what is wrong with the arguments (UsageError only)
};

// Parses the arguments without the program name: --dir DIR (or --dir=DIR),
// --help, --version. The first of --help and --version wins over the rest.
DesktopArguments parseDesktopArguments(const std::vector<std::string>& args);

// The usage text, ending in a line end.
const char* desktopUsage();

// Makes the data folder when it is not there (each missing folder of its path
// with mode 0700, as the folder of one person's files), enters it, and puts a
// copy of `picture` there as KUVA.frc when it has none. An empty `dir` is the
// default data folder. A picture that is missing or cannot be copied is left to
// the program, which reports the missing file itself. False, with the reason in
// `error`, when the folder cannot be made or entered.
bool enterDataFolder(const std::string& dir, const std::string& picture, std::string& error);

// The shipped KUVA.frc: share/dayvane/ beside the folder of the installed
// program (PREFIX/bin/dayvane finds PREFIX/share/dayvane/KUVA.frc, wherever
// PREFIX is), or the build tree's when the program runs from it. `executable`
// is the program's own path, symbolic links resolved. Empty when there is none.
std::string shippedPicture(const std::string& executable);
