// dayvane-data print month [YYYY-MM] | year [YYYY]: the page laid out from the
// folder's notes and the contacts' birthdays (exchange/calendarpage.h), drawn
// as a PDF, written to a file or sent to the print system.

#include "print.h"

#include <paper.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "exchange/calendarcontent.h"
#include "exchange/folder.h"
#include "flags.h"
#include "hosts/print/cupsprinter.h"
#include "pagepdf.h"
#include "platform/atomicfile.h"
#include "sharedlibrary.h"
#include "status.h"

namespace {

// The years whose months the page can name and the organiser's calendar shows.
constexpr int FirstYear = 1900, LastYear = 2099;

struct PrintRequest {
    bool year = false;  // the year page, else the month
    int yearNumber = 0;
    int month = 0;
    std::optional<std::string> output;  // -o FILE
    std::string printer;                // --printer; empty: the default destination
    std::optional<std::string> paper;   // --paper
    std::string contacts;               // the vdir of the birthdays
};

bool digits(const std::string& text, size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i)
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    return true;
}

bool parseWhen(const std::string& text, PrintRequest& request, std::string& error) {
    if (request.year) {
        if (text.size() != 4 || !digits(text, 0, 4)) {
            error = "print year: a year as YYYY, not " + text;
            return false;
        }
        request.yearNumber = std::atoi(text.c_str());
    } else {
        if (text.size() != 7 || !digits(text, 0, 4) || text[4] != '-' || !digits(text, 5, 2)) {
            error = "print month: a month as YYYY-MM, not " + text;
            return false;
        }
        request.yearNumber = std::atoi(text.substr(0, 4).c_str());
        request.month = std::atoi(text.substr(5, 2).c_str());
        if (request.month < 1 || request.month > 12) {
            error = "print month: no month " + text.substr(5, 2) + " in " + text;
            return false;
        }
    }
    return true;
}

bool parsePrint(const Options& options, PrintRequest& request, std::string& error) {
    // "-o FILE" as export has it, read as --output.
    std::vector<std::string> args = options.args;
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i] == "-o") args[i] = "--output";
    ParsedFlags flags;
    if (!parseFlags(args,
                    {{"output", true}, {"printer", true}, {"paper", true}, {"contacts", true}},
                    flags, error))
        return false;
    const std::vector<std::string>& p = flags.positional;
    if (p.empty() || (p[0] != "month" && p[0] != "year")) {
        error = p.empty() ? "print: month or year?" : "print: month or year, not " + p[0];
        return false;
    }
    if (p.size() > 2) {
        error = "print: unexpected " + p[2];
        return false;
    }
    request.year = p[0] == "year";
    request.yearNumber = options.today.year;
    request.month = options.today.month;
    if (p.size() == 2 && !parseWhen(p[1], request, error)) return false;
    if (request.yearNumber < FirstYear || request.yearNumber > LastYear) {
        error = "print: the year must be from " + std::to_string(FirstYear) + " to " +
                std::to_string(LastYear) + ", not " + std::to_string(request.yearNumber);
        return false;
    }
    for (const char* name : {"output", "printer", "paper", "contacts"})
        if (flags.has(name) && flags.value(name)->empty()) {
            error = std::string("--") + name + " needs a value";
            return false;
        }
    if (flags.has("output") && flags.has("printer")) {
        error = "print: -o and --printer cannot both be given";
        return false;
    }
    if (flags.has("output")) request.output = callerPath(options, *flags.value("output"));
    if (flags.has("printer")) request.printer = *flags.value("printer");
    if (flags.has("paper")) request.paper = *flags.value("paper");
    request.contacts = flags.has("contacts") ? callerPath(options, *flags.value("contacts"))
                                             : options.dir + "/contacts";
    return true;
}

// The paper library is loaded when a page is first printed: the other
// commands do without it.
struct PaperLibrary {
    decltype(&::paperinit) init = nullptr;
    decltype(&::paperdone) done = nullptr;
    decltype(&::systempapername) systemName = nullptr;
    decltype(&::paperinfo) info = nullptr;
    decltype(&::papername) name = nullptr;
    decltype(&::paperpswidth) psWidth = nullptr;
    decltype(&::paperpsheight) psHeight = nullptr;
};

constexpr const char* PaperLibraryName = "libpaper.so.1";

bool bindPaperLibrary(void* library, PaperLibrary& p, std::string& why) {
    return bindFunction(library, "paperinit", p.init, why) &&
           bindFunction(library, "paperdone", p.done, why) &&
           bindFunction(library, "systempapername", p.systemName, why) &&
           bindFunction(library, "paperinfo", p.info, why) &&
           bindFunction(library, "papername", p.name, why) &&
           bindFunction(library, "paperpswidth", p.psWidth, why) &&
           bindFunction(library, "paperpsheight", p.psHeight, why);
}

const PaperLibrary* paperLibrary(std::string& why) {
    return sharedLibraryTable<PaperLibrary>(PaperLibraryName, "the paper library", bindPaperLibrary,
                                            why);
}

// The paper by its name in the paper library's table (a4, letter, legal, a3,
// …), or the system's own (PAPERSIZE, /etc/papersize) when none is named.
std::optional<PaperSize> paperOf(const PaperLibrary& lib, const std::optional<std::string>& name,
                                 std::string& error) {
    lib.init();
    std::string chosen;
    if (name) {
        chosen = *name;
    } else {
        char* system = lib.systemName();
        chosen = system != nullptr ? system : "a4";
        std::free(system);
    }
    const struct paper* info = lib.info(chosen.c_str());
    std::optional<PaperSize> size;
    if (info != nullptr)
        size = PaperSize{lib.name(info), lib.psWidth(info), lib.psHeight(info)};
    else
        error = name ? "--paper: unknown paper " + chosen + " (a4, letter, legal, a3, a5, …)"
                     : "the system's paper " + chosen + " is not one the paper library knows";
    lib.done();
    return size;
}

// Without a folder (none made yet) a calendar without notes. A file of the
// folder that cannot be read is the folder's error (the page is then not to be printed).
CalendarPage layOut(const Options& options, const PrintRequest& request, const PaperSize& paper,
                    OpenFolder* folder) {
    if (folder != nullptr && folder->loadMarks()) return {};
    if (request.year)
        return yearPage(yearContent(request.yearNumber, options.today, folder), paper);
    return monthPage(monthContent(request.yearNumber, request.month, options.today,
                                  readAnniversaries(request.contacts), folder),
                     paper);
}

int deliver(const PrintRequest& request, const CalendarPage& page, const std::string& pdf) {
    if (request.output) {
        if (const WriteResult r = replaceAtomically(*request.output, pdf); !r.ok()) {
            std::fprintf(stderr, "dayvane-data: cannot write %s: %s\n", request.output->c_str(),
                         std::strerror(r.error));
            return ExitCantWrite;
        }
        return ExitDone;
    }
    const DocumentPrintResult printed =
        printDocument({request.printer, "Dayvane " + page.title, "application/pdf"},
                      std::span(reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size()));
    if (printed.outcome == DocumentPrinted::Done) return ExitDone;
    std::fprintf(stderr, "dayvane-data: cannot print: %s\n", printed.detail.c_str());
    return ExitNoService;
}

}  // namespace

int runPrint(const Options& options) {
    PrintRequest request;
    std::string error;
    if (!parsePrint(options, request, error)) return usageError(error);
    // The libraries the page is drawn with, missing from this system: an
    // installation that cannot print, said before anything is read.
    const PaperLibrary* paperLib = paperLibrary(error);
    if (paperLib == nullptr || !pageLibrariesLoad(error)) {
        std::fprintf(stderr, "dayvane-data: cannot draw the page: %s\n", error.c_str());
        return ExitCantWrite;
    }
    const std::optional<PaperSize> paper = paperOf(*paperLib, request.paper, error);
    if (!paper) return usageError(error);
    // Before the organiser's first run there is no folder: a calendar
    // without notes.
    CalendarPage page;
    struct stat st {};
    if (stat(options.dir.c_str(), &st) != 0 && errno == ENOENT) {
        page = layOut(options, request, *paper, nullptr);
    } else {
        const int status = inFolder(options, false, [&](OpenFolder& folder) {
            page = layOut(options, request, *paper, &folder);
            return folder.error() ? StoppedOnFolderError : ExitDone;
        });
        if (status != ExitDone) return status;
    }
    // Another font would lack some of the notes' characters: said, and drawn anyway.
    if (!pageFontInstalled())
        std::fprintf(stderr,
                     "dayvane-data: the font %s is not installed (Debian: fonts-dejavu-core); "
                     "another one stands in\n",
                     PageFontFamily);
    const std::string pdf = pdfOf(page, error);
    if (pdf.empty()) {
        std::fprintf(stderr, "dayvane-data: cannot draw the page: %s\n", error.c_str());
        return ExitCantWrite;
    }
    return deliver(request, page, pdf);
}
