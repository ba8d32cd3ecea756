// The sync of another device's events against a simple model, by RapidCheck:
// random sequences of a phone adding, renaming and deleting its events in its
// two calendars (two vdirs, and two address books beside them), the user
// renaming and removing their lines in the notes and adding lines of their own
// (appointments among them, which the phone moves), syncs, and syncs killed at
// any file call. After every sync: each event the model still has is in its
// own calendar once, with the property the organiser does not show, its
// summary as the model says and its line in its day's note once; each of the
// user's appointments is one timed item at its time in the own calendar and
// one line at that time; nothing is lost unless deleted on one side and
// unchanged on the other; a second sync writes nothing.

#include <gtest/gtest.h>
#include <rapidcheck.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/replay.h"
#include "sync/fieldmerge.h"
#include "sync/propertyruns.h"
#include "tools/datatool.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* Today = "2026-12-20";

enum class Kind {
    PhoneAdds,
    PhoneRenames,
    PhoneDeletes,
    UserRenames,
    UserRemoves,
    UserAddsLine,
    Sync,
    KilledSync,
    UserAddsAppointment,
    PhoneMovesAppointment,
};

struct Op {
    Kind kind;
    int a;  // which event (or day)
    int b;  // a word, a kill point
};

std::ostream& operator<<(std::ostream& os, const Op& op) {
    static const char* names[] = {
        "PhoneAdds",           "PhoneRenames",         "PhoneDeletes", "UserRenames",
        "UserRemoves",         "UserAddsLine",         "Sync",         "KilledSync",
        "UserAddsAppointment", "PhoneMovesAppointment"};
    return os << names[static_cast<int>(op.kind)] << "(" << op.a << "," << op.b << ")";
}

// One of the phone's events as the model sees it.
struct Event {
    int day = 0;
    int minute = 0;
    std::string summary;  // what the item and the note say after the last sync
    bool shown = false;   // a sync has seen it
    // Since the last sync:
    std::optional<std::string> phoneSummary;
    bool phoneDeleted = false;
    std::optional<std::string> userSummary;
    bool userRemoved = false;
    std::string syncedText;  // the item's file as the last sync left it
};

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string hhmm(int minute) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 60 % 24, minute % 60);
    return text;
}

std::string noteName(int day) { return std::to_string(day) + "122026.dat"; }

// One of the user's appointments: a note line "HH:MM Own N" of its own.
struct Appointment {
    int day = 0;
    int minute = 0;
    std::string text;
    std::string line() const { return hhmm(minute) + " " + text; }
    // The UID and DTSTART of its item.
    std::string uid() const {
        return "dayvane-202612" + std::to_string(day) + "-" + hhmm(minute).erase(2, 1);
    }
    std::string start() const {
        return "DTSTART;TZID=Europe/Helsinki:202612" + std::to_string(day) + "T" +
               hhmm(minute).erase(2, 1) + "00";
    }
};

std::vector<std::string> noteLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(read(file));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void writeNote(const fs::path& file, std::vector<std::string> lines) {
    std::string bytes;
    lines.resize(25, " ");
    for (const std::string& line : lines) bytes += line + "\r\n";
    write(file, bytes);
}

// The phone's calendars and address books, each a folder of the outputs.
const std::vector<std::string> Calendars = {"calendars/home", "calendars/work"};
const std::vector<std::string> AddressBooks = {"contacts/family", "contacts/work"};

// The calendar an event of the phone's is in.
size_t calendarOf(int id) { return static_cast<size_t>(id) % Calendars.size(); }

class Device {
public:
    Device() {
        for (const std::string& c : Calendars) fs::create_directories(dir_.outputs() / c);
        for (const std::string& c : AddressBooks) fs::create_directories(dir_.outputs() / c);
    }

    // The item's text as the phone writes it.
    std::string phoneWrites(int id, const Event& e, const std::string& summary) {
        const std::string day = "202612" + std::to_string(e.day);
        const std::string start = day + "T" + hhmm(e.minute).replace(2, 1, "") + "00";
        std::string text =
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Model phone//EN\r\nBEGIN:VEVENT\r\n"
            "UID:ev-" +
            std::to_string(id) + "\r\nDTSTAMP:20261201T000000Z\r\nDTSTART:" + start +
            "\r\nDURATION:PT30M\r\nSUMMARY:" + summary + "\r\nX-MODEL-KEEP:" + std::to_string(id) +
            "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        write(itemFile(id), text);
        return text;
    }
    std::string itemText(int id) const { return read(itemFile(id)); }
    void phoneDeletes(int id) { fs::remove(itemFile(id)); }

    // The user changes the line in the organiser: false when it is not there.
    bool userEdits(const Event& e, const std::optional<std::string>& summary) {
        const fs::path file = dir_.path() / noteName(e.day);
        std::vector<std::string> lines = noteLines(file);
        const std::string line = hhmm(e.minute) + " " + e.summary;
        const auto at = std::find(lines.begin(), lines.end(), line);
        if (at == lines.end()) return false;
        if (summary)
            *at = hhmm(e.minute) + " " + *summary;
        else
            lines.erase(at);
        writeNote(file, lines);
        return true;
    }
    bool userAdds(int day, const std::string& text) {
        const fs::path file = dir_.path() / noteName(day);
        if (!fs::exists(file)) return false;  // only to a note the organiser has
        std::vector<std::string> lines = noteLines(file);
        while (!lines.empty() && lines.back() == " ") lines.pop_back();
        if (lines.size() >= 25) return false;
        lines.push_back(text);
        writeNote(file, lines);
        return true;
    }

    // The phone moves an own appointment's item to another minute: false when
    // its item is not in the vdir.
    bool phoneMoves(const Appointment& a, int minute) {
        const fs::path file = dir_.outputs() / Calendars[0] / (a.uid() + ".ics");
        if (!fs::exists(file)) return false;
        Appointment moved = a;
        moved.minute = minute;
        std::string text = read(file);
        const size_t at = text.find(a.start());
        if (at == std::string::npos) return false;
        text.replace(at, a.start().size(), moved.start());
        write(file, text);
        return true;
    }

    ProcessRun sync(std::vector<std::string> environment = {}, bool mayBeKilled = false) {
        environment.emplace_back("TZ=Europe/Helsinki");
        return datatool::syncRun(dir_, Today, ++runs_, std::move(environment), mayBeKilled,
                                 Calendars, AddressBooks);
    }

    // The vdir files that hold the UID, in every calendar, with the calendar.
    std::vector<std::pair<size_t, std::string>> itemsWith(const std::string& uidLine) const {
        std::vector<std::pair<size_t, std::string>> found;
        for (size_t c = 0; c < Calendars.size(); ++c)
            for (const auto& entry : fs::directory_iterator(dir_.outputs() / Calendars[c])) {
                const std::string text = read(entry.path());
                if (text.find(uidLine + "\r\n") != std::string::npos) found.emplace_back(c, text);
            }
        return found;
    }
    // The organiser's own items in the calendar.
    int ownItemsIn(size_t calendar) const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(dir_.outputs() / Calendars[calendar]))
            n += entry.path().filename().string().starts_with("dayvane-") ? 1 : 0;
        return n;
    }
    int linesInNote(int day, const std::string& line) const {
        const std::vector<std::string> lines = noteLines(dir_.path() / noteName(day));
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }

private:
    fs::path itemFile(int id) const {
        return dir_.outputs() / Calendars[calendarOf(id)] / ("ev-" + std::to_string(id) + ".ics");
    }

    TempDir dir_;
    int runs_ = 0;
};

// What the model says a sync does to one event; false when it is gone. The
// lines of an event deleted on the phone but renamed by the user stay as the
// user's own (ownLines).
bool settle(Event& e, std::vector<std::pair<int, std::string>>& ownLines) {
    bool alive = true;
    if (!e.shown) {
        alive = !e.phoneDeleted;
        if (e.phoneSummary) e.summary = *e.phoneSummary;
    } else if (e.phoneDeleted) {
        if (e.userSummary && !e.userRemoved)
            ownLines.emplace_back(e.day, hhmm(e.minute) + " " + *e.userSummary);
        alive = false;
    } else if (e.userRemoved) {
        alive = e.phoneSummary.has_value();  // changed there: it comes back
        if (e.phoneSummary) e.summary = *e.phoneSummary;
    } else {  // the organiser's wins a conflict too
        const std::string mine = e.userSummary.value_or(e.summary);
        const std::string theirs = e.phoneSummary.value_or(e.summary);
        e.summary = mergeField(e.summary, mine, theirs).takeMine ? mine : theirs;
    }
    e.shown = true;
    e.phoneSummary.reset();
    e.userSummary.reset();
    e.phoneDeleted = e.userRemoved = false;
    return alive;
}

void checkAfterSync(Device& device, const std::map<int, Event>& events,
                    const std::vector<std::pair<int, std::string>>& ownLines,
                    const std::vector<Appointment>& appointments, int lastId) {
    for (const Appointment& a : appointments) {
        RC_ASSERT(device.linesInNote(a.day, a.line()) == 1);
        const std::vector<std::pair<size_t, std::string>> items =
            device.itemsWith("UID:" + a.uid());
        RC_ASSERT(items.size() == 1u);
        RC_ASSERT(items[0].first == 0u);  // the own calendar
        RC_ASSERT(items[0].second.find(a.start() + "\r\n") != std::string::npos);
        RC_ASSERT(items[0].second.find("SUMMARY:" + a.text + "\r\n") != std::string::npos);
    }
    for (int id = 1; id <= lastId; ++id) {
        const std::vector<std::pair<size_t, std::string>> found =
            device.itemsWith("UID:ev-" + std::to_string(id));
        std::vector<std::string> items;
        for (const auto& [calendar, text] : found) {
            RC_ASSERT(calendar == calendarOf(id));  // never in another calendar
            items.push_back(text);
        }
        const auto e = events.find(id);
        if (e == events.end()) {
            RC_ASSERT(items.empty());
            continue;
        }
        RC_ASSERT(items.size() == 1u);
        RC_ASSERT(items[0].find("X-MODEL-KEEP:" + std::to_string(id) + "\r\n") !=
                  std::string::npos);
        RC_ASSERT(items[0].find("SUMMARY:" + e->second.summary + "\r\n") != std::string::npos);
        RC_ASSERT(device.linesInNote(e->second.day,
                                     hhmm(e->second.minute) + " " + e->second.summary) == 1);
    }
    for (const auto& [day, line] : ownLines) RC_ASSERT(device.linesInNote(day, line) >= 1);
    // The own items go to the first calendar only.
    RC_ASSERT(device.ownItemsIn(1) == 0);
    const ProcessRun again = device.sync();
    RC_ASSERT(again.status == 0);
    RC_ASSERT(again.out.find("organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0\n"
                             "vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0\n") !=
              std::string::npos);
}

rc::Gen<Op> anOp() {
    return rc::gen::build<Op>(
        rc::gen::set(&Op::kind, rc::gen::weightedElement<Kind>({{3, Kind::PhoneAdds},
                                                                {2, Kind::PhoneRenames},
                                                                {1, Kind::PhoneDeletes},
                                                                {2, Kind::UserRenames},
                                                                {1, Kind::UserRemoves},
                                                                {1, Kind::UserAddsLine},
                                                                {3, Kind::Sync},
                                                                {1, Kind::KilledSync},
                                                                {1, Kind::UserAddsAppointment},
                                                                {1, Kind::PhoneMovesAppointment}})),
        rc::gen::set(&Op::a, rc::gen::inRange(0, 6)),
        rc::gen::set(&Op::b, rc::gen::inRange(1, 60)));
}

// One case: the steps, each sync's outcome checked against the model.
void runCase(const std::vector<Op>& ops) {
    const propertyruns::FoldersInRam inRam;
    Device device;
    std::map<int, Event> events;
    std::vector<std::pair<int, std::string>> ownLines;
    std::vector<Appointment> appointments;
    // Since the last sync, the days the user added lines to, and those where
    // the phone moved an appointment: a move and an added line that may join
    // its description would be a conflict, which the model leaves out.
    std::set<int> userAdded, phoneMoved;
    const auto minuteTaken = [&](int day, int minute) {
        return std::any_of(appointments.begin(), appointments.end(), [&](const Appointment& a) {
            return a.day == day && a.minute == minute;
        });
    };
    int lastId = 0;
    const auto pick = [&](int a) -> Event* {
        if (events.empty()) return nullptr;
        auto it = events.begin();
        std::advance(it, a % static_cast<int>(events.size()));
        return &it->second;
    };
    const auto idOf = [&](const Event* e) {
        for (const auto& [id, ev] : events)
            if (&ev == e) return id;
        return 0;
    };
    for (const Op& op : ops) {
        RC_LOG() << op << "\n";
        Event* e = pick(op.a);
        switch (op.kind) {
            case Kind::PhoneAdds: {
                Event fresh;
                fresh.day = 14 + op.a % 4;
                fresh.minute = 8 * 60 + (lastId + 1) * 7;
                fresh.summary = "E" + std::to_string(lastId + 1);
                events[++lastId] = fresh;
                device.phoneWrites(lastId, fresh, fresh.summary);
                break;
            }
            case Kind::PhoneRenames: {
                if (e == nullptr || e->phoneDeleted) break;
                const std::string summary =
                    "P" + std::to_string(op.b) + "x" + std::to_string(idOf(e));
                // The item saved again as the last sync left it is no change there.
                if (device.phoneWrites(idOf(e), *e, summary) == e->syncedText)
                    e->phoneSummary.reset();
                else
                    e->phoneSummary = summary;
                break;
            }
            case Kind::PhoneDeletes:
                if (e == nullptr || e->phoneDeleted) break;
                e->phoneDeleted = true;
                device.phoneDeletes(idOf(e));
                break;
            case Kind::UserRenames:
            case Kind::UserRemoves: {
                if (e == nullptr || !e->shown || e->userRemoved) break;
                const bool rename = op.kind == Kind::UserRenames;
                const std::string summary =
                    "U" + std::to_string(op.b) + "x" + std::to_string(idOf(e));
                Event asShown = *e;
                if (e->userSummary) asShown.summary = *e->userSummary;
                if (!device.userEdits(asShown, rename ? std::optional(summary) : std::nullopt))
                    break;
                // A line renamed back to what the last sync left is no change here.
                if (rename && summary == e->summary)
                    e->userSummary.reset();
                else if (rename)
                    e->userSummary = summary;
                else
                    e->userRemoved = true;
                break;
            }
            case Kind::UserAddsLine: {
                const int day = 14 + op.a % 4;
                const std::string line = "Own " + std::to_string(op.b);
                if (phoneMoved.count(day) != 0) break;
                if (device.userAdds(day, line)) {
                    ownLines.emplace_back(day, line);
                    userAdded.insert(day);
                }
                break;
            }
            case Kind::UserAddsAppointment: {
                const Appointment a{14 + op.a % 4, 18 * 60 + op.b - 1,
                                    "Own " + std::to_string(op.b)};
                if (phoneMoved.count(a.day) != 0 || minuteTaken(a.day, a.minute)) break;
                if (device.userAdds(a.day, a.line())) {
                    appointments.push_back(a);
                    userAdded.insert(a.day);
                }
                break;
            }
            case Kind::PhoneMovesAppointment: {
                if (appointments.empty()) break;
                Appointment& a = appointments[static_cast<size_t>(op.a) % appointments.size()];
                const int minute = 19 * 60 + op.b - 1;
                if (userAdded.count(a.day) != 0 || minuteTaken(a.day, minute)) break;
                if (!device.phoneMoves(a, minute)) break;
                a.minute = minute;
                phoneMoved.insert(a.day);
                break;
            }
            case Kind::Sync:
            case Kind::KilledSync: {
                if (op.kind == Kind::KilledSync) {
                    const ProcessRun killed =
                        device.sync({"DAYVANE_FILE_FAULT=" + std::to_string(op.b) + ":kill"}, true);
                    RC_ASSERT(killed.status == 0 || killed.signal == SIGKILL);
                }
                const ProcessRun r = device.sync();
                RC_ASSERT(r.status == 0);
                for (auto it = events.begin(); it != events.end();)
                    it = settle(it->second, ownLines) ? std::next(it) : events.erase(it);
                for (auto& [id, ev] : events) ev.syncedText = device.itemText(id);
                userAdded.clear();
                phoneMoved.clear();
                checkAfterSync(device, events, ownLines, appointments, lastId);
                break;
            }
        }
    }
}

// A case the property found, kept as a test of its own (the steps are in the
// failure's message).
void expectCase(const std::vector<Op>& ops) {
    try {
        runCase(ops);
    } catch (const rc::detail::CaseResult& failure) {
        std::ostringstream steps;
        for (const Op& op : ops) steps << op << "\n";
        ADD_FAILURE() << failure.description << "\n" << steps.str();
    }
}

}  // namespace

TEST(SyncModel, AnotherDevicesEventsFollowTheModelThroughEditsSyncsAndKills) {
    // Each case runs dayvane-data up to a dozen times: RapidCheck's cases, a
    // fifth of them in the sanitizers' build.
    propertyruns::checkShareOfCases(100, 20, [] {
        runCase(*rc::gen::resize(12, rc::gen::container<std::vector<Op>>(anOp())));
    });
}

// A phone moving the user's appointments among its own events' lines, through
// killed syncs.
TEST(SyncModel, TheUsersAppointmentsMovedByThePhoneMoveTheirLines) {
    expectCase({{Kind::PhoneAdds, 0, 1},
                {Kind::Sync, 0, 1},
                {Kind::UserAddsAppointment, 0, 5},
                {Kind::UserAddsLine, 0, 7},
                {Kind::UserAddsAppointment, 0, 9},
                {Kind::KilledSync, 0, 3},
                {Kind::PhoneMovesAppointment, 0, 30},
                {Kind::PhoneRenames, 0, 2},
                {Kind::KilledSync, 0, 6},
                {Kind::PhoneMovesAppointment, 1, 40},
                {Kind::Sync, 0, 1}});
}

// Found by the property: the user taking out the lines of the phone's only two
// events, on two days, was taken for the note files being lost, and the items
// stayed (their lines written again), whether the sync was killed or not.
TEST(SyncModel, ThePhonesOnlyTwoEventsRemovedByTheUserAreDeletedThroughAKilledSync) {
    for (const Kind lastSync : {Kind::KilledSync, Kind::Sync})
        expectCase({{Kind::PhoneAdds, 0, 1},
                    {Kind::PhoneAdds, 1, 1},
                    {Kind::Sync, 0, 1},
                    {Kind::UserRemoves, 0, 1},
                    {Kind::UserRemoves, 1, 1},
                    {lastSync, 0, 1}});
}

// Found by the property, faults of the model: an item saved again as the last
// sync left it (by the phone, or a line renamed back by the user) is no change
// on that side, so the user's removal deletes the item and the phone's rename
// is taken.
TEST(SyncModel, AnItemSavedAgainAsTheLastSyncLeftItIsNoChangeOnThatSide) {
    expectCase({{Kind::PhoneAdds, 0, 1},
                {Kind::PhoneRenames, 0, 5},
                {Kind::Sync, 0, 1},
                {Kind::PhoneRenames, 0, 5},
                {Kind::UserRemoves, 0, 1},
                {Kind::Sync, 0, 1}});
    expectCase({{Kind::PhoneAdds, 0, 1},
                {Kind::Sync, 0, 1},
                {Kind::UserRenames, 0, 8},
                {Kind::Sync, 0, 1},
                {Kind::PhoneRenames, 0, 1},
                {Kind::UserRenames, 0, 8},
                {Kind::KilledSync, 0, 1}});
}
