#pragma once
// Comma-separated values as RFC 4180 has them: fields split by commas, records
// by line ends, a field in double quotes may hold commas, line ends and doubled
// quotes. Nothing but the standard library.

#include <string>
#include <string_view>
#include <vector>

namespace csv {

struct Record {
    std::vector<std::string> fields;
    int line = 0;  // the line the record starts on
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

}  // namespace csv
