/*
 * Names a conflict's other version after its item and its content, then writes it unless that same
 * copy is already there.
 */
#include "sync/conflicts.h"

#include <cstdio>

#include "sync/syncengine.h"

namespace {

// Far below any file system's limit of 255 bytes a name.
constexpr size_t MaxStem = 40;

}  // namespace

std::string conflictName(std::string_view itemName, std::string_view extension,
                         std::string_view text) {
    std::string_view stem = itemName;
    // The size test comes first: with a name shorter than the extension the subtraction would wrap
    // and substr would throw.
    if (stem.size() >= extension.size() && stem.substr(stem.size() - extension.size()) == extension)
        stem.remove_suffix(extension.size());
    std::string name;
    for (const char c : stem) {
        if (name.size() == MaxStem) break;
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        // A leading dot is replaced too, so ".a/b" becomes "_a_b".
        name += safe && !(name.empty() && c == '.') ? c : '_';
    }
    // The dash, 16 digits and the terminator take 18 bytes.
    char hash[20];
    std::snprintf(hash, sizeof hash, "-%016llx",
                  static_cast<unsigned long long>(contentHash(text)));
    return name + hash + std::string(extension);
}

FileResult keepConflictCopy(const std::string& dataFolder, std::string_view itemName,
                            std::string_view extension, std::string_view text, std::string& kept) {
    const std::string folder = dataFolder + "/" + SyncConflictsFolder;
    const std::string name = conflictName(itemName, extension, text);
    // Set before any file work, so it is filled in even when a write fails.
    kept = std::string(SyncConflictsFolder) + "/" + name;
    std::string existing;
    // A file of that name with other content is replaced below.
    if (readWholeFile(folder + "/" + name, existing).ok && existing == text) return {};
    if (FileResult r = makeFolder(folder); !r.ok) return r;
    return replaceFileAtomically(folder, name, text);
}
