// The CSV reader and writer: one pass over the text, character by character.

#include "exchange/csv.h"

namespace csv {

namespace {

// A lone CR is no line end. The caller must pass a pos inside the text.
bool isLineEnd(std::string_view text, size_t pos) {
    return text[pos] == '\n' ||
           (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n');
}

// Moves past the line end at pos (CR LF or LF).
size_t skipLineEnd(std::string_view text, size_t pos) { return pos + (text[pos] == '\r' ? 2 : 1); }

}  // namespace

namespace {

// The record being read, and whether it has passed one of a record's limits.
struct RecordInReading {
    Record record;
    size_t start = 0;  // where it starts in the text

    // Takes a finished field, pos being just past it. The first limit passed gives the reason and
    // later ones don't replace it; from then on the record stays without fields but keeps its line
    // for the report.
    void endField(std::string&& field, size_t pos) {
        if (record.overLimit.empty() && pos - start > MaxRecordBytes)
            record.overLimit =
                "a record longer than " + std::to_string(MaxRecordBytes >> 20) + " MiB";
        // Tested before the push: the 256th field is still kept, the 257th marks the record.
        if (record.overLimit.empty() && record.fields.size() >= MaxRecordFields)
            record.overLimit = "more than " + std::to_string(MaxRecordFields) + " fields";
        if (!record.overLimit.empty()) {
            record.fields.clear();
            return;
        }
        record.fields.push_back(std::move(field));
    }
    // Whether a field may grow: past the limit its characters are only passed over.
    bool full(size_t pos) const { return pos - start > MaxRecordBytes; }
};

}  // namespace

// The outer loop takes a record a round, the inner one a field. A syntax fault or a text limit
// ends the reading through fail, while a record past its own limits is read on to its end, so that
// the next record starts at the right place.
ReadResult read(std::string_view text) {
    ReadResult result;
    // A UTF-8 byte order mark would otherwise become part of the first field.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Drops the records already read, so a faulty text gives none of them.
    auto fail = [&](int line, std::string why) {
        result.records.clear();
        result.errorLine = line;
        result.error = std::move(why);
        return result;
    };
    int line = 1;
    size_t pos = 0;
    size_t fields = 0;  // of the whole text
    while (pos < text.size()) {
        if (isLineEnd(text, pos)) {  // an empty line holds no record
            pos = skipLineEnd(text, pos);
            ++line;
            continue;
        }
        // Tested after empty lines are passed, so blank lines behind the last allowed record don't
        // refuse the text.
        if (result.records.size() >= MaxTextRecords)
            return fail(line, "more than " + std::to_string(MaxTextRecords) + " records");
        RecordInReading reading;
        reading.record.line = line;
        reading.start = pos;
        for (;;) {  // one field a round
            std::string field;
            if (pos < text.size() && text[pos] == '"') {
                // line moves on inside the quotes; an unclosed field is reported where it opened,
                // not at the end of the text.
                const int opened = line;
                ++pos;
                for (;;) {
                    if (pos >= text.size()) return fail(opened, "a quoted field is not closed");
                    if (text[pos] == '"') {
                        // A doubled quote is one quote of the field: "a""b" reads as a"b. Any
                        // other quote closes the field.
                        if (pos + 1 < text.size() && text[pos + 1] == '"') {
                            if (!reading.full(pos)) field += '"';
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        break;
                    }
                    // Counting at LF counts a CR LF inside the quotes once; both its bytes stay in
                    // the field.
                    if (text[pos] == '\n') ++line;
                    if (!reading.full(pos)) field += text[pos];
                    ++pos;
                }
                if (pos < text.size() && text[pos] != ',' && !isLineEnd(text, pos))
                    return fail(line, "text after a quoted field");
            } else {
                while (pos < text.size() && text[pos] != ',' && !isLineEnd(text, pos)) {
                    if (text[pos] == '"') return fail(line, "a quote inside an unquoted field");
                    if (text[pos] == '\r') return fail(line, "a lone carriage return");
                    if (!reading.full(pos)) field += text[pos];
                    ++pos;
                }
            }
            reading.endField(std::move(field), pos);
            // Counts dropped fields too, so records past their limit still use up the text's
            // allowance.
            if (++fields > MaxTextFields)
                return fail(line, "more than " + std::to_string(MaxTextFields) + " fields");
            // A comma promises another field even at the end of the text: "a," gives "a" and an
            // empty field.
            if (pos < text.size() && text[pos] == ',') {
                ++pos;
                continue;
            }
            break;
        }
        result.records.push_back(std::move(reading.record));
        if (pos < text.size()) {
            pos = skipLineEnd(text, pos);
            ++line;
        }
    }
    return result;
}

namespace {

// Quotes a field where read would otherwise split it or refuse it: a"b is written "a""b". Other
// text goes out as it is, blanks included.
void appendField(std::string& out, std::string_view f) {
    if (f.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += f;
        return;
    }
    out += '"';
    for (char c : f) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

void appendLine(std::string& out, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (const std::string_view f : fields) {
        // The comma goes before a field, not after it, so empty fields keep their column: a,
        // nothing and b give a,,b.
        if (!first) out += ',';
        first = false;
        appendField(out, f);
    }
    out += "\r\n";
}

std::string line(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        appendField(out, fields[i]);
    }
    out += "\r\n";
    return out;
}

}  // namespace csv
