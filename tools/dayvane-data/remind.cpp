// dayvane-data remind: desktop notifications some minutes before each of
// today's and tomorrow's appointments (note lines that start with HH:MM) and
// on the day of each birthday and anniversary, each sent once. --watch stays:
// it sleeps until the next one is due (a timer on the wall clock, so a suspend
// or a clock change is no trouble) and wakes when the data folder or the
// contacts vdir changes (inotify); nothing polls.

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "exchange/anniversaries.h"
#include "exchange/noteexchange.h"
#include "exchange/reminders.h"
#include "flags.h"
#include "notifier.h"
#include "sentlist.h"
#include "status.h"
#include "synccollections.h"

namespace {

struct RemindRequest {
    std::optional<int> minute;  // --time: the minute of the day taken as now
    int before = 15;            // --before: minutes ahead of an appointment, 0 … 1440
    bool watch = false;
    std::string contacts;  // --contacts: the contacts vdir of the birthdays
    bool contactsGiven = false;
    std::vector<std::string> addressBooks;  // every vdir the birthdays are read from
    std::string folder;                     // the data folder, absolute
};

// The clock of the run: the system's, or the day and minute the options give,
// running on from there with --watch.
struct RemindClock {
    int64_t offset = 0;   // seconds added to the system clock
    bool frozen = false;  // without --watch a given time stays that time
    int64_t start = 0;
    int64_t now() const {
        return frozen ? start : static_cast<int64_t>(std::time(nullptr)) + offset;
    }
};

RemindClock clockFor(const Options& options, const RemindRequest& request) {
    RemindClock clock;
    const int64_t system = std::time(nullptr);
    const int minute = request.minute.value_or(localMinuteOf(system));
    clock.start = localTimeOf(options.today, minute) + (request.minute ? 0 : system % 60);
    clock.offset = clock.start - system;
    clock.frozen = !request.watch && request.minute.has_value();
    return clock;
}

bool parseTime(const std::string& text, int& minute) {
    const std::optional<int> m = appointmentMinute(text);
    if (text.size() != 5 || !m) return false;
    minute = *m;
    return true;
}

bool parseRemind(const Options& options, RemindRequest& request, std::string& error) {
    ParsedFlags flags;
    if (!parseFlags(options.args,
                    {{"time", true}, {"before", true}, {"watch", false}, {"contacts", true}}, flags,
                    error))
        return false;
    if (!flags.positional.empty()) {
        error = "remind: unexpected " + flags.positional[0];
        return false;
    }
    int minute = 0;
    if (flags.has("time")) {
        if (!parseTime(*flags.value("time"), minute)) {
            error = "--time wants HH:MM, from 00:00 to 23:59";
            return false;
        }
        request.minute = minute;
    }
    if (flags.has("before") && !parseNumber(*flags.value("before"), 0, 1440, request.before)) {
        error = "--before wants minutes from 0 to 1440";
        return false;
    }
    request.watch = flags.has("watch");
    request.folder = options.dir;
    request.contactsGiven = flags.has("contacts");
    if (request.contactsGiven) {
        request.contacts = callerPath(options, *flags.value("contacts"));
        if (flags.value("contacts")->empty()) {
            error = "--contacts needs a folder";
            return false;
        }
    } else {
        request.contacts = options.dir + "/contacts";
    }
    return true;
}

// Every reminder of the day of `now` and the next: the folder is looked at
// anew from that day (a watch goes on past midnight). A file of it that cannot
// be read is the error, and there are none.
std::vector<Reminder> remindersAround(int64_t now, const RemindRequest& request,
                                      FolderError& error) {
    const CivilDay today = localDayOf(now);
    const auto folder = std::make_unique<OpenFolder>(today);
    if ((error = folder->loadMarks())) return {};
    std::vector<Anniversary> anniversaries;
    for (const std::string& book : request.addressBooks) {
        std::vector<Anniversary> more = readAnniversaries(book);
        anniversaries.insert(anniversaries.end(), more.begin(), more.end());
    }
    std::vector<Reminder> all;
    for (const CivilDay day : {today, nextDay(today)}) {
        if (folder->dayMarked(day))
            if (const std::optional<NoteText> note = readNote(*folder, day))
                for (const std::string& line : shownLines(*note))
                    if (std::optional<Reminder> r = appointmentReminder(day, line, request.before))
                        all.push_back(std::move(*r));
        for (const AnniversaryOnDay& a : anniversariesOn(anniversaries, day))
            all.push_back(dayReminder(day, a.text()));
    }
    if ((error = folder->error())) return {};
    return all;
}

// Sends what is due at `now` and not sent yet; when the next one is due in `next`.
// No notification service: 69, the reason in noService. A file of the data
// folder that cannot be read: StoppedOnFolderError, with the error.
int sendDue(int64_t now, const RemindRequest& request, std::optional<int64_t>& next,
            std::string& noService, FolderError& error) {
    SentList sent;
    std::string why;
    if (!sent.lock(why)) {
        std::fprintf(stderr, "dayvane-data: %s\n", why.c_str());
        return ExitCantWrite;
    }
    const std::vector<Reminder> all = remindersAround(now, request, error);
    if (error) return StoppedOnFolderError;
    const CivilDay today = localDayOf(now);
    // Yesterday's keys are kept: a reminder sent before midnight is still known after it.
    const std::string oldest = isoDate(localDayOf(localTimeOf(today, 0) - 12 * 3600));
    for (const Reminder& r : remindersDue(all, sent.keys(), now)) {
        if (!sendNotification(r.summary, r.body, noService)) return ExitNoService;
        std::printf("%s\n", r.key.c_str());
        std::fflush(stdout);
        if (!sent.add(r.key, oldest)) {
            std::fprintf(stderr, "dayvane-data: cannot write .dayvane-remind/sent: %s\n",
                         std::strerror(errno));
            return ExitCantWrite;
        }
    }
    next = nextDue(all, sent.keys(), now);
    return ExitDone;
}

// True when the inotify events read tell of a change. Reading the marks opens
// box.dat for writing, as the organiser does, so its closing (which the
// organiser's saves never give: they rename a new file into place) is our own.
bool changeAmong(int changes) {
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    ssize_t n;
    while ((n = ::read(changes, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const bool ownRead = (event->mask & IN_CLOSE_WRITE) != 0 && event->len > 0 &&
                                 std::strcmp(event->name, "box.dat") == 0;
            if (!ownRead) changed = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return changed;
}

// Waits for the wall clock to reach `wake` (seconds, system clock) or for a
// change in the watched folders.
void sleepUntil(int64_t wake, int timer, int changes) {
    itimerspec at{};
    at.it_value.tv_sec = static_cast<time_t>(wake);
    timerfd_settime(timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &at, nullptr);
    pollfd fds[] = {{timer, POLLIN, 0}, {changes, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A timer read fails with ECANCELED when the clock was set: check again then too.
        uint64_t expirations = 0;
        if ((fds[0].revents & POLLIN) != 0) {
            (void)::read(timer, &expirations, sizeof expirations);
            return;
        }
        if (changeAmong(changes)) return;
    }
}

bool sameFolder(const char* a, const std::string& b) {
    struct stat x {
    }, y{};
    return ::stat(a, &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

// Watches the data folder and the contacts vdir by their names: a folder put in
// place of the old one (a restore) is watched and read from then on.
void watchFolders(int changes, const RemindRequest& request) {
    constexpr uint32_t Events = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF;
    if (!sameFolder(".", request.folder)) (void)::chdir(request.folder.c_str());
    inotify_add_watch(changes, request.folder.c_str(), Events);
    // The vdir may be made later (by the first sync); adding it again is harmless.
    std::error_code error;
    for (const std::string& book : request.addressBooks)
        if (std::filesystem::is_directory(book, error))
            inotify_add_watch(changes, book.c_str(), Events);
}

int watch(const RemindClock& clock, const RemindRequest& request, FolderError& error) {
    const int changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const int timer = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (changes < 0 || timer < 0) {
        std::fprintf(stderr, "dayvane-data: cannot watch the data folder\n");
        return ExitNoInput;
    }
    // Without a notification service (none in the session yet, or it went) the
    // watch waits for one: it says so once, asks again every ServiceCheck
    // seconds, and says so once when one answers; then what is due is sent.
    constexpr int64_t ServiceCheck = 10;
    bool waitingForService = false;
    for (;;) {
        watchFolders(changes, request);
        const int64_t now = clock.now();
        if (waitingForService && notificationServiceAnswers()) {
            std::fprintf(stderr, "dayvane-data: a notification service is there again\n");
            waitingForService = false;
        }
        std::optional<int64_t> next;
        std::string noService;
        int status =
            waitingForService ? ExitNoService : sendDue(now, request, next, noService, error);
        if (error) return StoppedOnFolderError;
        if (status == ExitNoService && !waitingForService) {
            std::fprintf(stderr,
                         "dayvane-data: no notification service (%s): waiting for one to appear\n",
                         noService.c_str());
            waitingForService = true;
        }
        // Tomorrow's set of days starts at midnight; a send that failed for
        // another reason is tried again in a minute.
        int64_t wake = localTimeOf(nextDay(localDayOf(now)), 0);
        if (next) wake = std::min(wake, *next);
        if (status != ExitDone) wake = std::min(wake, now + 60);
        if (waitingForService) wake = std::min(wake, now + ServiceCheck);
        sleepUntil(wake - clock.offset, timer, changes);
    }
}

}  // namespace

int runRemind(const Options& options) {
    RemindRequest request;
    std::string error;
    if (!parseRemind(options, request, error)) return usageError(error);
    std::error_code missing;
    if (request.contactsGiven && !std::filesystem::is_directory(request.contacts, missing)) {
        std::fprintf(stderr, "dayvane-data: no contacts vdir %s\n", request.contacts.c_str());
        return ExitNoInput;
    }
    if (const int status = addressBookFolders(options, request.contacts, request.contactsGiven,
                                              request.addressBooks);
        status != ExitDone)
        return status;
    const RemindClock clock = clockFor(options, request);
    return inFolder(options, false, [&](OpenFolder&) {
        FolderError unread;  // a file of the folder that could not be read: the run ends
        if (request.watch) {
            const int status = watch(clock, request, unread);
            return unread ? folderErrorStatus(options, unread) : status;
        }
        std::optional<int64_t> next;
        std::string noService;
        const int status = sendDue(clock.now(), request, next, noService, unread);
        if (unread) return folderErrorStatus(options, unread);
        if (status == ExitNoService)
            std::fprintf(stderr, "dayvane-data: no notification service: %s\n", noService.c_str());
        return status;
    });
}
