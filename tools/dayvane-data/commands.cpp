// agenda, export, import and marks rebuild. Every command works inside the data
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

#include "data/datafolder.h"
#include "exchange/cardexchange.h"
#include "exchange/folder.h"
#include "exchange/noteexchange.h"
#include "ical/icalendar.h"
#include "notifier.h"
#include "platform/atomicfile.h"
#include "status.h"

const char* const UsageText =
    "usage: dayvane-data [--dir DIR] [--date YYYY-MM-DD] COMMAND [ARGS]\n"
    "  agenda [--days N] [--notify]\n"
    "  export ics|vcf|csv [--vcard 3.0|4.0] [-o FILE]\n"
    "  import ics|vcf|csv FILE|- [--dry-run]\n"
    "  marks rebuild\n"
    "  sync [--calendar VDIR] [--contacts VDIR]\n";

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
    // The default folder is made for a command that writes there; one named
    // with --dir must be there.
    DataFolder folder;
    switch (folder.open({options.dir, writing ? FolderUse::Write : FolderUse::Read,
                         writing && !options.dirGiven, ""})) {
        case FolderStatus::Open:
            break;
        case FolderStatus::Busy:
            std::fprintf(stderr, "%s\n", folder.error().c_str());
            return ExitFolderLocked;
        default:
            complain(folder.error());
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

const char* weekdayName(CivilDay d) {
    static const char* const names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    return names[weekdayOf(d)];
}

}  // namespace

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
            complain("cannot write the standard output");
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

bool parseCount(const std::string& text, int& n) {
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = std::stoi(text);
    return true;
}

// --- agenda ---

void printDay(const NotedDay& noted, bool first) {
    if (!first) std::printf("\n");
    std::printf("%s %s\n", dayText(noted.day).c_str(), weekdayName(noted.day));
    for (const std::string& line : shownLines(noted.note)) std::printf("  %s\n", line.c_str());
}

int notify(const std::vector<NotedDay>& days) {
    for (const NotedDay& noted : days) {
        std::string body;
        for (const std::string& line : shownLines(noted.note)) {
            if (!body.empty()) body += '\n';
            body += line;
        }
        std::string why;
        if (!sendNotification("Dayvane " + dayText(noted.day), body, why)) {
            complain("no notification service: " + why);
            return ExitNoService;
        }
    }
    return ExitDone;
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

int runAgenda(const Options& options) {
    int days = 1;
    bool wantNotify = false;
    for (size_t i = 1; i < options.args.size(); ++i) {
        const std::string& a = options.args[i];
        if (a == "--notify") {
            wantNotify = true;
        } else if (a == "--days" && i + 1 < options.args.size()) {
            if (!parseCount(options.args[++i], days) || days < 1 || days > 366)
                return usageError("--days wants a number from 1 to 366");
        } else {
            return usageError("agenda: unexpected " + a);
        }
    }
    return inFolder(options, false, [&] {
        loadMarks();
        CivilDay last = options.today;
        for (int n = 1; n < days; ++n) last = nextDay(last);
        const std::vector<NotedDay> noted = notedDays(options.today, last);
        for (size_t i = 0; i < noted.size(); ++i) printDay(noted[i], i == 0);
        std::fflush(stdout);
        return wantNotify ? notify(noted) : ExitDone;
    });
}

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
    bool dryRun = false;
    for (size_t i = 3; i < options.args.size(); ++i) {
        if (options.args[i] != "--dry-run")
            return usageError("import: unexpected " + options.args[i]);
        dryRun = true;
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
        std::printf("%s\n", report.line().c_str());
        return ExitDone;
    });
}

int runMarks(const Options& options) {
    if (options.args.size() != 2 || options.args[1] != "rebuild")
        return usageError("marks: the command is \"marks rebuild\"");
    return inFolder(options, true, rebuildMarks);
}
