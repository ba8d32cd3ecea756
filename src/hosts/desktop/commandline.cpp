/*
 * Turns the program's arguments into one action with a folder or an error text, and supplies the
 * usage text and the shipped picture's path. parseCommandLine splits the arguments by a small
 * option table, then the result is judged in a fixed order: options, the parser's fault, operands.
 * The first finding that settles the matter returns at once, so at most one error is reported.
 */
#include "hosts/desktop/commandline.h"

#include "data/datafolder.h"
#include "platform/commandline.h"

namespace {

DesktopArguments usageError(std::string error) {
    return DesktopArguments{DesktopAction::UsageError, {}, std::move(error)};
}

}  // namespace

DesktopArguments parseDesktopArguments(const std::vector<std::string>& args) {
    // These values are compared with given.rule as positions in Options, so both lists must keep
    // the same order.
    enum { Dir, Help, Version };
    static constexpr OptionRule Options[] = {{"dir", true}, {"help", false}, {"version", false}};
    const ParsedCommandLine line = parseCommandLine(args, Options);
    DesktopArguments parsed;
    // Options come before line.fault, so a --help in line.options wins over a fault found
    // elsewhere.
    for (const GivenOption& given : line.options) {
        if (given.rule == Help) return DesktopArguments{DesktopAction::Help, {}, {}};
        if (given.rule == Version) return DesktopArguments{DesktopAction::Version, {}, {}};
        if (given.value.empty()) return usageError("--dir needs a folder");
        // A repeated option overwrites: with "--dir a --dir b" in line.options, b stays.
        parsed.dir = given.value;
    }
    switch (line.fault) {
        case ParsedCommandLine::Fault::Unknown:
            return usageError("unknown option " + line.faultArgument);
        case ParsedCommandLine::Fault::NeedsValue:
            // The text can name --dir outright because it is the only rule marked true, as taking
            // a value.
            return usageError("--dir needs a folder");
        case ParsedCommandLine::Fault::None:
            break;
    }
    if (!line.operands.empty()) return usageError("unexpected argument " + line.operands[0]);
    return parsed;
}

const char* desktopUsage() {
    return "usage: dayvane [--dir DIR] [--help] [--version]\n"
           "\n"
           "  --dir DIR   keep the organiser's files in DIR (default:\n"
           "              ${XDG_DATA_HOME:-$HOME/.local/share}/dayvane)\n"
           "  --help      print this and exit\n"
           "  --version   print the version and exit\n"
           "\n"
           "Keys of the calendar:\n"
           "  arrows      move the day cursor (a day, a week)\n"
           "  PgDn PgUp   the next or previous month\n"
           "  S           show and edit the day's note (F2 saves it and closes it)\n"
           "  N           a new note for the day     D   delete the day's note\n"
           "  P           print the day's note       I   the Info box\n"
           "  C           the card file (Up, Down, N new, C change, D delete, P print)\n"
           "  B           the biorhythm chart (F2 draws it)\n"
           "  Esc         back, and from the calendar quit (the marks are saved)\n"
           "  Alt+Enter   full screen on and off\n"
           "\n"
           "Everything else: man dayvane; the data on the command line: man dayvane-data\n";
}

std::string shippedPicture(const std::string& executable) {
    // DAYVANE_BUILD_DIR is fixed when the program is compiled.
    return shippedPictureOf(executable, DAYVANE_BUILD_DIR);
}
