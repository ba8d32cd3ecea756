// dayvane-data: the organiser's data on the command line. Reads the options
// that come before the command, then hands over to the command.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "backup.h"
#include "commands.h"
#include "data/datafolder.h"
#include "platform/commandline.h"
#include "platform/filefaults.h"
#include "print.h"
#include "status.h"

#ifndef DAYVANE_VERSION
#define DAYVANE_VERSION "0.1.0"
#endif

namespace {

// YYYY-MM-DD of a real day; false for anything else.
bool parseDate(std::string_view text, CivilDay& day) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    auto number = [&](size_t at, size_t n) { return std::stoi(std::string(text.substr(at, n))); };
    day = {number(0, 4), number(5, 2), number(8, 2)};
    // The window reaches a year either side; note file names have four-digit years.
    return day.year >= 1001 && day.year <= 9998 && day.month >= 1 && day.month <= 12 &&
           day.day >= 1 && day.day <= daysInMonth(day.year, day.month);
}

CivilDay systemToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string currentDirectory() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string("/") : here.string();
}

}  // namespace

int main(int argc, char** argv) {
    if (std::string why; !installFileFaultsFromEnvironment(why)) return usageError(why);
    Options options;
    options.callerDir = currentDirectory();
    options.today = systemToday();
    // The options before the command; the command reads its own.
    enum { Help, Version, Dir, Date };
    static constexpr OptionRule Rules[] = {
        {"help", false, 'h'}, {"version", false}, {"dir", true}, {"date", true}};
    const ParsedCommandLine line =
        parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), Rules);
    for (const GivenOption& given : line.options) {
        if (given.rule == Help) {
            std::fputs(UsageText, stdout);
            return ExitDone;
        }
        if (given.rule == Version) {
            std::printf("dayvane-data %s\n", DAYVANE_VERSION);
            return ExitDone;
        }
        if (given.rule == Dir) {
            if (given.value.empty()) return usageError("--dir needs a folder");
            options.dir = std::filesystem::absolute(given.value).lexically_normal().string();
            options.dirGiven = true;
        } else if (!parseDate(given.value, options.today)) {
            return usageError("--date wants a day as YYYY-MM-DD, not " + given.value);
        }
    }
    if (line.fault == ParsedCommandLine::Fault::Unknown)
        return usageError("unknown option " + line.faultArgument);
    if (line.fault == ParsedCommandLine::Fault::NeedsValue)
        return usageError(line.faultArgument + " needs a value");
    if (line.operands.empty()) return usageError("no command");
    options.args = line.operands;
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
