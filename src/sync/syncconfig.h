#pragma once
// The sync's configuration file, ${XDG_CONFIG_HOME:-~/.config}/dayvane/config:
// an INI file that names the calendars and address books as khal and khard
// name theirs, and the sync's settings.
//
//   [calendar personal]
//   path = ~/.local/share/vdirsyncer/calendars/personal
//   [calendar work]
//   path = ~/.local/share/vdirsyncer/work/*     every collection folder below
//   [calendar holidays]
//   path = ~/.local/share/vdirsyncer/calendars/holidays
//   read-only = yes
//   [contacts family]
//   path = ~/.local/share/vdirsyncer/contacts/family
//   [sync]
//   own-calendar = personal
//   own-contacts = family
//   alarm-minutes = 15

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One [calendar NAME] or [contacts NAME] section.
struct CollectionConfig {
    std::string name;       // the section's NAME: the collection's name in the state
    std::string path;       // absolute, "~" expanded; ending "/*": every folder below it
    bool readOnly = false;  // read-only = yes: never written
    int line = 0;           // the section's line in the file, for the errors found later
};

// What the file says; every field as the file leaves it when it does not say.
struct SyncConfig {
    std::vector<CollectionConfig> calendars;  // in the file's order
    std::vector<CollectionConfig> contacts;   // in the file's order
    std::string ownCalendar;  // [sync] own-calendar: a calendar's name; empty: the first writable
    std::string ownContacts;  // [sync] own-contacts: an address book's name; empty: the same rule
    int ownCalendarLine = 0;  // their lines, for the errors found later
    int ownContactsLine = 0;
    std::optional<int> alarmMinutes;  // [sync] alarm-minutes: minutes before an appointment
                                      // its alarm rings (0 or more); none: no alarm
};

// A configuration that cannot be used: where and why.
struct ConfigError {
    int line = 0;        // 1-based; 0 when the fault is the file's as a whole
    std::string reason;  // "unknown setting colour", "no path"
};

// Reads the file's text. home expands a path's leading "~". False, with the
// first fault in error, for a file that is not INI, a section or setting this
// program does not know, a value that is not valid, a collection without a
// path, two of a kind with the same name, or an own collection it does not name.
bool parseSyncConfig(std::string_view text, const std::string& home, SyncConfig& config,
                     ConfigError& error);

// ${XDG_CONFIG_HOME:-$HOME/.config}/dayvane/config (empty when neither is set).
std::string syncConfigPath();

// Reads the file at path into config. A missing file is no configuration:
// found false, true returned. A file that cannot be read or parsed: false,
// with error.
bool loadSyncConfig(const std::string& path, SyncConfig& config, bool& found, ConfigError& error);

// "FILE: line N: REASON" (or "FILE: REASON" for line 0).
std::string configErrorText(const std::string& path, const ConfigError& error);
