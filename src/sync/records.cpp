#include "sync/records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void escapeInto(std::string& out, std::string_view field) {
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
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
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
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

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

std::string recordLine(const std::vector<std::string_view>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += '\t';
        escapeInto(line, fields[i]);
    }
    line += '\n';
    return line;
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

bool parseRecords(std::string_view text, std::string_view header, std::vector<Record>& records,
                  int& line) {
    records.clear();
    line = 1;
    size_t pos = 0;
    bool first = true;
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
        Record record;
        size_t start = 0;
        for (;;) {
            const size_t tab = content.find('\t', start);
            std::string field;
            if (!unescapeField(content.substr(start, tab - start), field)) return false;
            record.push_back(std::move(field));
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        records.push_back(std::move(record));
    }
    return !first;
}
