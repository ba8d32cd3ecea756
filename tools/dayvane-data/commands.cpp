// export, import and marks rebuild. Every command works inside the data
// folder (the organiser's files are named relative to it) with a FolderHost;
// the writing ones hold the folder's lock.

#include "commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "backup.h"
#include "calendarcodec.h"
#include "data/datafolder.h"
#include "data/daymarks.h"
#include "exchange/cardexchange.h"
#include "exchange/folder.h"
#include "exchange/noteappointments.h"
#include "exchange/noteexchange.h"
#include "flags.h"
#include "jsonout.h"
#include "platform/atomicfile.h"
#include "status.h"
#include "sync/vdir.h"

const char* const UsageText =
    "usage: dayvane-data [--dir DIR] [--date YYYY-MM-DD] COMMAND [ARGS]\n"
    "  (--dir and --date may also follow the command)\n"
    "  agenda [--days N] [--notify] [--on-this-day] [--contacts VDIR] [--json]\n"
    "  export ics|vcf|csv [--vcard 3.0|4.0] [-o FILE]\n"
    "  import ics|vcf|csv FILE|- [--dry-run] [--json]\n"
    "  marks rebuild\n"
    "  sync [--calendar VDIR]... [--contacts VDIR]... [--json]\n"
    "  search TEXT [--notes] [--cards] [--json]\n"
    "  remind [--time HH:MM] [--before MIN] [--contacts VDIR] [--watch]\n"
    "  backup [--keep N] | backups | restore [--force] ARCHIVE\n"
    "  print month [YYYY-MM] | year [YYYY]  [-o FILE.pdf] [--printer NAME] [--paper NAME]\n"
    "See dayvane-data(1).\n";

namespace {

// Every line on standard error starts with the program's name, so that a line
// in a log or a mail from cron tells where it came from.
void complain(const std::string& message) {
    std::string text;
    size_t start = 0;
    while (start <= message.size()) {
        size_t end = message.find('\n', start);
        if (end == std::string::npos) end = message.size();
        if (end == message.size() && start == end && start > 0) break;
        text += "dayvane-data: " + message.substr(start, end - start) + "\n";
        start = end + 1;
    }
    std::fputs(text.c_str(), stderr);
}

}  // namespace

int usageError(const std::string& message) {
    complain(message);
    std::fputs("Try 'dayvane-data --help'.\n", stderr);
    return ExitUsage;
}

namespace {

// The system's reason for a run-time error: refused access and a missing file
// or folder are what their numbers say, whatever errno was left.
int reasonFor(const FolderError& error) {
    if (error.status == 5) return EACCES;
    if (error.status == 2 || error.status == 3) return ENOENT;
    return error.reason != 0 ? error.reason : EIO;
}

}  // namespace

// A file it could not read whole is damaged (65), one it could not open is
// unreadable (66), and any failure while saving is an output that cannot be
// written (73).
int folderErrorStatus(const Options& options, const FolderError& error) {
    const std::string path = options.dir + "/" + error.file;
    const std::string why = std::strerror(reasonFor(error));
    switch (failureOf(error)) {
        case FolderFailure::Unwritable:
            complain("cannot write " + path + ": " + why);
            return ExitCantWrite;
        case FolderFailure::Damaged:
            complain(path + " is damaged (shorter than its records); nothing was written");
            if (error.file == DayMarksFileName)
                complain(
                    "\"dayvane-data marks rebuild\" keeps it as box.dat.damaged and makes the "
                    "marks anew from the note files");
            return ExitInvalid;
        case FolderFailure::Unreadable:
            break;
    }
    complain("cannot read " + path + ": " + why + "; nothing was written");
    return ExitNoInput;
}

namespace {

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The temporary files that runs of any command stopped by force (a kill, a
// power cut) left in the sync's folders: only while the data folder's lock is
// held, as then no run is writing there. A command that only reads does not
// take the lock for it: a writer starting meanwhile would find the folder busy.
void removeLeftoversOfStoppedRuns(bool locked) {
    if (locked) removeSyncLeftovers(".");
}

}  // namespace

int inFolder(const Options& options, bool writing, const std::function<int(OpenFolder&)>& work) {
    // A command that writes makes the folder when it is not there yet, the
    // default one or the one --dir names, with the shipped picture as the
    // organiser would put it there.
    std::error_code error;
    const bool made = writing && !std::filesystem::exists(options.dir, error);
    DataFolder folder;
    switch (folder.open({options.dir, writing ? FolderUse::Write : FolderUse::Read, writing,
                         made ? shippedPictureOf(options.program, DAYVANE_BUILD_DIR) : ""})) {
        case FolderStatus::Open:
            removeLeftoversOfStoppedRuns(writing);
            break;
        case FolderStatus::Busy:
            complain(folder.error());
            return ExitFolderLocked;
        default:
            complain(folder.error());
            return ExitNoInput;
    }
    FolderHost host(options.today);
    setHost(&host);
    const auto open = std::make_unique<OpenFolder>(options.today);  // 25 kB: not on the stack
    int status = work(*open);
    if (open->error()) status = folderErrorStatus(options, open->error());
    setHost(nullptr);
    (void)::chdir(options.callerDir.c_str());
    return status;
}

std::string callerPath(const Options& options, const std::string& path) {
    return std::filesystem::path(path).is_absolute() ? path : options.callerDir + "/" + path;
}

namespace {

// Writes the text to the file atomically (atomicfile.h), or to standard output
// when no file is given.
int writeOutput(const Options& options, const std::optional<std::string>& file,
                const std::string& text) {
    if (!file) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (std::fflush(stdout) != 0) {
            complain(std::string("cannot write the standard output: ") + std::strerror(errno));
            return ExitCantWrite;
        }
        return ExitDone;
    }
    const std::string path = callerPath(options, *file);
    if (const WriteResult r = replaceAtomically(path, text); !r.ok()) {
        complain("cannot write " + path + ": " + std::strerror(r.error));
        return ExitCantWrite;
    }
    return ExitDone;
}

// More than any calendar or address book holds: an input past it is refused
// before it is read into memory.
constexpr size_t MaxInputBytes = size_t{256} << 20;

struct Input {
    std::string text;
    int error = 0;         // the system's reason it could not be read, 0 when it was
    bool tooLong = false;  // longer than MaxInputBytes
};

// Reads a whole input file, or standard input for "-".
Input readInput(const Options& options, const std::string& file) {
    Input input;
    int fd = 0;
    if (file != "-") {
        const std::string path = callerPath(options, file);
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            input.error = errno;
            return input;
        }
        if (isFolder(path)) {
            ::close(fd);
            input.error = EISDIR;
            return input;
        }
    }
    // The text in one block of its size, not grown by doubling past it.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        input.text.reserve(std::min(static_cast<size_t>(st.st_size), MaxInputBytes) + 1);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) input.error = errno;
        if (n <= 0) break;
        if (input.text.size() + static_cast<size_t>(n) > MaxInputBytes) {
            input.tooLong = true;
            break;
        }
        input.text.append(buffer, static_cast<size_t>(n));
    }
    if (fd != 0) ::close(fd);
    return input;
}

// --- export ---

struct ExportRequest {
    std::string format;  // ics, vcf, csv
    VCardVersion version = VCardVersion::V3;
    std::optional<std::string> file;  // -o
};

// The folder's text in the format; empty when a file of it cannot be read
// (the folder's error).
std::string exportText(OpenFolder& folder, const ExportRequest& request,
                       const CalendarCodec* codec) {
    if (request.format == "ics") {
        if (folder.loadMarks()) return {};
        std::vector<CalendarEvent> events;
        for (const NotedDay& noted : notedDays(folder, folder.windowFirst(), folder.windowLast())) {
            std::vector<CalendarEvent> own =
                ownEvents(noted.day, shownLines(noted.note), noted.note.lastWrite);
            events.insert(events.end(), own.begin(), own.end());
        }
        return folder.error() ? std::string() : codec->write(events);
    }
    if (folder.loadCardList()) return {};
    const CardList& cards = folder.cards();
    return request.format == "vcf" ? vcardsOf(cards, request.version) : csvOf(cards);
}

// --- import ---

// Reads the file's entries; prints the fault and gives false when it is not valid.
bool readEvents(const CalendarCodec& codec, const OpenFolder& folder, const std::string& file,
                const std::string& text, std::vector<CalendarEvent>& events, SkipCounts& skipped,
                std::vector<InvalidEvent>& notValid) {
    ical::ReadResult read = codec.readEntries(text, folder.windowFirst(), folder.windowLast());
    if (!read.ok()) {
        complain(file + ":" + std::to_string(read.errorLine) +
                 ": not valid iCalendar: " + read.error);
        return false;
    }
    for (const ReadNotice& notice : read.notices)
        complain(file + (notice.line > 0 ? ":" + std::to_string(notice.line) : "") + ": " +
                 notice.text);
    events = std::move(read.events);
    skipped = std::move(read.skipped);
    notValid = std::move(read.notValid);
    return true;
}

bool readContacts(const std::string& format, const std::string& file, const std::string& text,
                  std::vector<Contact>& contacts, SkipCounts& skipped) {
    const ContactsResult read = format == "vcf" ? contactsFromVCard(text) : contactsFromCsv(text);
    if (!read.ok()) {
        complain(file + ":" + std::to_string(read.errorLine) + ": not valid " +
                 (format == "vcf" ? "vCard" : "CSV") + ": " + read.error);
        return false;
    }
    // Each entry left out for its size is named, so that it can be looked at.
    for (const SkippedEntry& entry : read.overLimit)
        complain(file + ":" + std::to_string(entry.line) + ": skipped: " + entry.why);
    contacts = read.contacts;
    skipped = read.skipped;
    return true;
}

void addSkipped(ImportReport& report, const SkipCounts& skipped) {
    for (const auto& [reason, count] : skipped) report.skipped[reason] += count;
}

// --- marks rebuild ---

// Loads the marks, or none from a box.dat that is damaged (shorter than its
// table), which is first kept aside. False on any other error (the folder's).
bool loadMarksKeepingDamaged(OpenFolder& folder) {
    const FolderError error = folder.loadMarks();
    if (!error) return true;
    if (failureOf(error) != FolderFailure::Damaged) return false;
    folder.clearError();
    folder.clearMarks();
    const std::optional<std::string> kept = keepDamagedFile(folder, DayMarksFileName);
    if (!kept) return false;
    std::printf("%s was damaged: kept as %s\n", DayMarksFileName, kept->c_str());
    return true;
}

int rebuildMarks(OpenFolder& folder) {
    if (!loadMarksKeepingDamaged(folder)) return StoppedOnFolderError;
    std::map<CivilDay, bool> wasMarked;  // the marks before, for the shared-name pairs
    for (CivilDay d = folder.windowFirst(); d <= folder.windowLast(); d = nextDay(d))
        wasMarked[d] = folder.markOf(d) == 1;
    int marked = 0, cleared = 0;
    for (CivilDay d = folder.windowFirst(); d <= folder.windowLast(); d = nextDay(d)) {
        const bool there = noteFileExists(d);
        const std::optional<CivilDay> partner = sharedNamePartner(d);
        uint16_t want = there ? 1 : 0;
        if (there && partner) {
            // Whose file it is cannot be told from the file; the marks say it,
            // and when neither does, both days get it.
            if (wasMarked[d] || wasMarked[*partner])
                want = wasMarked[d] ? 1 : 0;
            else if (d < *partner)
                std::printf("both %s and %s marked: they share the note file %s\n",
                            isoDate(d).c_str(), isoDate(*partner).c_str(), noteFileOf(d).c_str());
        }
        if (want == 1 && folder.markOf(d) != 1) ++marked;
        if (want == 0 && folder.markOf(d) != 0) ++cleared;
        folder.markOf(d) = want;
    }
    if (folder.saveMarks()) return StoppedOnFolderError;
    std::printf("marked %d, cleared %d\n", marked, cleared);
    return ExitDone;
}

}  // namespace

const CalendarCodec* calendarCodecOrSay() {
    std::string why;
    const CalendarCodec* codec = calendarCodec(why);
    if (codec == nullptr) complain(why);
    return codec;
}

int runExport(const Options& options) {
    ExportRequest request;
    ParsedFlags flags;
    std::string error;
    if (!parseFlags(options.args, {{"vcard", true}, {"output", true, 'o'}}, flags, error))
        return usageError(error);
    const std::vector<std::string>& operands = flags.positional;
    if (operands.empty()) return usageError("export: which format: ics, vcf or csv?");
    request.format = operands[0];
    if (request.format != "ics" && request.format != "vcf" && request.format != "csv")
        return usageError("export: unknown format " + request.format);
    if (operands.size() > 1) return usageError("export: unexpected " + operands[1]);
    if (const std::optional<std::string> v = flags.value("vcard")) {
        if (request.format != "vcf") return usageError("export: unexpected --vcard");
        if (*v != "3.0" && *v != "4.0") return usageError("--vcard wants 3.0 or 4.0");
        request.version = *v == "4.0" ? VCardVersion::V4 : VCardVersion::V3;
    }
    request.file = flags.value("output");
    const CalendarCodec* codec = nullptr;
    if (request.format == "ics" && (codec = calendarCodecOrSay()) == nullptr)
        return ExitUnavailable;
    std::string text;
    const int status = inFolder(options, false, [&](OpenFolder& folder) {
        text = exportText(folder, request, codec);
        return ExitDone;
    });
    return status != ExitDone ? status : writeOutput(options, request.file, text);
}

int runImport(const Options& options) {
    ParsedFlags flags;
    std::string error;
    if (!parseFlags(options.args, {{"dry-run", false}, {"json", false}}, flags, error))
        return usageError(error);
    const std::vector<std::string>& operands = flags.positional;
    if (operands.size() < 2) return usageError("import: a format (ics, vcf, csv) and a file");
    const std::string format = operands[0];
    if (format != "ics" && format != "vcf" && format != "csv")
        return usageError("import: unknown format " + format);
    if (operands.size() > 2) return usageError("import: unexpected " + operands[2]);
    const std::string file = operands[1];
    const bool dryRun = flags.has("dry-run"), json = flags.has("json");
    const std::string shownName = file == "-" ? "standard input" : file;
    const Input input = readInput(options, file);
    if (input.error != 0) {
        complain("cannot read " + shownName + ": " + std::strerror(input.error));
        return ExitNoInput;
    }
    if (input.tooLong) {
        complain(shownName + ": longer than " + std::to_string(MaxInputBytes >> 20) +
                 " MiB; nothing was written");
        return ExitInvalid;
    }
    const std::string* text = &input.text;
    const CalendarCodec* codec = nullptr;
    if (format == "ics" && (codec = calendarCodecOrSay()) == nullptr) return ExitUnavailable;
    return inFolder(options, !dryRun, [&](OpenFolder& folder) {
        if (!dryRun)
            if (const int status = backupBeforeWriting(options); status != ExitDone) return status;
        ImportReport report;
        SkipCounts skipped;
        if (format == "ics") {
            std::vector<CalendarEvent> events;
            std::vector<InvalidEvent> notValid;
            if (!readEvents(*codec, folder, shownName, *text, events, skipped, notValid))
                return ExitInvalid;
            report = importEvents(folder, events, dryRun);
            report.notValid = std::move(notValid);
        } else {
            std::vector<Contact> contacts;
            if (!readContacts(format, shownName, *text, contacts, skipped)) return ExitInvalid;
            report = importContacts(folder, contacts, dryRun);
        }
        if (folder.error()) return StoppedOnFolderError;
        addSkipped(report, skipped);
        if (json) return printJson(importReportJson(report, dryRun));
        for (const std::string& line : report.cutLines()) std::printf("%s\n", line.c_str());
        std::printf("%s\n", report.line().c_str());
        return ExitDone;
    });
}

int runMarks(const Options& options) {
    ParsedFlags flags;
    std::string error;
    if (!parseFlags(options.args, {}, flags, error)) return usageError(error);
    if (flags.positional.size() != 1 || flags.positional[0] != "rebuild")
        return usageError("marks: the command is \"marks rebuild\"");
    return inFolder(options, true, [&](OpenFolder& folder) {
        const int status = backupBeforeWriting(options);
        return status != ExitDone ? status : rebuildMarks(folder);
    });
}
