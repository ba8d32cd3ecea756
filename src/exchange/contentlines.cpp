/*
 * Splits text into physical lines, joins folded ones into content lines, and writes a line out
 * folded. next starts a line and hands it to appendNext, which goes on taking physical lines while
 * folded sees a continuation ahead. Both move the same pos_ and number_, so reading runs forward
 * through the text.
 */
#include "exchange/contentlines.h"

#include <algorithm>

bool ContentLineReader::nextPhysical(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    ++number_;
    return true;
}

bool ContentLineReader::folded() const {
    // The bound comes first: after a last line without a line end pos_ is one past the size, where
    // substr would throw.
    return pos_ < text_.size() && continuesContentLine(text_.substr(pos_, 1));
}

bool ContentLineReader::next(ContentLine& line) {
    if (atEnd()) return false;
    line.line = number_ + 1;
    line.text.clear();
    line.begin = pos_;
    return appendNext(line);
}

bool ContentLineReader::appendNext(ContentLine& line) {
    std::string_view physical;
    if (!nextPhysical(physical)) return false;
    line.text.append(physical);
    while (folded()) {
        nextPhysical(physical);
        line.text.append(physical.substr(1));
    }
    line.end = std::min(pos_, text_.size());  // the last line may have no line end
    return true;
}

void appendFolded(std::string& out, std::string_view line, std::string_view lineEnd) {
    constexpr size_t Width = 75;
    size_t width = Width;
    while (line.size() > width) {
        // 160 ASCII bytes go out as 75, 74 and 11.
        size_t cut = width;
        while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        out.append(line.substr(0, cut));
        out.append(lineEnd);
        out += ' ';
        line.remove_prefix(cut);
        width = Width - 1;  // the space that starts a continuation counts
    }
    out.append(line);
    out.append(lineEnd);
}
