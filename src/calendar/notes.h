#pragma once
// The day notes inside the calendar folder: the note file's name and format,
// the note panel and the printed note. The commands themselves (showNote,
// newNote, deleteNote, printNote) are declared in calendar.h.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/shortstring.h"
#include "widgets/widgets.h"

class DosFile;

inline constexpr int NoteLineCount = 25;  // lines of a note, on screen and in its file

// The note in memory while it is shown or edited; lives for one command.
struct NoteLines {
    LineText line[NoteLineCount];  // line n is line[n - 1], each 0 … 255 characters
};

using NoteFileName = ShortString<12>;

// "531994.dat" for 5 March 1994: day, month, year, no separators, no leading zeros.
NoteFileName noteFileNameFor(unsigned day, unsigned month, unsigned year);
// The file of the cursor day of the shown month and year.
NoteFileName noteFileName();
// Opens a note file for reading; false, once "File not found" has been shown,
// when it cannot be.
bool openNoteFile(const NoteFileName& name, DosFile& file);
// "3.5.1994" for 5 March 1994: month, day, year.
std::string noteDateText(unsigned day, unsigned month, unsigned year);

// The 25 lines as the note file holds them, each followed by CR LF.
std::vector<uint8_t> noteFileBytes(const NoteLines& note);

// Reads a note file line by line by the rules of the organiser's text files: a
// line ends at CR, an LF right after it is skipped, Ctrl-Z or the end of the file
// ends the text, and a line yields at most 255 characters (the rest up to its CR
// is skipped). The file is read a chunk at a time, so any size is fine.
struct NoteReader {
    DosFile* file = nullptr;  // the open note file
    uint8_t chunk[4096];      // bytes read from the file and not used yet
    size_t pos = 0;           // next byte in chunk, 0 … count
    size_t count = 0;         // bytes in chunk
    bool drained = false;     // the file has given its last byte
};
// True when no more text follows: the end of the file or a Ctrl-Z is next.
bool noteTextEnded(NoteReader& reader);
// Reads the next line into line (empty when the text has ended).
void readNoteLine(NoteReader& reader, LineText& line);

// The printed note's first line: 18 spaces, then "3.5. 1994" for 5 March 1994.
std::string printHeaderLine(unsigned day, unsigned month, unsigned year);

// Clears the note panel and draws the cursor day's date bar, then "No messages"
// or "F2 - Save".
void drawNoteHeader(bool noMessages);
// Edits the 25 lines in the note panel until F2.
void editNoteLines(NoteLines& note);
