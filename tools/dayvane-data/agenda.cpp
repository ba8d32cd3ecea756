// dayvane-data agenda: the noted days from today on, the same days of earlier
// years (--on-this-day), as text, as JSON or as desktop notifications.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "exchange/anniversaries.h"
#include "exchange/noteexchange.h"
#include "exchange/notefiles.h"
#include "flags.h"
#include "jsonout.h"
#include "notifier.h"
#include "status.h"
#include "synccollections.h"

namespace {

// A birthday or anniversary on a day the agenda lists.
struct AgendaAnniversary {
    std::string name;
    const char* kind;          // "birthday", "anniversary"
    std::optional<int> years;  // none when the year is not known
    std::string text;          // "Aino Virtanen: 41st birthday"
};

// One day the agenda lists.
struct AgendaDay {
    CivilDay day;
    std::vector<std::string> lines;  // the note's shown lines, UTF-8
    std::vector<AgendaAnniversary> anniversaries;
    int yearsAgo = 0;  // --on-this-day: how far back; 0 otherwise
};

struct AgendaRequest {
    int days = 1;  // 1 … 366
    bool notify = false;
    bool json = false;
    bool onThisDay = false;
    std::string contacts;  // --contacts: the vdir of the birthdays and anniversaries
    std::vector<std::string> addressBooks;  // every vdir the birthdays are read from
};

CivilDay lastDayOf(const Options& options, int days) {
    CivilDay last = options.today;
    for (int n = 1; n < days; ++n) last = nextDay(last);
    return last;
}

std::vector<AgendaAnniversary> anniversariesOfDay(const std::vector<Anniversary>& all,
                                                  CivilDay day) {
    std::vector<AgendaAnniversary> out;
    for (const AnniversaryOnDay& a : anniversariesOn(all, day))
        out.push_back(
            {a.anniversary->name,
             a.anniversary->kind == AnniversaryKind::Birthday ? "birthday" : "anniversary", a.years,
             a.text()});
    return out;
}

// The days from today that have a note, a birthday or an anniversary.
std::vector<AgendaDay> comingDays(OpenFolder& folder, const Options& options,
                                  const AgendaRequest& request) {
    std::vector<Anniversary> anniversaries;
    for (const std::string& book : request.addressBooks) {
        std::vector<Anniversary> more = readAnniversaries(book);
        anniversaries.insert(anniversaries.end(), more.begin(), more.end());
    }
    const std::vector<NotedDay> noted =
        notedDays(folder, options.today, lastDayOf(options, request.days));
    std::vector<AgendaDay> out;
    size_t next = 0;  // the first noted day not listed yet
    CivilDay day = options.today;
    for (int n = 0; n < request.days; ++n, day = nextDay(day)) {
        const bool isNoted = next < noted.size() && noted[next].day == day;
        AgendaDay entry{day, {}, anniversariesOfDay(anniversaries, day), 0};
        if (isNoted) entry.lines = shownLines(noted[next++].note);
        if (isNoted || !entry.anniversaries.empty()) out.push_back(std::move(entry));
    }
    return out;
}

// The notes of the same month and day in earlier years, for each day asked for.
// A day of the marks' window must be marked, as in the organiser; older files
// count when they are there.
std::vector<AgendaDay> earlierYears(OpenFolder& folder, const Options& options, int days) {
    const std::vector<NoteFileEntry> files = noteFilesOfFolder(folder);
    std::vector<AgendaDay> out;
    CivilDay asked = options.today;
    for (int n = 0; n < days; ++n, asked = nextDay(asked)) {
        for (const NoteFileEntry& file : files) {
            const CivilDay d = file.day;
            if (d.month != asked.month || d.day != asked.day || d.year >= asked.year) continue;
            if (folder.inWindow(d) && !folder.dayMarked(d)) continue;
            if (const std::optional<NoteText> note = readNoteFile(folder, file.name))
                out.push_back({d, shownLines(*note), {}, asked.year - d.year});
            if (folder.error()) return out;
        }
    }
    return out;
}

// " (3 years ago)" for a day of an earlier year; empty for the days ahead.
std::string yearsAgoText(const AgendaDay& day) {
    if (day.yearsAgo == 0) return "";
    return " (" + std::to_string(day.yearsAgo) + (day.yearsAgo == 1 ? " year ago)" : " years ago)");
}

std::string headline(const AgendaDay& day) {
    return isoDate(day.day) + " " + englishWeekday(day.day) + yearsAgoText(day);
}

void printAgenda(const std::vector<AgendaDay>& days) {
    for (size_t i = 0; i < days.size(); ++i) {
        if (i > 0) std::printf("\n");
        std::printf("%s\n", headline(days[i]).c_str());
        for (const std::string& line : days[i].lines) std::printf("  %s\n", line.c_str());
        for (const AgendaAnniversary& a : days[i].anniversaries)
            std::printf("  %s\n", a.text.c_str());
    }
    std::fflush(stdout);
}

Json anniversariesJson(const std::vector<AgendaAnniversary>& anniversaries) {
    Json list = Json::array();
    for (const AgendaAnniversary& a : anniversaries) {
        Json entry{{"name", a.name}, {"kind", a.kind}};
        entry["years"] = a.years ? Json(*a.years) : Json(nullptr);
        entry["text"] = a.text;
        list.push_back(entry);
    }
    return list;
}

Json agendaJson(const std::vector<AgendaDay>& days) {
    Json list = Json::array();
    for (const AgendaDay& day : days) {
        Json entry{{"date", isoDate(day.day)}, {"weekday", englishWeekday(day.day)}};
        if (day.yearsAgo > 0) entry["years_ago"] = day.yearsAgo;
        entry["lines"] = day.lines;
        if (day.yearsAgo == 0) entry["anniversaries"] = anniversariesJson(day.anniversaries);
        list.push_back(entry);
    }
    return Json{{"days", list}};
}

int notifyDays(const std::vector<AgendaDay>& days) {
    for (const AgendaDay& day : days) {
        std::string body;
        for (const std::string& line : day.lines) body += (body.empty() ? "" : "\n") + line;
        for (const AgendaAnniversary& a : day.anniversaries)
            body += (body.empty() ? "" : "\n") + a.text;
        const std::string summary = "Dayvane " + isoDate(day.day) + yearsAgoText(day);
        std::string why;
        if (!sendNotification(summary, body, why)) {
            std::fprintf(stderr, "dayvane-data: no notification service: %s\n", why.c_str());
            return ExitNoService;
        }
    }
    return ExitDone;
}

bool parseAgenda(const Options& options, AgendaRequest& request, bool& contactsGiven,
                 std::string& error) {
    ParsedFlags flags;
    if (!parseFlags(options.args,
                    {{"days", true},
                     {"notify", false},
                     {"json", false},
                     {"on-this-day", false},
                     {"contacts", true}},
                    flags, error))
        return false;
    if (!flags.positional.empty()) {
        error = "agenda: unexpected " + flags.positional[0];
        return false;
    }
    if (flags.has("days") && !parseNumber(*flags.value("days"), 1, 366, request.days)) {
        error = "--days wants a number from 1 to 366";
        return false;
    }
    request.notify = flags.has("notify");
    request.json = flags.has("json");
    request.onThisDay = flags.has("on-this-day");
    request.contacts = options.dir + "/contacts";  // the sync's own, by default
    if (flags.has("contacts")) {
        if (flags.value("contacts")->empty()) {
            error = "--contacts needs a folder";
            return false;
        }
        request.contacts = callerPath(options, *flags.value("contacts"));
    }
    contactsGiven = flags.has("contacts");
    return true;
}

}  // namespace

int runAgenda(const Options& options) {
    AgendaRequest request;
    std::string error;
    bool contactsGiven = false;
    if (!parseAgenda(options, request, contactsGiven, error)) return usageError(error);
    std::error_code missing;
    if (contactsGiven && !std::filesystem::is_directory(request.contacts, missing)) {
        std::fprintf(stderr, "dayvane-data: no contacts vdir %s\n", request.contacts.c_str());
        return ExitNoInput;
    }
    if (const int status =
            addressBookFolders(options, request.contacts, contactsGiven, request.addressBooks);
        status != ExitDone)
        return status;
    auto show = [&](const std::vector<AgendaDay>& days) {
        if (request.json) {
            if (const int status = printJson(agendaJson(days)); status != ExitDone) return status;
        } else {
            printAgenda(days);
        }
        return request.notify ? notifyDays(days) : ExitDone;
    };
    // Before the organiser's first run there is no folder, and no noted day.
    struct stat st {};
    if (stat(options.dir.c_str(), &st) != 0 && errno == ENOENT) return show({});
    return inFolder(options, false, [&](OpenFolder& folder) {
        if (folder.loadMarks()) return StoppedOnFolderError;
        const std::vector<AgendaDay> days = request.onThisDay
                                                ? earlierYears(folder, options, request.days)
                                                : comingDays(folder, options, request);
        if (folder.error()) return StoppedOnFolderError;
        return show(days);
    });
}
