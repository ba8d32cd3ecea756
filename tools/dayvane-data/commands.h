#pragma once
// The commands of dayvane-data. Each gets the parsed options and its own
// arguments, and returns the command's exit status (see status.h).

#include <functional>
#include <string>
#include <vector>

#include "exchange/calendarevent.h"
#include "exchange/folder.h"

struct Options {
    std::string dir;                // the data folder, absolute
    bool dirGiven = false;          // --dir named it (otherwise it is the default folder)
    CivilDay today;                 // --date, or the system date
    std::string callerDir;          // the working directory the tool was started in
    std::string program;            // the tool's own executable (its shipped picture is beside it)
    std::vector<std::string> args;  // the command and its arguments
};

int runAgenda(const Options& options);
int runExport(const Options& options);
int runImport(const Options& options);
int runMarks(const Options& options);
// Two-way sync with vdir folders.
int runSync(const Options& options);
// search, remind, backup, backups and restore: each in its own file.
int runSearch(const Options& options);
int runRemind(const Options& options);

// Runs the work in the data folder (the current directory meanwhile) with a
// FolderHost, handing it the folder open at the options' day. A writing command takes the folder's
// lock first (75 when a running copy holds it) and makes the folder (mode 0700, with the shipped
// picture, as the organiser does) when it is not there yet. When the work leaves
// the folder with an error (a file it could not read or write), that error is
// said (folderErrorStatus) and its status is the command's, whatever the work
// returned: work that meets one returns StoppedOnFolderError, and prints nothing more.
int inFolder(const Options& options, bool writing, const std::function<int(OpenFolder&)>& work);
inline constexpr int StoppedOnFolderError = -1;
// Says the error of a file of the data folder on standard error, and gives the
// command's status for it: 65 a damaged file (with the way out for box.dat), 66
// one that cannot be read, 73 one that cannot be written.
int folderErrorStatus(const Options& options, const FolderError& error);
// The iCalendar codec, loaded for the first command that reads or writes a
// calendar; null, said on standard error, when it cannot be (the command then
// ends with ExitUnavailable).
struct CalendarCodec;
const CalendarCodec* calendarCodecOrSay();
// A path given on the command line, taken from where the tool was started.
std::string callerPath(const Options& options, const std::string& path);

// The usage, for --help (standard output) and usage errors (standard error).
extern const char* const UsageText;
// A usage error: the message and "Try 'dayvane-data --help'." on standard
// error, as GNU tools say it; status 64.
int usageError(const std::string& message);
