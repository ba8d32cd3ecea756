/*
 * Turns lists of text fields into lines of a state file and back, and guards the reading of such a
 * file. Writing escapes backslash, tab, line feed and carriage return inside a field, so a raw tab
 * or line feed in the text is a separator and nothing else; the reader can therefore cut first and
 * unescape afterwards. Reading checks the file's kind and size before its content is loaded, then
 * compares the header, then hands over one record at a time. The escaping and unescaping switches
 * must stay exact mirrors, or a written state no longer reads back.
 */
#include "sync/records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::string_view Escaped = "\\\t\n\r";

void escapeInto(std::string& out, std::string_view field) {
    if (field.find_first_of(Escaped) == std::string_view::npos) {  // most fields: as they are
        out += field;
        return;
    }
    for (const char c : field) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
}

bool unescapeField(std::string_view field, std::string& out) {
    if (field.find('\\') == std::string_view::npos) {  // most fields: as they are
        out.assign(field);
        return true;
    }
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        // A backslash as the field's last character has nothing to escape, so the field is
        // refused; the same increment otherwise steps onto the escaped character.
        if (++i == field.size()) return false;
        switch (field[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return false;
        }
    }
    return true;
}

}  // namespace

std::string hashText(uint64_t hash) {
    constexpr std::string_view Digits = "0123456789abcdef";
    std::string text(16, '0');
    // Filled from the right, lowest four bits first, so leading zeros stay: 0x1f gives fourteen
    // zeros and then "1f".
    for (size_t i = 16; i-- > 0; hash >>= 4) text[i] = Digits[hash & 0xf];
    return text;
}

// Strict inverse of hashText: exactly 16 digits, upper case refused. On a bad digit the hash is
// left partly built, so use it only when the result is true.
bool parseHash(const std::string& text, uint64_t& hash) {
    if (text.size() != 16) return false;
    hash = 0;
    for (const char c : text) {
        const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (v < 0) return false;
        hash = hash << 4 | static_cast<uint64_t>(v);
    }
    return true;
}

void appendRecord(std::string& text, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first) text += '\t';
        first = false;
        escapeInto(text, field);
    }
    text += '\n';
}

FileResult readStateFile(const std::string& path, std::string& text, bool& missing) {
    text.clear();
    missing = false;
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            missing = true;
            return {};
        }
        return {false, path + ": " + std::strerror(errno)};
    }
    struct stat info;
    FileResult result;
    if (::fstat(fd, &info) != 0)
        result = {false, path + ": " + std::strerror(errno)};
    else if (!S_ISREG(info.st_mode))
        result = {false, path + ": not a regular file"};
    else if (static_cast<size_t>(info.st_size) > MaxStateBytes)
        result = {false, path + ": larger than any sync state (" + std::to_string(info.st_size) +
                             " bytes)"};
    ::close(fd);
    if (!result.ok) return result;
    return readWholeFile(path, text);
}

namespace {

// An empty text fails, since no header was seen. Records ahead of a bad line have already gone to
// take by the time false is returned, so a caller has to reckon with a partial load.
bool readRecords(std::string_view text, std::string_view header, int& line,
                 const std::function<bool(Record&)>& take) {
    line = 1;
    size_t pos = 0;
    bool first = true;
    Record record;  // one for all lines: its fields keep their room from line to line
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) return false;  // a state is always ended by a line end
        const std::string_view content = text.substr(pos, end - pos);
        pos = end + 1;
        if (first) {
            if (content != header) return false;
            first = false;
            continue;
        }
        ++line;
        size_t fields = 0;
        size_t start = 0;
        for (;;) {
            const size_t tab = content.find('\t', start);
            if (fields == record.size()) record.emplace_back();
            // Without a further tab the length is huge and substr cuts it to the rest of the line.
            // An empty line thus yields one empty field, and a trailing tab a last empty one.
            if (!unescapeField(content.substr(start, tab - start), record[fields++])) return false;
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        // Drops what a longer line before left over: after five fields, a line of three must not
        // show the old fourth and fifth.
        record.resize(fields);
        if (!take(record)) return false;
    }
    return !first;
}

}  // namespace

FileResult readStateRecords(const std::string& path, std::string_view header,
                            const std::function<bool(Record&)>& take) {
    std::string text;
    bool missing = false;
    if (FileResult r = readStateFile(path, text, missing); !r.ok || missing) return r;
    int line = 0;
    if (!readRecords(text, header, line, take))
        return {false, path + ": line " + std::to_string(line) + ": not a sync state"};
    return {};
}
