#pragma once
// The day notes inside the calendar folder: the cursor day's note file, the
// note panel and the printed note; the file's format is in data/notefile.h.
// The commands themselves (showNote, newNote, deleteNote, printNote) are
// declared in calendar.h.

#include <string>

#include "data/notefile.h"

class DosFile;

// The file of the cursor day of the shown month and year.
NoteFileName noteFileName();
// Opens a note file for reading; false, once "File not found" has been shown,
// when it cannot be.
bool openNoteFile(const NoteFileName& name, DosFile& file);
// "3.5.1994" for 5 March 1994: month, day, year.
std::string noteDateText(unsigned day, unsigned month, unsigned year);

// The printed note's first line: 18 spaces, then "3.5. 1994" for 5 March 1994.
std::string printHeaderLine(unsigned day, unsigned month, unsigned year);

// Clears the note panel and draws the cursor day's date bar, then "No messages"
// or "F2 - Save".
void drawNoteHeader(bool noMessages);
// Edits the 25 lines in the note panel until F2.
void editNoteLines(NoteLines& note);
