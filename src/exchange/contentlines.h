#pragma once
// The content lines of vCard and iCalendar text: physical lines end in CR LF or
// LF, and a line that starts with a space or a tab continues the one before
// (folding, RFC 6350 3.2 and RFC 5545 3.1).

#include <cstddef>
#include <string>
#include <string_view>

// A physical line that continues the content line before it: one that starts
// with a space or a tab (dropped when the lines are joined).
inline bool continuesContentLine(std::string_view physical) {
    return !physical.empty() && (physical[0] == ' ' || physical[0] == '\t');
}

// The line end of the text's first line, "\r\n" or "\n" (also for a text of
// one line without an end): an editor writes the lines it changes in it.
inline std::string_view lineEndOf(std::string_view text) {
    const size_t end = text.find('\n');
    return end != std::string_view::npos && end > 0 && text[end - 1] == '\r' ? "\r\n" : "\n";
}

// Appends one content line folded at 75 octets, each physical line ended by
// lineEnd: a continuation line starts with a space, which counts among its 75,
// and a cut is never made inside a UTF-8 sequence (in text that is no UTF-8, a
// run of continuation octets is cut after its first octet).
void appendFolded(std::string& out, std::string_view line, std::string_view lineEnd = "\r\n");

struct ContentLine {
    std::string text;  // unfolded, without its line end
    int line = 0;      // its first physical line, from 1
    // The bytes of the text it was written in, [begin, end): its folds and its
    // last line end included, so that an editor can replace it whole.
    size_t begin = 0, end = 0;
};

class ContentLineReader {
public:
    explicit ContentLineReader(std::string_view text) : text_(text) {}

    // The next content line, its folds joined; an empty line is one too. False
    // at the end of the text.
    bool next(ContentLine& line);
    // Joins the next content line onto the line (a quoted-printable value broken
    // with a final "=" goes on there); false at the end.
    bool appendNext(ContentLine& line);
    bool atEnd() const { return pos_ >= text_.size(); }
    size_t position() const { return pos_; }  // where the next content line starts

private:
    bool nextPhysical(std::string_view& line);
    bool folded() const;

    std::string_view text_;
    size_t pos_ = 0;
    int number_ = 0;  // the number of the physical line last taken
};
