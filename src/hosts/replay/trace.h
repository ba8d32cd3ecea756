#pragma once
// The replay host's event trace: one event a line, in the order they happen,
// handed to a sink as each happens. Without a sink no line is built at all, so
// a run without --trace pays nothing for it and keeps nothing of it.

#include <charconv>
#include <concepts>
#include <cstdio>
#include <string>
#include <string_view>

// Text of an event as the trace writes it: a backslash as \\ and every byte
// below 32 or above 126 as \xHH (upper-case hex); all others as they are.
std::string escapeTraceText(std::string_view text);

// Where the trace's lines go.
class TraceSink {
public:
    virtual ~TraceSink() = default;
    // Takes one event line (without its line end).
    virtual void line(std::string_view line) = 0;
};

// The --trace file: lines are written as they come, through the C library's buffer.
class TraceFile final : public TraceSink {
public:
    TraceFile() = default;
    ~TraceFile() override;
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Makes (or replaces) the file. False when it cannot be made.
    bool open(const std::string& path);
    void line(std::string_view line) override;
    // Pushes what is buffered to the file; false when some line could not be written.
    bool flush();

private:
    FILE* file_ = nullptr;      // the open file, or none
    bool writeFailed_ = false;  // a write to file_ failed
};

// Every line kept in memory, each ended by '\n': for tests that run the host in-process.
class TraceText final : public TraceSink {
public:
    void line(std::string_view line) override;
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Text to be escaped as the trace writes it, once a line is built.
struct TraceEscaped {
    std::string_view text;
};

class Trace {
public:
    // The sink the lines go to; none: the trace is off.
    void setSink(TraceSink* sink) { sink_ = sink; }
    bool on() const { return sink_ != nullptr; }

    // Adds one event line made of these parts (texts, characters, numbers,
    // escaped texts); builds nothing when the trace is off.
    template <typename... Parts>
    void add(const Parts&... parts) {
        if (sink_ == nullptr) {
            return;
        }
        line_.clear();
        (append(parts), ...);
        sink_->line(line_);
    }

private:
    void append(std::string_view text) { line_ += text; }
    void append(const char* text) { line_ += text; }
    void append(char c) { line_ += c; }
    void append(TraceEscaped escaped);
    template <std::integral Number>
    requires(!std::same_as<Number, char> && !std::same_as<Number, bool>) void append(Number n) {
        char digits[24];
        auto [end, error] = std::to_chars(digits, digits + sizeof digits, n);
        static_cast<void>(error);  // 24 characters hold every integer
        line_.append(digits, end);
    }

    TraceSink* sink_ = nullptr;  // where the lines go; none while the trace is off
    std::string line_;           // the line being built, its storage reused
};
