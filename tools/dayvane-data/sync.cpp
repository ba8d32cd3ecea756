// dayvane-data sync: the notes and cards both ways with their vdirs, which
// vdirsyncer carries to a CalDAV and CardDAV server. A thin front: the sync
// itself is src/sync's, with libical's codec.

#include <cstdio>
#include <filesystem>
#include <string>

#include "backup.h"
#include "commands.h"
#include "ical/eventitem.h"
#include "jsonout.h"
#include "status.h"
#include "sync/syncdata.h"
#include "synccollections.h"

namespace {

// A folder named twice (a calendar that is also an address book, or one
// calendar twice): its path; empty when each is named once.
std::string sharedFolder(const SyncCollections& collections) {
    std::vector<std::filesystem::path> seen;
    for (const auto* list : {&collections.calendars, &collections.contacts})
        for (const VdirCollection& c : *list) {
            std::error_code error;
            const std::filesystem::path p = std::filesystem::weakly_canonical(c.path, error);
            for (const std::filesystem::path& q : seen)
                if (p == q) return c.path;
            seen.push_back(p);
        }
    return {};
}

}  // namespace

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
    if (const std::string twice = sharedFolder(collections); !twice.empty())
        return usageError(twice + ": a folder is one collection, of one kind");

    return inFolder(options, true, [&] {
        if (const int status = backupBeforeWriting(options); status != ExitDone) return status;
        const ical::ItemCodec codec;
        SyncReport report;
        const SyncFailure failure = syncDataFolder(codec, {options.dir, collections}, report);
        const std::string text =
            json ? syncReportJson(report).dump() + "\n" : syncReportText(report);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        if (failure) {
            std::fprintf(stderr, "dayvane-data: %s\n", failure.message.c_str());
            return failure.status;
        }
        return ExitDone;
    });
}
