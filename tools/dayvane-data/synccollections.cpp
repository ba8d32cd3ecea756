/*
 * Settles which vdirs a run works with, from the command line, the sync config file and the data
 * folder's own folders, in that order of preference. runCollections does the merging and only
 * hands back a status and a message; runCollectionsOrSay wraps it and tells the user.
 * addressBookFolders takes the same path with no arguments to get just the contacts paths, so
 * reminders and sync agree on the address books.
 */
#include "synccollections.h"

#include <cstdio>
#include <filesystem>

#include "status.h"
#include "sync/syncconfig.h"

namespace {

// A folder named twice (a calendar that is also an address book, or one
// calendar twice): its path; empty when each is named once.
std::string sharedFolder(const SyncCollections& collections) {
    std::vector<std::filesystem::path> seen;
    for (const auto* list : {&collections.calendars, &collections.contacts})
        for (const VdirCollection& c : *list) {
            // A path that cannot be resolved (a loop of symbolic links) is the
            // sync's to report, naming it.
            std::error_code error;
            // Compares resolved paths, so a symbolic link or a ".." can't hide a repeat; the weak
            // form also accepts folders that don't exist yet.
            const std::filesystem::path p = std::filesystem::weakly_canonical(c.path, error);
            if (error) continue;
            // The repeat is returned as it was spelled, so the message shows what the user wrote.
            for (const std::filesystem::path& q : seen)
                if (p == q) return c.path;
            seen.push_back(p);
        }
    return {};
}

// Lets each failing check set the message and leave in a single return.
int fault(int status, const std::string& message, std::string& said) {
    said = message;
    return status;
}

}  // namespace

// ExitDone alone doesn't mean there are settings: found can still be false, and callers test it
// before relying on config.
int loadConfigOrSay(SyncConfig& config, bool& found) {
    const std::string path = syncConfigPath();
    ConfigError error;
    if (loadSyncConfig(path, config, found, error)) return ExitDone;
    std::fprintf(stderr, "dayvane-data: %s\n", configErrorText(path, error).c_str());
    return StatusConfig;
}

// Calendars and contacts are settled separately: with --calendar /a and a file naming one address
// book, the calendar is /a and the address book stays the file's. The check for repeats comes
// last, as only the final lists matter.
int runCollections(const Options& options, const CollectionArgs& args, SyncCollections& collections,
                   std::string& message) {
    collections = SyncCollections{};
    const std::string path = syncConfigPath();
    SyncConfig config;
    bool found = false;
    ConfigError error;
    if (!loadSyncConfig(path, config, found, error))
        return fault(StatusConfig, configErrorText(path, error), message);
    if (found)
        if (SyncFailure f = collectionsOfConfig(config, path, collections))
            return fault(f.status, f.message, message);
    // The command line's lists replace the file's, each kind on its own; with
    // neither, the data folder's own vdirs are the one of each kind.
    if (!args.calendars.empty()) {
        if (SyncFailure f = collectionsOfFolders(args.calendars, collections.calendars))
            return fault(f.status, f.message, message);
        collections.ownCalendar = ownCollectionOf(collections.calendars, config.ownCalendar);
        // The own collection may be picked without its name matching the configured one, so the
        // name is compared again; the size test must come first, as it guards the index.
        collections.ownCalendarNamed =
            collections.ownCalendar < collections.calendars.size() &&
            collections.calendars[collections.ownCalendar].name == config.ownCalendar;
    } else if (!found || config.calendars.empty()) {
        // Also used when a config file exists but lists no calendars, so a file about address
        // books alone keeps the default calendar.
        collections.calendars = {{"calendar", options.dir + "/calendar", false}};
        collections.ownCalendar = 0;
    }
    if (!args.contacts.empty()) {
        if (SyncFailure f = collectionsOfFolders(args.contacts, collections.contacts))
            return fault(f.status, f.message, message);
        collections.ownContacts = ownCollectionOf(collections.contacts, config.ownContacts);
        collections.ownContactsNamed =
            collections.ownContacts < collections.contacts.size() &&
            collections.contacts[collections.ownContacts].name == config.ownContacts;
    } else if (!found || config.contacts.empty()) {
        collections.contacts = {{"contacts", options.dir + "/contacts", false}};
        collections.ownContacts = 0;
    }
    if (const std::string twice = sharedFolder(collections); !twice.empty()) {
        const std::string why = twice + ": a folder is one collection, of one kind";
        // Any folder option makes it a usage error, even if the other half of the clash is from
        // the file: --calendar /a against a configured address book /a gives ExitUsage. Otherwise
        // the message names the config file.
        if (!args.calendars.empty() || !args.contacts.empty())
            return fault(ExitUsage, why, message);
        return fault(StatusConfig, path + ": " + why, message);
    }
    return ExitDone;
}

// A given folder stands alone and the config isn't read; whether it exists is for the caller to
// check.
int addressBookFolders(const Options& options, const std::string& given, bool isGiven,
                       std::vector<std::string>& folders) {
    folders.clear();
    if (isGiven) {
        folders.push_back(given);
        return ExitDone;
    }
    SyncCollections collections;
    // The calendars are settled here too, so a fault in their configuration also stops a caller
    // that only wants contacts.
    if (const int status = runCollectionsOrSay(options, {}, collections); status != ExitDone)
        return status;
    for (const VdirCollection& c : collections.contacts) folders.push_back(c.path);
    return ExitDone;
}

// Usage faults go through usageError like any bad option; the others are printed with their own
// status.
int runCollectionsOrSay(const Options& options, const CollectionArgs& args,
                        SyncCollections& collections) {
    std::string message;
    const int status = runCollections(options, args, collections, message);
    if (status == ExitDone) return status;
    if (status == ExitUsage) return usageError(message);
    std::fprintf(stderr, "dayvane-data: %s\n", message.c_str());
    return status;
}
