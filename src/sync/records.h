#pragma once
// The sync's own state files: a header line, then one record a line, its
// fields split by tabs, each field escaped so that any text fits. Read with
// bounds, so that a damaged or hostile file is refused instead of filling the
// memory, and never from anything but a regular file (a FIFO would block).

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "sync/vdir.h"

using Record = std::vector<std::string>;

// Larger than the state of any data folder (5,000 events are about a megabyte).
inline constexpr size_t MaxStateBytes = 64u << 20;

// A hash as 16 hex digits, and back (false for anything else).
std::string hashText(uint64_t hash);
bool parseHash(const std::string& text, uint64_t& hash);

// Adds one line of fields, ended by "\n", to the text.
void appendRecord(std::string& text, std::initializer_list<std::string_view> fields);
// Reads a whole state file into text: a missing file is empty text; a file that
// is not regular or larger than the bound is refused with the reason.
FileResult readStateFile(const std::string& path, std::string& text, bool& missing);
// Reads a state file's records after its header, one at a time into the same
// Record, and gives each to take. A missing file has none; a file whose header
// is not that one, with a broken escape, or with a record take refuses fails,
// naming its line.
FileResult readStateRecords(const std::string& path, std::string_view header,
                            const std::function<bool(Record&)>& take);
