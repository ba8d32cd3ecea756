#pragma once
// The note file of a day: its name, its 25 lines of text with CR LF, and the
// rules by which any text file of the organiser is read back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/shortstring.h"

class DosFile;

inline constexpr int NoteLineCount = 25;  // lines of a note, on screen and in its file

// A note in memory.
struct NoteLines {
    LineText line[NoteLineCount];  // line n is line[n - 1], each 0 … 255 characters
};

using NoteFileName = ShortString<12>;

// "531994.dat" for 5 March 1994: day, month, year, no separators, no leading
// zeros (cut to 12 characters). Five pairs of days share a name.
NoteFileName noteFileNameFor(unsigned day, unsigned month, unsigned year);

// A day of the month: 1 … 31 and 1 … 12.
struct DayOfYear {
    unsigned day = 0;
    unsigned month = 0;
    bool operator==(const DayOfYear&) const = default;
};
// The other day of the year whose note file has the same name (11 January and
// 1 November share "1112026.dat"), counting only days the month has; none for
// most days.
std::optional<DayOfYear> sharedNamePartner(DayOfYear day, unsigned year);

// The 25 lines as the note file holds them, each followed by CR LF.
std::vector<uint8_t> noteFileBytes(const NoteLines& note);
// Replaces the named note file with the 25 lines (atomically, see replaceFile).
FileFault writeNoteFile(const NoteFileName& name, const NoteLines& note);
// Replaces many note files at once (see replaceFiles).
FileFault writeNoteFiles(std::span<const std::pair<NoteFileName, NoteLines>> notes);
// The same a file at a time (see FilesReplacement): made with the notes (each
// name checked; they must outlive it), each written beside its file by
// writeNext (false once all are, or once one fails), then commit. The first
// fault, of a check or a write, is fault(); nothing is written after it.
class NoteFilesWriting {
public:
    explicit NoteFilesWriting(std::span<const std::pair<NoteFileName, NoteLines>> notes);
    bool writeNext();
    FileFault commit();
    const FileFault& fault() const { return fault_; }

private:
    std::span<const std::pair<NoteFileName, NoteLines>> notes_;
    size_t next_ = 0;
    FilesReplacement files_;
    FileFault fault_;
};

// Reads a note file line by line by the rules of the organiser's text files: a
// line ends at CR, an LF right after it is skipped, Ctrl-Z or the end of the file
// ends the text, and a line yields at most 255 characters (the rest up to its CR
// is skipped). The file is read a chunk at a time, so any size is fine. A read
// that fails ends the text; the file's fault() then says so.
struct NoteReader {
    DosFile* file = nullptr;  // the open note file
    uint8_t chunk[4096];      // bytes read from the file and not used yet
    size_t pos = 0;           // next byte in chunk, 0 … count
    size_t count = 0;         // bytes in chunk
    bool drained = false;     // the file has given its last byte
    size_t mark = 0;          // the first Ctrl-Z in chunk, else count
};
// True when no more text follows: the end of the file or a Ctrl-Z is next.
bool noteTextEnded(NoteReader& reader);
// Reads the next line into line (empty when the text has ended).
void readNoteLine(NoteReader& reader, LineText& line);
