#pragma once
// Comma-separated values as RFC 4180 has them: fields split by commas, records
// by line ends, a field in double quotes may hold commas, line ends and doubled
// quotes. Nothing but the standard library.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace csv {

// The reader's limits, far above what an address book's record holds: past a
// record's, the record is kept without its fields and marked; past a text's,
// the text is refused. They keep the time and memory of a hostile text in
// proportion to its size.
inline constexpr size_t MaxRecordBytes = size_t{1} << 20;
inline constexpr size_t MaxRecordFields = 256;
inline constexpr size_t MaxTextRecords = 100000;
inline constexpr size_t MaxTextFields = 2000000;

struct Record {
    std::vector<std::string> fields;
    int line = 0;           // the line the record starts on
    std::string overLimit;  // why it is past a limit (its fields then dropped); empty if not
};

struct ReadResult {
    std::vector<Record> records;  // empty lines are not records
    int errorLine = 0;            // the line of the first fault; 0 when valid
    std::string error;
    bool ok() const { return errorLine == 0; }
};

// Reads every record; lines may end in CR LF or LF.
ReadResult read(std::string_view text);

// One record as a line ending in CR LF, each field quoted when it holds a comma,
// a quote or a line end.
std::string line(const std::vector<std::string>& fields);
// The same line appended to out.
void appendLine(std::string& out, std::initializer_list<std::string_view> fields);

}  // namespace csv
