/*
 * Takes physical lines off the text one by one and joins each to the continuation lines after it,
 * all methods sharing one position and one line counter.
 */
#include "exchange/contentlines.h"

bool ContentLineReader::nextPhysical(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Without a final line end this is one past the size, hence the >= tests.
    pos_ = end + 1;
    ++number_;
    return true;
}

bool ContentLineReader::folded() const {
    return pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t');
}

bool ContentLineReader::next(ContentLine& line) {
    if (atEnd()) return false;
    line.line = number_ + 1;
    line.text.clear();
    return appendNext(line.text);
}

bool ContentLineReader::appendNext(std::string& text) {
    std::string_view physical;
    if (!nextPhysical(physical)) return false;
    text.append(physical);
    while (folded()) {
        nextPhysical(physical);
        // Only the first blank marks the fold.
        text.append(physical.substr(1));
    }
    return true;
}
