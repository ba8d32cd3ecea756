#pragma once
// The replay host's event trace: one event a line, in the order they happen,
// kept in memory and written to a file when one is given.

#include <cstdio>
#include <string>
#include <string_view>

// Text of an event as the trace writes it: a backslash as \\ and every byte
// below 32 or above 126 as \xHH (upper-case hex); all others as they are.
std::string escapeTraceText(std::string_view text);

class Trace {
public:
    Trace() = default;
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // Also writes the events to this file (replaced). False when it cannot be made.
    bool openFile(const std::string& path);
    // Adds one event line (without its line end).
    void add(std::string_view line);
    // Pushes what is buffered to the file; false when the file could not be written.
    bool flush();
    // Every event so far, each line ended by '\n'.
    const std::string& text() const { return text_; }

private:
    std::string text_;          // the whole trace
    FILE* file_ = nullptr;      // the --trace file, or none
    bool writeFailed_ = false;  // a write to file_ failed
};
