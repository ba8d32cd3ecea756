#include "data/notefile.h"

#include <chrono>
#include <cstring>
#include <string>

#include "platform/files.h"

namespace {

constexpr uint8_t CarriageReturn = 13;
constexpr uint8_t LineFeed = 10;
constexpr uint8_t CtrlZ = 26;  // the old end-of-text mark

// Reads the next chunk once the one held is used up; the next byte then, or
// -1 at the end of the file.
int refillNote(NoteReader& reader) {
    while (reader.pos == reader.count && !reader.drained) {
        reader.pos = 0;
        reader.count = reader.file ? reader.file->readSome(reader.chunk, sizeof reader.chunk) : 0;
        reader.drained = reader.count == 0 || (reader.file && reader.file->atEnd());
        const void* mark = std::memchr(reader.chunk, CtrlZ, reader.count);
        reader.mark = mark ? static_cast<size_t>(static_cast<const uint8_t*>(mark) - reader.chunk)
                           : reader.count;
    }
    return reader.pos < reader.count ? reader.chunk[reader.pos] : -1;
}

// The next byte of the note, or -1 at the end of the file; the byte stays unread.
inline int peekNoteByte(NoteReader& reader) {
    return reader.pos < reader.count ? reader.chunk[reader.pos] : refillNote(reader);
}

}  // namespace

NoteFileName noteFileNameFor(unsigned day, unsigned month, unsigned year) {
    // Every listing of the folder names each of its files by this: no
    // strings made on the way.
    char text[3 * 10 + 4];
    size_t n = 0;
    for (const unsigned part : {day, month, year}) {
        char digits[10];
        size_t count = 0;
        unsigned rest = part;
        do {
            digits[count++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        while (count > 0) text[n++] = digits[--count];
    }
    for (const char c : {'.', 'd', 'a', 't'}) text[n++] = c;
    NoteFileName name;
    name.assign(std::string_view(text, n));
    return name;
}

std::optional<DayOfYear> sharedNamePartner(DayOfYear day, unsigned year) {
    // The name is the day's digits, then the month's: another split of the same
    // digits, neither part with a leading zero, names the partner.
    const std::string digits = std::to_string(day.day) + std::to_string(day.month);
    for (size_t split = 1; split < digits.size(); ++split) {
        if (digits[split] == '0') continue;
        const DayOfYear other{static_cast<unsigned>(std::stoul(digits.substr(0, split))),
                              static_cast<unsigned>(std::stoul(digits.substr(split)))};
        if (other == day || other.month < 1 || other.month > 12 || other.day < 1) continue;
        const std::chrono::year_month_day_last last{std::chrono::year{static_cast<int>(year)} /
                                                    std::chrono::month{other.month} /
                                                    std::chrono::last};
        if (other.day <= static_cast<unsigned>(last.day())) return other;
    }
    return std::nullopt;
}

std::vector<uint8_t> noteFileBytes(const NoteLines& note) {
    std::vector<uint8_t> bytes;
    for (const LineText& line : note.line) {
        bytes.insert(bytes.end(), line.chars, line.chars + line.length());
        bytes.push_back(CarriageReturn);
        bytes.push_back(LineFeed);
    }
    return bytes;
}

FileFault writeNoteFile(const NoteFileName& name, const NoteLines& note) {
    const std::vector<uint8_t> bytes = noteFileBytes(note);
    return replaceFile(name.view(), bytes);
}

FileFault writeNoteFiles(std::span<const std::pair<NoteFileName, NoteLines>> notes) {
    NoteFilesWriting writing(notes);
    while (writing.writeNext()) {
    }
    return writing.commit();
}

NoteFilesWriting::NoteFilesWriting(std::span<const std::pair<NoteFileName, NoteLines>> notes)
    : notes_(notes) {
    for (const auto& note : notes_)
        if ((fault_ = FilesReplacement::check(note.first.view()))) return;
}

bool NoteFilesWriting::writeNext() {
    if (fault_ || next_ == notes_.size()) return false;
    const auto& [name, note] = notes_[next_++];
    const std::vector<uint8_t> bytes = noteFileBytes(note);
    fault_ = files_.add({name.view(), bytes});
    return !fault_;
}

FileFault NoteFilesWriting::commit() {
    if (!fault_) fault_ = files_.commit();
    return fault_;
}

bool noteTextEnded(NoteReader& reader) {
    const int c = peekNoteByte(reader);
    return c < 0 || c == CtrlZ;
}

void readNoteLine(NoteReader& reader, LineText& line) {
    line.len = 0;
    for (;;) {
        if (peekNoteByte(reader) < 0) return;  // the text has ended
        // The line's bytes held in the chunk, up to the line's end or the
        // chunk's (the chunk's first Ctrl-Z, found when it was read, ends the
        // text); note lines are short, so a byte loop beats a memchr call.
        const uint8_t* p = reader.chunk + reader.pos;
        const uint8_t* const mark = reader.chunk + reader.mark;
        size_t len = line.len;
        for (; p != mark && *p != CarriageReturn; ++p) {
            // Past 255 characters the line is only skipped up to its end.
            if (len < LineText::capacity) line.chars[len++] = *p;
        }
        line.len = static_cast<uint8_t>(len);
        reader.pos = static_cast<size_t>(p - reader.chunk);
        if (reader.pos == reader.count) continue;  // the line goes on in the next chunk
        if (*p == CtrlZ) return;                   // the text ends here, and stays ended
        ++reader.pos;                              // the carriage return
        if (peekNoteByte(reader) == LineFeed) ++reader.pos;
        return;
    }
}
