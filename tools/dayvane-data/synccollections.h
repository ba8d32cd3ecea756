#pragma once
// The calendars and address books a command works on: the command line's
// --calendar/--contacts folders, else the configuration file's collections,
// else the data folder's calendar/ and contacts/.

#include <string>
#include <vector>

#include "commands.h"
#include "sync/collections.h"

// The folders named on the command line (empty: none named, the file's or the
// default list stands).
struct CollectionArgs {
    std::vector<std::string> calendars;
    std::vector<std::string> contacts;
};

// The configuration file (syncConfigPath()) into config: 0, with found false
// when there is none (config then says nothing); 78 for a file that is wrong,
// said on standard error. The file's [sync] settings (alarmMinutes) are read
// from here.
int loadConfigOrSay(SyncConfig& config, bool& found);

// The run's collections into collections: 0; on a fault its status (64 for
// the command line's, 78 for the configuration file's) and the message to say.
int runCollections(const Options& options, const CollectionArgs& args, SyncCollections& collections,
                   std::string& message);

// As runCollections, saying a fault on standard error (a usage error as
// usageError says it).
int runCollectionsOrSay(const Options& options, const CollectionArgs& args,
                        SyncCollections& collections);

// Every address book's folder (the birthdays read them all): the one given
// (given true), else the configuration's, else the data folder's contacts/.
// 0, or the status of a bad configuration file, said on standard error.
int addressBookFolders(const Options& options, const std::string& given, bool isGiven,
                       std::vector<std::string>& folders);
