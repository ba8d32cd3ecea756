// dayvane-data sync: the notes and cards both ways with their vdirs, which
// vdirsyncer carries to a CalDAV and CardDAV server. A thin front: the sync
// itself is src/sync's, with libical's codec (calendarcodec.h).

#include <cstdio>
#include <optional>
#include <string>

#include "backup.h"
#include "calendarcodec.h"
#include "commands.h"
#include "jsonout.h"
#include "status.h"
#include "sync/syncconfig.h"
#include "sync/syncdata.h"
#include "synccollections.h"

int runSync(const Options& options) {
    CollectionArgs args;
    bool json = false;
    for (size_t i = 1; i < options.args.size(); ++i) {
        const std::string& arg = options.args[i];
        if (arg == "--json") {
            json = true;
            continue;
        }
        if (arg != "--calendar" && arg != "--contacts") return usageError("unknown option " + arg);
        if (i + 1 >= options.args.size() || options.args[i + 1].empty())
            return usageError(arg + " needs a folder");
        std::vector<std::string>& list = arg == "--calendar" ? args.calendars : args.contacts;
        list.push_back(callerPath(options, options.args[++i]));
    }
    SyncCollections collections;
    if (const int status = runCollectionsOrSay(options, args, collections); status != ExitDone)
        return status;
    // The collections are read from the file above, the alarms here: a bad file
    // has ended the run there already.
    SyncConfig config;
    bool found = false;
    if (const int status = loadConfigOrSay(config, found); status != ExitDone) return status;
    const SyncFolders folders{options.dir, collections, found ? config.alarmMinutes : std::nullopt};
    const CalendarCodec* codec = calendarCodecOrSay();
    if (codec == nullptr) return ExitUnavailable;

    return inFolder(options, true, [&](OpenFolder& folder) {
        if (const int status = backupBeforeWriting(options); status != ExitDone) return status;
        SyncReport report;
        const SyncFailure failure = syncDataFolder(*codec->items, folder, folders, report);
        // A file of the data folder that failed stops the sync where it was,
        // with no report: inFolder says the folder's error.
        if (failure.folder) return StoppedOnFolderError;
        const std::string text =
            json
                ? syncReportJson(report).dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"
                : syncReportText(report);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        if (failure) {
            std::fprintf(stderr, "dayvane-data: %s\n", failure.message.c_str());
            return failure.status;
        }
        return ExitDone;
    });
}
