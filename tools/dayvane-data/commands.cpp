// export, import and marks rebuild. Every command works inside the data
// folder (the organiser's files are named relative to it) with a FolderHost;
// the writing ones hold the folder's lock.

#include "commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "data/folderlock.h"
#include "exchange/cardexchange.h"
#include "exchange/folder.h"
#include "exchange/noteexchange.h"
#include "ical/icalendar.h"
#include "jsonout.h"
#include "status.h"

const char* const UsageText =
    "usage: dayvane-data [--dir DIR] [--date YYYY-MM-DD] COMMAND [ARGS]\n"
    "  agenda [--days N] [--notify] [--on-this-day] [--contacts VDIR] [--json]\n"
    "  export ics|vcf|csv [--vcard 3.0|4.0] [-o FILE]\n"
    "  import ics|vcf|csv FILE|- [--dry-run] [--json]\n"
    "  marks rebuild\n"
    "  sync [--calendar VDIR] [--contacts VDIR] [--json]\n"
    "  search TEXT [--notes] [--cards] [--json]\n"
    "  remind [--time HH:MM] [--before MIN] [--contacts VDIR] [--watch]\n"
    "  backup [--keep N] | backups | restore ARCHIVE\n"
    "See dayvane-data(1).\n";

int usageError(const std::string& message) {
    std::fprintf(stderr, "dayvane-data: %s\n%s", message.c_str(), UsageText);
    return ExitUsage;
}

namespace {

void complain(const std::string& message) {
    std::fprintf(stderr, "dayvane-data: %s\n", message.c_str());
}

// The status for a run-time error of the organiser's file code: a file it could
// not read whole is damaged (65), one it could not open is unreadable (66), and
// any failure while saving is an output that cannot be written (73).
int statusForHalt(const Options& options, int code) {
    const FolderActivity& a = folderActivity();
    const std::string path = options.dir + "/" + a.file;
    if (a.writing) {
        complain("cannot write " + path);
        return ExitCantWrite;
    }
    if (code == 100) {
        complain(path + " is damaged (shorter than its records); nothing was written");
        return ExitInvalid;
    }
    complain("cannot read " + path + "; nothing was written");
    return ExitNoInput;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int inFolder(const Options& options, bool writing, const std::function<int()>& work) {
    if (!isFolder(options.dir)) {
        std::error_code error;
        if (writing && !options.dirGiven) {
            std::filesystem::create_directories(options.dir, error);
            if (!error) ::chmod(options.dir.c_str(), 0700);
        }
        if (!isFolder(options.dir)) {
            complain("no data folder " + options.dir);
            return ExitNoInput;
        }
    }
    FolderLock lock;
    if (writing) {
        const LockResult held = lock.acquire(options.dir);
        if (held == LockResult::Busy) {
            std::fprintf(stderr, "%s\n", alreadyRunningMessage(options.dir).c_str());
            return ExitFolderLocked;
        }
        if (held == LockResult::Failed) {
            complain("cannot open the data folder " + options.dir);
            return ExitNoInput;
        }
    }
    if (::chdir(options.dir.c_str()) != 0) {
        complain("cannot enter the data folder " + options.dir);
        return ExitNoInput;
    }
    FolderHost host(options.today);
    setHost(&host);
    setFolderToday(options.today);
    int status;
    try {
        status = work();
    } catch (const FolderHalt& halt) {
        status = statusForHalt(options, halt.status);
    }
    setHost(nullptr);
    (void)::chdir(options.callerDir.c_str());
    return status;
}

namespace {

std::string dayText(CivilDay d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

}  // namespace

std::string callerPath(const Options& options, const std::string& path) {
    return std::filesystem::path(path).is_absolute() ? path : options.callerDir + "/" + path;
}

namespace {

// Writes the text to the file atomically (a temporary file beside it, then a
// rename), or to standard output when no file is given.
int writeOutput(const Options& options, const std::optional<std::string>& file,
                const std::string& text) {
    if (!file) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (std::fflush(stdout) != 0) {
            complain("cannot write the standard output");
            return ExitCantWrite;
        }
        return ExitDone;
    }
    const std::string path = callerPath(options, *file);
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        const int err = errno;
        if (fd >= 0) ::unlink(temporary.c_str());
        complain("cannot write " + path + ": " + std::strerror(err));
        return ExitCantWrite;
    }
    return ExitDone;
}

// Reads a whole input file, or standard input for "-".
std::optional<std::string> readInput(const Options& options, const std::string& file) {
    if (file == "-") {
        std::ostringstream in;
        in << std::cin.rdbuf();
        return in.str();
    }
    const std::string path = callerPath(options, file);
    if (isFolder(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --- export ---

struct ExportRequest {
    std::string format;  // ics, vcf, csv
    VCardVersion version = VCardVersion::V3;
    std::optional<std::string> file;  // -o
};

std::string exportText(const ExportRequest& request) {
    if (request.format == "ics") {
        loadMarks();
        std::vector<CalendarEvent> events;
        for (const NotedDay& noted : notedDays(windowFirst(), windowLast()))
            events.push_back(eventForNote(noted));
        return ical::write(events);
    }
    loadCardList();
    const CardList& cards = folderCards();
    return request.format == "vcf" ? vcardsOf(cards, request.version) : csvOf(cards);
}

// --- import ---

// Reads the file's entries; prints the fault and gives false when it is not valid.
bool readEvents(const std::string& file, const std::string& text,
                std::vector<CalendarEvent>& events, SkipCounts& skipped) {
    const ical::ReadResult read = ical::read(text, windowFirst(), windowLast());
    if (!read.ok()) {
        complain(file + ":" + std::to_string(read.errorLine) +
                 ": not valid iCalendar: " + read.error);
        return false;
    }
    for (const ReadNotice& notice : read.notices)
        complain(file + (notice.line > 0 ? ":" + std::to_string(notice.line) : "") + ": " +
                 notice.text);
    events = read.events;
    skipped = read.skipped;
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
    contacts = read.contacts;
    skipped = read.skipped;
    return true;
}

void addSkipped(ImportReport& report, const SkipCounts& skipped) {
    for (const auto& [reason, count] : skipped) report.skipped[reason] += count;
}

// --- marks rebuild ---

int rebuildMarks() {
    loadMarks();
    std::map<CivilDay, bool> wasMarked;  // the marks before, for the shared-name pairs
    for (CivilDay d = windowFirst(); d <= windowLast(); d = nextDay(d))
        wasMarked[d] = markOf(d) == 1;
    int marked = 0, cleared = 0;
    for (CivilDay d = windowFirst(); d <= windowLast(); d = nextDay(d)) {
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
                            dayText(d).c_str(), dayText(*partner).c_str(), noteFileOf(d).c_str());
        }
        if (want == 1 && markOf(d) != 1) ++marked;
        if (want == 0 && markOf(d) != 0) ++cleared;
        markOf(d) = want;
    }
    saveMarks();
    std::printf("marked %d, cleared %d\n", marked, cleared);
    return ExitDone;
}

}  // namespace

int runExport(const Options& options) {
    ExportRequest request;
    if (options.args.size() < 2) return usageError("export: which format: ics, vcf or csv?");
    request.format = options.args[1];
    if (request.format != "ics" && request.format != "vcf" && request.format != "csv")
        return usageError("export: unknown format " + request.format);
    for (size_t i = 2; i < options.args.size(); ++i) {
        const std::string& a = options.args[i];
        if (a == "--vcard" && i + 1 < options.args.size() && request.format == "vcf") {
            const std::string& v = options.args[++i];
            if (v != "3.0" && v != "4.0") return usageError("--vcard wants 3.0 or 4.0");
            request.version = v == "4.0" ? VCardVersion::V4 : VCardVersion::V3;
        } else if (a == "-o" && i + 1 < options.args.size()) {
            request.file = options.args[++i];
        } else {
            return usageError("export: unexpected " + a);
        }
    }
    std::string text;
    const int status = inFolder(options, false, [&] {
        text = exportText(request);
        return ExitDone;
    });
    return status != ExitDone ? status : writeOutput(options, request.file, text);
}

int runImport(const Options& options) {
    if (options.args.size() < 3) return usageError("import: a format (ics, vcf, csv) and a file");
    const std::string format = options.args[1];
    if (format != "ics" && format != "vcf" && format != "csv")
        return usageError("import: unknown format " + format);
    const std::string file = options.args[2];
    bool dryRun = false, json = false;
    for (size_t i = 3; i < options.args.size(); ++i) {
        if (options.args[i] != "--dry-run" && options.args[i] != "--json")
            return usageError("import: unexpected " + options.args[i]);
        (options.args[i] == "--json" ? json : dryRun) = true;
    }
    const std::optional<std::string> text = readInput(options, file);
    if (!text) {
        complain("cannot read " + file);
        return ExitNoInput;
    }
    const std::string shownName = file == "-" ? "standard input" : file;
    return inFolder(options, !dryRun, [&] {
        ImportReport report;
        SkipCounts skipped;
        if (format == "ics") {
            std::vector<CalendarEvent> events;
            if (!readEvents(shownName, *text, events, skipped)) return ExitInvalid;
            report = importEvents(events, dryRun);
        } else {
            std::vector<Contact> contacts;
            if (!readContacts(format, shownName, *text, contacts, skipped)) return ExitInvalid;
            report = importContacts(contacts, dryRun);
        }
        addSkipped(report, skipped);
        if (json) return printJson(importReportJson(report, dryRun));
        std::printf("%s\n", report.line().c_str());
        return ExitDone;
    });
}

int runMarks(const Options& options) {
    if (options.args.size() != 2 || options.args[1] != "rebuild")
        return usageError("marks: the command is \"marks rebuild\"");
    return inFolder(options, true, rebuildMarks);
}
