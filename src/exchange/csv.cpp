// The CSV reader and writer: one pass over the text, character by character.

#include "exchange/csv.h"

namespace csv {

namespace {

bool isLineEnd(std::string_view text, size_t pos) {
    return text[pos] == '\n' ||
           (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n');
}

// Moves past the line end at pos (CR LF or LF).
size_t skipLineEnd(std::string_view text, size_t pos) { return pos + (text[pos] == '\r' ? 2 : 1); }

}  // namespace

ReadResult read(std::string_view text) {
    ReadResult result;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    auto fail = [&](int line, std::string why) {
        result.records.clear();
        result.errorLine = line;
        result.error = std::move(why);
        return result;
    };
    int line = 1;
    size_t pos = 0;
    while (pos < text.size()) {
        if (isLineEnd(text, pos)) {  // an empty line holds no record
            pos = skipLineEnd(text, pos);
            ++line;
            continue;
        }
        Record record;
        record.line = line;
        for (;;) {  // one field a round
            std::string field;
            if (pos < text.size() && text[pos] == '"') {
                const int opened = line;
                ++pos;
                for (;;) {
                    if (pos >= text.size()) return fail(opened, "a quoted field is not closed");
                    if (text[pos] == '"') {
                        if (pos + 1 < text.size() && text[pos + 1] == '"') {
                            field += '"';
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        break;
                    }
                    if (text[pos] == '\n') ++line;
                    field += text[pos++];
                }
                if (pos < text.size() && text[pos] != ',' && !isLineEnd(text, pos))
                    return fail(line, "text after a quoted field");
            } else {
                while (pos < text.size() && text[pos] != ',' && !isLineEnd(text, pos)) {
                    if (text[pos] == '"') return fail(line, "a quote inside an unquoted field");
                    if (text[pos] == '\r') return fail(line, "a lone carriage return");
                    field += text[pos++];
                }
            }
            record.fields.push_back(std::move(field));
            if (pos < text.size() && text[pos] == ',') {
                ++pos;
                continue;
            }
            break;
        }
        result.records.push_back(std::move(record));
        if (pos < text.size()) {
            pos = skipLineEnd(text, pos);
            ++line;
        }
    }
    return result;
}

std::string line(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        const std::string& f = fields[i];
        if (f.find_first_of(",\"\r\n") == std::string::npos) {
            out += f;
            continue;
        }
        out += '"';
        for (char c : f) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
    return out;
}

}  // namespace csv
