/*
 * Turns a SyncState into tab-separated text and back: a header line, then lines for the vdir path,
 * the items and the kept files, told apart by first field and field count. Loading stops at the
 * first line that fits none of these. Saving builds the whole text in memory before
 * replaceFileAtomically puts it in place. The two directions share one layout, so a change to a
 * line's fields must be made in both.
 */
#include "sync/syncstate.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <vector>

#include "sync/records.h"

namespace {

constexpr std::string_view StateHeader = "dayvane-sync 1";

// n tabs give n + 1 fields, empty ones included: "kept\t\t5" gives three, the middle one empty, so
// the caller can tell a line's kind by the exact count.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

FileResult damaged(const std::string& path, int line) {
    return {false, path + ": line " + std::to_string(line) + ": not a sync state"};
}

}  // namespace

// After a failure, state may hold the entries read before the bad line, so the result must be
// looked at first.
FileResult loadSyncState(const std::string& path, SyncState& state) {
    state = SyncState{};
    std::string text;
    bool missing = false;
    FileResult read = readStateFile(path, text, missing);
    if (!read.ok || missing) return read;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // An empty file has no first line and fails here too, unlike a missing one.
    if (!std::getline(lines, line) || line != StateHeader) return damaged(path, 1);
    ++number;
    while (std::getline(lines, line)) {
        ++number;
        const std::vector<std::string> f = splitTabs(line);
        if (f.size() == 2 && f[0] == "vdir") {
            state.vdir = f[1];
        } else if (f.size() == 5 && f[0] == "item" && !f[1].empty() && usableItemName(f[2])) {
            SyncedItem item{f[2], 0, 0};
            if (!parseHash(f[3], item.organiserHash) || !parseHash(f[4], item.vdirHash))
                return damaged(path, number);
            state.items[f[1]] = item;
        } else if (f.size() == 3 && f[0] == "kept" && usableItemName(f[1])) {
            uint64_t hash = 0;
            if (!parseHash(f[2], hash)) return damaged(path, number);
            state.keptFiles[f[1]] = hash;
        } else {
            return damaged(path, number);
        }
    }
    return {};
}

FileResult saveSyncState(const std::string& folder, const std::string& name,
                         const SyncState& state) {
    std::string text = std::string(StateHeader) + "\n";
    text += "vdir\t" + state.vdir + "\n";
    for (const auto& [uid, item] : state.items) {
        if (!usableItemName(uid)) continue;  // a UID no line of the state could hold
        text += "item\t" + uid + "\t" + item.fileName + "\t" + hashText(item.organiserHash) + "\t" +
                hashText(item.vdirHash) + "\n";
    }
    for (const auto& [file, hash] : state.keptFiles)
        text += "kept\t" + file + "\t" + hashText(hash) + "\n";
    return replaceFileAtomically(folder, name, text);
}
