#pragma once
// The other side's version of a conflict, kept under the data folder's
// sync-conflicts/.

#include <string>
#include <string_view>

#include "sync/vdir.h"

// The name a version is kept under: the item's name cut to a few safe
// characters, then the hash of the version, so that it is short whatever the
// UID, unique, and the same for the same version (a run stopped after keeping
// it and done again keeps one copy, not two).
std::string conflictName(std::string_view itemName, std::string_view extension,
                         std::string_view text);

// Keeps the version under sync-conflicts/ (nothing is written when it is kept
// already) and gives the path it has there, relative to the data folder.
FileResult keepConflictCopy(const std::string& dataFolder, std::string_view itemName,
                            std::string_view extension, std::string_view text, std::string& kept);
