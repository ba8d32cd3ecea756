/*
 * Turns the INI text of the sync's configuration into a SyncConfig, or into one ConfigError with a
 * line and a reason. loadSyncConfig reads the file and hands its text to parseSyncConfig, which
 * checks the raw bytes before inih sees them. inih then calls onSetting for a setting, and
 * takeSetting stores the value through the shared Parse. Checks that need the whole file come
 * last, and they search the text again, because inih passes no line numbers to the callback.
 */
#include "sync/syncconfig.h"

#include <ini.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <sstream>

#include "sync/collections.h"
#include "sync/records.h"

namespace {

// Larger than any hand-written configuration; a bigger file is no configuration.
constexpr size_t MaxConfigBytes = 1u << 20;
// The longest line inih reads whole (its INI_MAX_LINE, 200, with the line end).
constexpr size_t MaxLineBytes = 198;

// Reaches the callback through inih's untyped user pointer. It refers to the caller's objects, so
// it must not outlive the parseSyncConfig call that builds it.
struct Parse {
    const std::string& home;
    SyncConfig& config;
    ConfigError& error;
    std::vector<std::string> sections;                      // each section header seen, by its line
    std::string lastSection;                                // the section of the last setting
    // The section is kept with its name, so path may stand once in [calendar a] and once in
    // [calendar b].
    std::vector<std::pair<std::string, std::string>> seen;  // (section, key): once each
};

// Sets the reason only; parseSyncConfig adds the line from inih's result. It returns false so that
// a caller can fail in one return statement.
bool fail(Parse& p, std::string reason) {
    p.error.reason = std::move(reason);
    return false;
}

std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// "calendar NAME" to its kind and name.
bool splitSection(const std::string& section, std::string& kind, std::string& name) {
    // Only the first blank separates, so "calendar my work" gives the kind "calendar" and the name
    // "my work". A bare "calendar" has no blank and is refused, as only "sync" may stand alone.
    const size_t space = section.find_first_of(" \t");
    if (space == std::string::npos) {
        kind = section;
        name.clear();
        return section == "sync";
    }
    kind = section.substr(0, space);
    name = trimmed(std::string_view(section).substr(space));
    return kind == "calendar" || kind == "contacts";
}

bool expandPath(Parse& p, const std::string& value, std::string& path) {
    if (value.empty()) return fail(p, "path is empty");
    if (value == "~" || value.starts_with("~/")) {
        if (p.home.empty()) return fail(p, "path starts with ~ but HOME is not set");
        // Dropping just the "~" keeps the slash: with home "/home/u", "~/cal" becomes
        // "/home/u/cal". A form such as "~other/cal" matches no branch and is refused.
        path = p.home + value.substr(1);
    } else if (value.starts_with("/")) {
        path = value;
    } else {
        return fail(p, "path " + value + " is neither absolute nor under ~");
    }
    if (path.find('\0') != std::string::npos) return fail(p, "path holds a NUL byte");
    return true;
}

// The words are matched exactly, so "Yes" is refused. The flag keeps its value on failure.
bool yesNo(Parse& p, const std::string& key, const std::string& value, bool& flag) {
    if (value == "yes" || value == "true" || value == "on" || value == "1") {
        flag = true;
        return true;
    }
    if (value == "no" || value == "false" || value == "off" || value == "0") {
        flag = false;
        return true;
    }
    return fail(p, key + " must be yes or no, not " + value);
}

// Finds the section's entry or appends one, which keeps the file's order. The reference points
// into the vector and holds only until the next entry is appended.
CollectionConfig& collectionOf(Parse& p, const std::string& kind, const std::string& name) {
    std::vector<CollectionConfig>& list =
        kind == "calendar" ? p.config.calendars : p.config.contacts;
    for (CollectionConfig& c : list)
        if (c.name == name) return c;
    list.push_back({name, "", false, 0});
    return list.back();
}

bool takeSetting(Parse& p, const std::string& section, const std::string& key,
                 const std::string& value) {
    std::string kind, name;
    if (!splitSection(section, kind, name)) {
        if (section.empty()) return fail(p, key + " outside of a section");
        return fail(p, "unknown section [" + section + "]");
    }
    // Checked before anything is stored, so a repeated key cannot overwrite the first value. By
    // default inih also passes an indented continuation line as the same key again, which is
    // refused here too.
    if (std::find(p.seen.begin(), p.seen.end(), std::pair{section, key}) != p.seen.end())
        return fail(p, key + " given twice in [" + section + "]");
    p.seen.emplace_back(section, key);
    if (kind == "sync") {
        if (key == "own-calendar") {
            p.config.ownCalendar = value;
        } else if (key == "own-contacts") {
            p.config.ownContacts = value;
        } else if (key == "alarm-minutes") {
            int minutes = 0;
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), minutes);
            // from_chars stops at the first character that is no digit, so "15m" parses as 15 but
            // end is not the end of the value, and it is refused. "-5" parses whole and fails the
            // range check; a number too large for int sets ec.
            if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
                minutes < 0)
                return fail(
                    p, "alarm-minutes must be a whole number of minutes (0 or more), not " + value);
            // A 0 is stored as a value, which differs from the empty optional that means no alarm.
            p.config.alarmMinutes = minutes;
        } else {
            return fail(p, "unknown setting " + key + " in [sync]");
        }
        return true;
    }
    if (!usableCollectionName(name))
        return fail(p, "[" + section + "]: a " + kind +
                           " needs a name without slashes, control characters or a leading dot");
    CollectionConfig& c = collectionOf(p, kind, name);
    if (key == "path") return expandPath(p, value, c.path);
    if (key == "read-only") return yesNo(p, key, value, c.readOnly);
    return fail(p, "unknown setting " + key + " in [" + section + "]");
}

int onSetting(void* user, const char* section, const char* key, const char* value) {
    Parse& p = *static_cast<Parse*>(user);
    // inih takes 0 as an error and returns the line number of the first one from ini_parse_string.
    return takeSetting(p, section, key, value) ? 1 : 0;
}

// The line of each section header, for the faults found once the whole file
// is read (inih gives the line of a setting's fault only).
int sectionLine(std::string_view text, const std::string& kind, const std::string& name) {
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::string t = trimmed(line);
        // The size check comes first because front() needs a string that is not empty.
        if (t.size() < 2 || t.front() != '[') continue;
        const size_t close = t.find(']');
        if (close == std::string::npos) continue;
        std::string k, n;
        // Both sides are compared after splitting, so extra blanks between kind and name do not
        // matter. In "[calendar work]" the bracket closes at index 14, and the 13 characters
        // between are split.
        if (splitSection(trimmed(std::string_view(t).substr(1, close - 1)), k, n) && k == kind &&
            n == name)
            return number;
    }
    return 0;
}

int settingLine(std::string_view text, const std::string& key) {
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    bool inSync = false;
    while (std::getline(lines, line)) {
        ++number;
        const std::string t = trimmed(line);
        if (t.starts_with("[")) inSync = t.starts_with("[sync]");
        // Requiring "=" after the key keeps a longer name that begins the same from matching. For
        // "own-calendar = personal" the rest after 12 characters trims to "= personal".
        if (inSync && t.starts_with(key) && trimmed(t.substr(key.size())).starts_with("="))
            return number;
    }
    return 0;
}

// The own collection a "/*" path may hold is known once its folders are
// listed (collectionsOfConfig); the others are checked here.
bool checkOwn(const std::vector<CollectionConfig>& list, const std::string& own, const char* kind,
              int line, ConfigError& error) {
    if (own.empty()) return true;
    for (const CollectionConfig& c : list)
        if (c.path.ends_with("/*")) return true;
    for (const CollectionConfig& c : list) {
        if (c.name != own) continue;
        // collectionOf keeps one entry for each name, so the first match settles it.
        if (!c.readOnly) return true;
        error = {line, std::string("own-") + kind + " " + own + " is read-only"};
        return false;
    }
    error = {line, std::string("own-") + kind + " " + own + " names no [" + kind + " " + own + "]"};
    return false;
}

}  // namespace

bool parseSyncConfig(std::string_view text, const std::string& home, SyncConfig& config,
                     ConfigError& error) {
    config = SyncConfig{};
    error = ConfigError{};
    // inih reads a C string and would end at the first NUL, silently dropping every setting after
    // it.
    if (text.find('\0') != std::string_view::npos) {
        error = {0, "not a text file (a NUL byte)"};
        return false;
    }
    // inih reads a line of up to 199 bytes and takes the rest for the next
    // line: a longer one is refused here, by its own line number.
    size_t start = 0;
    // With <= the last line is checked even without a line end; start then becomes size + 1 and
    // ends the loop.
    for (int line = 1; start <= text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end - start > MaxLineBytes) {
            error = {line, "longer than " + std::to_string(MaxLineBytes) + " bytes"};
            return false;
        }
        start = end + 1;
    }
    Parse p{home, config, error, {}, {}, {}};
    // A string_view need not end in a NUL, which ini_parse_string needs.
    const std::string copy(text);
    const int bad = ini_parse_string(copy.c_str(), onSetting, &p);
    if (bad != 0) {
        // A negative result is a failure of inih itself and no line number, so it becomes 0, the
        // file as a whole.
        error.line = bad < 0 ? 0 : bad;
        // A syntax error never reaches the callback, so no reason has been set for it.
        if (error.reason.empty()) error.reason = "not a line of an INI file";
        return false;
    }
    for (const char* kind : {"calendar", "contacts"}) {
        std::vector<CollectionConfig>& list =
            std::string_view(kind) == "calendar" ? config.calendars : config.contacts;
        for (CollectionConfig& c : list) {
            // Set before the path check, whose error carries it.
            c.line = sectionLine(text, kind, c.name);
            if (c.path.empty()) {
                error = {c.line, "[" + std::string(kind) + " " + c.name + "] has no path"};
                return false;
            }
        }
    }
    config.ownCalendarLine = settingLine(text, "own-calendar");
    config.ownContactsLine = settingLine(text, "own-contacts");
    // The && stops at a calendar fault, so the contacts check cannot overwrite its error.
    return checkOwn(config.calendars, config.ownCalendar, "calendar", config.ownCalendarLine,
                    error) &&
           checkOwn(config.contacts, config.ownContacts, "contacts", config.ownContactsLine, error);
}

std::string syncConfigPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is passed over, and HOME is tried next.
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/dayvane/config";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/dayvane/config";
    return {};
}

bool loadSyncConfig(const std::string& path, SyncConfig& config, bool& found, ConfigError& error) {
    config = SyncConfig{};
    found = false;
    if (path.empty()) return true;
    std::string text;
    bool missing = false;
    // A folder above it that this user may not search (another user's home)
    // or that is a file holds no configuration of this user's.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 && (errno == EACCES || errno == ENOTDIR)) return true;
    if (FileResult r = readStateFile(path, text, missing); !r.ok) {
        const std::string prefix = path + ": ";
        // configErrorText puts the path in front again, so it is cut here to keep it from showing
        // twice.
        error = {0, r.error.starts_with(prefix) ? r.error.substr(prefix.size()) : r.error};
        // The file counts as found though it could not be read, which sets this apart from having
        // no configuration.
        found = true;
        return false;
    }
    if (missing) return true;
    found = true;
    if (text.size() > MaxConfigBytes) {
        error = {0, "larger than a megabyte: not a configuration"};
        return false;
    }
    const char* home = std::getenv("HOME");
    // Without HOME the configuration still parses, and only a path starting with "~" fails.
    return parseSyncConfig(text, home != nullptr ? home : "", config, error);
}

std::string configErrorText(const std::string& path, const ConfigError& error) {
    if (error.line == 0) return path + ": " + error.reason;
    return path + ": line " + std::to_string(error.line) + ": " + error.reason;
}
