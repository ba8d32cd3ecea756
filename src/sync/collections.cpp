#include "sync/collections.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "sync/vdir.h"

namespace {

// Trailing slashes go first, so "/data/work//" gives "work". A lone "/" survives the loop and then
// gives an empty name, which usableCollectionName refuses.
std::string folderName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folders below base that may be collections, in name order.
bool foldersBelow(const std::string& base, std::vector<std::string>& names,
                  std::vector<std::string>& notes) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(base.c_str()), ::closedir);
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat info;
        // With flags of 0 fstatat follows symbolic links, so a link to a folder counts as a
        // folder, and a dangling link is passed over like a plain file.
        if (::fstatat(::dirfd(dir.get()), name.c_str(), &info, 0) != 0 || !S_ISDIR(info.st_mode))
            continue;
        if (!usableCollectionName(name)) {
            notes.push_back("skipped the folder " + base + "/" + name +
                            ": a name with control characters is no collection name");
            continue;
        }
        names.push_back(name);
    }
    // readdir promises no order; sorting keeps the default own collection, the first writable one,
    // the same from run to run.
    std::sort(names.begin(), names.end());
    return true;
}

SyncFailure configFault(const std::string& path, int line, const std::string& reason) {
    return {StatusConfig, configErrorText(path, {line, reason})};
}

SyncFailure expand(const std::vector<CollectionConfig>& list, const char* kind,
                   const std::string& configPath, std::vector<VdirCollection>& out,
                   std::vector<std::string>& notes) {
    for (const CollectionConfig& c : list) {
        const size_t before = out.size();
        if (c.path.ends_with("/*")) {
            const std::string base = c.path.substr(0, c.path.size() - 2);
            std::vector<std::string> names;
            if (!foldersBelow(base, names, notes))
                return configFault(configPath, c.line,
                                   "[" + std::string(kind) + " " + c.name + "]: the folder " +
                                       base + " is not there");
            for (const std::string& name : names)
                out.push_back({name, base + "/" + name, c.readOnly});
        } else {
            out.push_back({c.name, c.path, c.readOnly});
        }
        // Just the entries added for this config line are compared, each with everything before
        // it, so the fault names the later line. With two collections there already and two added,
        // before is 2: index 2 is checked against 0 and 1, index 3 against 0 to 2.
        for (size_t i = before; i < out.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (out[j].name == out[i].name)
                    return configFault(
                        configPath, c.line,
                        "two " + std::string(kind) + " collections named " + out[i].name);
    }
    return {};
}

// own-calendar or own-contacts names a writable collection of the run.
SyncFailure checkOwn(const std::vector<VdirCollection>& list, const std::string& own,
                     const char* kind, const std::string& configPath, int line) {
    if (own.empty()) return {};
    for (const VdirCollection& c : list)
        if (c.name == own)
            return c.readOnly
                       ? configFault(configPath, line,
                                     "own-" + std::string(kind) + " " + own + " is read-only")
                       : SyncFailure{};
    return configFault(
        configPath, line,
        "own-" + std::string(kind) + " " + own + " names no " + kind + " collection");
}

}  // namespace

bool usableCollectionName(std::string_view name) {
    if (name.empty() || name[0] == '.' || name.size() > 255) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, the bytes of UTF-8 letters are negative and would pass for control
        // characters; as unsigned, 0xC3 is 195 and is accepted.
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || u < 0x20 || u == 0x7f;
    });
}

SyncFailure collectionsOfConfig(const SyncConfig& config, const std::string& configPath,
                                SyncCollections& collections) {
    collections = SyncCollections{};
    if (SyncFailure f = expand(config.calendars, "calendar", configPath, collections.calendars,
                               collections.notes))
        return f;
    if (SyncFailure f = expand(config.contacts, "contacts", configPath, collections.contacts,
                               collections.notes))
        return f;
    // The own names are checked before the indices are taken, because ownCollectionOf falls back
    // to the first writable collection without a word when the name is absent or read-only.
    if (SyncFailure f = checkOwn(collections.calendars, config.ownCalendar, "calendar", configPath,
                                 config.ownCalendarLine))
        return f;
    if (SyncFailure f = checkOwn(collections.contacts, config.ownContacts, "contacts", configPath,
                                 config.ownContactsLine))
        return f;
    collections.ownCalendar = ownCollectionOf(collections.calendars, config.ownCalendar);
    collections.ownContacts = ownCollectionOf(collections.contacts, config.ownContacts);
    collections.ownCalendarNamed = !config.ownCalendar.empty();
    collections.ownContactsNamed = !config.ownContacts.empty();
    return {};
}

SyncFailure collectionsOfFolders(const std::vector<std::string>& folders,
                                 std::vector<VdirCollection>& collections) {
    collections.clear();
    for (const std::string& folder : folders) {
        const std::string name = folderName(folder);
        if (!usableCollectionName(name))
            return {StatusUsage, folder + ": a folder name that cannot name a collection"};
        for (const VdirCollection& c : collections)
            if (c.name == name)
                return {StatusUsage, c.path + " and " + folder +
                                         " have one name: collections of a kind need a name each"};
        collections.push_back({name, folder, false});
    }
    return {};
}

size_t ownCollectionOf(const std::vector<VdirCollection>& collections, const std::string& own) {
    // An empty own ends this loop at once, leaving the choice to the first writable collection
    // below.
    for (size_t i = 0; i < collections.size() && !own.empty(); ++i)
        if (collections[i].name == own && !collections[i].readOnly) return i;
    for (size_t i = 0; i < collections.size(); ++i)
        if (!collections[i].readOnly) return i;
    return NoOwnCollection;
}

size_t collectionOfOldPath(const std::string& path, const std::vector<VdirCollection>& collections,
                           size_t fallback) {
    // Paths are compared as exact text, over the whole list before a name is tried: "/old/work/"
    // misses the path "/old/work" here but still finds a collection named work below.
    for (size_t i = 0; i < collections.size(); ++i)
        if (collections[i].path == path) return i;
    const std::string name = folderName(path);
    for (size_t i = 0; i < collections.size(); ++i)
        if (collections[i].name == name) return i;
    return fallback;
}

bool recordedAsCollection(const std::string& recorded, size_t index,
                          const std::vector<VdirCollection>& collections, size_t fallback) {
    if (index >= collections.size()) return false;
    // A usable collection name holds no slash, so a leading one is enough to tell a recorded path
    // from a name.
    if (!recorded.starts_with("/")) return recorded == collections[index].name;
    // Whichever collection has the recorded path settles the answer, so the fallback cannot claim
    // a state whose folder is still in the run.
    for (size_t i = 0; i < collections.size(); ++i)
        if (collections[i].path == recorded) return i == index;
    return fallback == index;
}

std::string qualifiedItemName(const std::string& collection, const std::string& file) {
    return collection + "/" + file;
}

bool splitItemName(const std::string& qualified, std::string& collection, std::string& file) {
    // The first slash is the boundary because the collection's part cannot hold one: "work/a.ics"
    // gives "work" and "a.ics". Once a slash is found both outputs are overwritten, even if the
    // check below then fails.
    const size_t slash = qualified.find('/');
    if (slash == std::string::npos) return false;
    collection = qualified.substr(0, slash);
    file = qualified.substr(slash + 1);
    return usableCollectionName(collection) && usableItemName(file);
}
