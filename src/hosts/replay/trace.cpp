#include "hosts/replay/trace.h"

#include <cstdint>

std::string escapeTraceText(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        auto byte = uint8_t(c);
        if (byte == '\\') {
            escaped += "\\\\";
        } else if (byte < 32 || byte > 126) {
            escaped += "\\x";
            escaped += Hex[byte >> 4];
            escaped += Hex[byte & 15];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

Trace::~Trace() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool Trace::openFile(const std::string& path) {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void Trace::add(std::string_view line) {
    text_.append(line);
    text_ += '\n';
    if (file_ != nullptr) {
        bool ok = std::fwrite(line.data(), 1, line.size(), file_) == line.size() &&
                  std::fputc('\n', file_) != EOF;
        writeFailed_ = writeFailed_ || !ok;
    }
}

bool Trace::flush() {
    if (file_ != nullptr && std::fflush(file_) != 0) {
        writeFailed_ = true;
    }
    return !writeFailed_;
}
