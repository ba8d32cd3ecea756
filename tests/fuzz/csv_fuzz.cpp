// Any bytes through the CSV reader and the card entries made of it; a record
// written by the writer reads back as the same fields.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/cardexchange.h"
#include "exchange/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const csv::ReadResult read = csv::read(text);
    (void)contactsFromCsv(text);
    // A record past a limit keeps none of its fields, and none keeps more than the limit.
    for (const csv::Record& r : read.records)
        if ((!r.overLimit.empty() && !r.fields.empty()) || r.fields.size() > csv::MaxRecordFields)
            __builtin_trap();
    // A record the writer writes reads back as the same fields (but one empty
    // field, which is an empty line, and no record). The empty line in front
    // keeps a field starting with a byte order mark from being taken for one.
    if (read.ok() && !read.records.empty() && read.records[0].overLimit.empty()) {
        const std::vector<std::string>& fields = read.records[0].fields;
        const csv::ReadResult again = csv::read("\r\n" + csv::line(fields));
        const bool emptyLine = fields.size() == 1 && fields[0].empty();
        if (!emptyLine &&
            (!again.ok() || again.records.size() != 1 || again.records[0].fields != fields))
            __builtin_trap();
    }
    return 0;
}
