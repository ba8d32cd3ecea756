// dayvane-data: the organiser's data on the command line. Reads the global
// options (before or after the command), then hands over to the command.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backup.h"
#include "commands.h"
#include "data/civilday.h"
#include "data/datafolder.h"
#include "platform/commandline.h"
#include "platform/filefaults.h"
#include "print.h"
#include "status.h"

#ifndef DAYVANE_VERSION
// A fallback for builds that do not define the version themselves.
#define DAYVANE_VERSION "0.1.0"
#endif

namespace {

// YYYY-MM-DD of a real day; false for anything else.
bool parseTodayDate(std::string_view text, CivilDay& day) {
    const std::optional<CivilDay> given = parseDate(text);
    // The window reaches a year either side; note file names have four-digit years.
    if (!given || given->year < 1001 || given->year > 9998) return false;
    day = *given;
    return true;
}

// The day in local time. tm_year counts from 1900 and tm_mon from 0, so 126 and 11 become December
// 2026.
CivilDay systemToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string ownExecutable(const char* argv0) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(argv0) : self.string();
}

// The error_code form does not throw when the working directory has been removed; "/" then stands
// in, so callerDir is always absolute.
std::string currentDirectory() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string("/") : here.string();
}

// The global options as the command line gives them, before the command or
// after it.
struct GlobalOptions {
    bool help = false;
    bool version = false;
    std::vector<std::pair<std::string, std::string>> given;  // "dir" or "date", and its value
    std::string error;                                       // a usage error; empty when none
    std::vector<std::string> command;                        // the command and its own arguments
};

// The options before the command are read as every program reads its own; those
// after it are taken out of the command's arguments (up to a "--", after which
// every argument is the command's), so that "agenda --date D" is "--date D agenda".
GlobalOptions readGlobalOptions(const std::vector<std::string>& args) {
    enum { Help, Version, Dir, Date };
    static constexpr OptionRule Rules[] = {
        {"help", false, 'h'}, {"version", false}, {"dir", true}, {"date", true}};
    GlobalOptions global;
    const ParsedCommandLine line = parseCommandLine(args, Rules);
    for (const GivenOption& given : line.options) {
        if (given.rule == Help) global.help = true;
        if (given.rule == Version) global.version = true;
        if (given.rule == Dir || given.rule == Date)
            global.given.emplace_back(Rules[given.rule].name, given.value);
    }
    if (line.fault == ParsedCommandLine::Fault::Unknown)
        global.error = "unknown option " + line.faultArgument;
    if (line.fault == ParsedCommandLine::Fault::NeedsValue)
        global.error = line.faultArgument + " needs a value";
    if (line.fault != ParsedCommandLine::Fault::None || line.operands.empty()) return global;
    global.command.push_back(line.operands[0]);
    for (size_t i = 1; i < line.operands.size(); ++i) {
        const std::string& arg = line.operands[i];
        const std::string name = arg.substr(0, arg.find('='));
        if (arg == "--") {
            global.command.insert(global.command.end(), line.operands.begin() + long(i),
                                  line.operands.end());
            break;
        }
        if (arg == "--help" || arg == "-h") {
            global.help = true;
        } else if (name == "--dir" || name == "--date") {
            if (name.size() < arg.size()) {
                global.given.emplace_back(name.substr(2), arg.substr(name.size() + 1));
            } else if (i + 1 < line.operands.size()) {
                global.given.emplace_back(name.substr(2), line.operands[++i]);
            } else if (global.error.empty()) {
                global.error = name + " needs a value";
            }
        } else {
            global.command.push_back(arg);
        }
    }
    return global;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::string why; !installFileFaultsFromEnvironment(why)) return usageError(why);
    Options options;
    options.callerDir = currentDirectory();
    options.program = ownExecutable(argv[0]);
    options.today = systemToday();
    const GlobalOptions global = readGlobalOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (global.help) {
        std::fputs(UsageText, stdout);
        return ExitDone;
    }
    if (global.version) {
        std::printf("dayvane-data %s\n", DAYVANE_VERSION);
        return ExitDone;
    }
    if (!global.error.empty()) return usageError(global.error);
    for (const auto& [name, value] : global.given) {
        if (name == "dir") {
            if (value.empty()) return usageError("--dir needs a folder");
            options.dir = std::filesystem::absolute(value).lexically_normal().string();
            options.dirGiven = true;
        } else if (!parseTodayDate(value, options.today)) {
            return usageError("--date wants a day as YYYY-MM-DD, not " + value);
        }
    }
    if (global.command.empty()) return usageError("no command");
    options.args = global.command;
    if (!options.dirGiven) {
        options.dir = defaultDataFolder();
        if (options.dir.empty())
            return usageError("no data folder: set HOME or XDG_DATA_HOME, or give --dir");
    }

    removeStoppedRestores(options.dir);

    const std::string& command = options.args[0];
    if (command == "agenda") return runAgenda(options);
    if (command == "export") return runExport(options);
    if (command == "import") return runImport(options);
    if (command == "marks") return runMarks(options);
    if (command == "sync") return runSync(options);
    if (command == "search") return runSearch(options);
    if (command == "remind") return runRemind(options);
    if (command == "backup") return runBackup(options);
    if (command == "backups") return runBackups(options);
    if (command == "restore") return runRestore(options);
    if (command == "print") return runPrint(options);
    return usageError("unknown command " + command);
}
