#pragma once
// The command line of dayvane, and the shipped picture its data folder is given
// (the folder itself is opened by data/datafolder.h before the window opens).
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

// The shipped KUVA.frc: share/dayvane/ beside the folder of the installed
// program (PREFIX/bin/dayvane finds PREFIX/share/dayvane/KUVA.frc, wherever
// PREFIX is), or the build tree's when the program runs from it. `executable`
// is the program's own path, symbolic links resolved. Empty when there is none.
std::string shippedPicture(const std::string& executable);
