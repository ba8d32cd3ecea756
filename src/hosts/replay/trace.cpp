/*
 * Escapes event text and writes finished lines to a file or to memory; a failed file write is only
 * remembered, for flush() to tell.
 */
#include "hosts/replay/trace.h"

#include <cstdint>

namespace {

void appendEscaped(std::string& out, std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (char c : text) {
        // char may be signed, and bytes from 128 up would then compare as negative; as uint8_t,
        // 0xE9 is above 126 and becomes \xE9.
        auto byte = uint8_t(c);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte < 32 || byte > 126) {
            out += "\\x";
            out += Hex[byte >> 4];
            out += Hex[byte & 15];
        } else {
            out += c;
        }
    }
}

}  // namespace

std::string escapeTraceText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    appendEscaped(escaped, text);
    return escaped;
}

TraceFile::~TraceFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool TraceFile::open(const std::string& path) {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    file_ = std::fopen(path.c_str(), "w");
    // An earlier file's failures do not count against the new one.
    writeFailed_ = false;
    return file_ != nullptr;
}

void TraceFile::line(std::string_view line) {
    if (file_ == nullptr) {
        return;
    }
    bool ok = std::fwrite(line.data(), 1, line.size(), file_) == line.size() &&
              std::fputc('\n', file_) != EOF;
    // One failure sticks, whatever later lines do.
    writeFailed_ = writeFailed_ || !ok;
}

bool TraceFile::flush() {
    if (file_ != nullptr && std::fflush(file_) != 0) {
        writeFailed_ = true;
    }
    return !writeFailed_;
}

void TraceText::line(std::string_view line) {
    text_.append(line);
    text_ += '\n';
}

void Trace::append(TraceEscaped escaped) { appendEscaped(line_, escaped.text); }
