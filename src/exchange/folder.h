#pragma once
// The organiser's data folder as the exchange commands use it: the day marks,
// the note files and the card list, read and written by the organiser's own
// code, so the window, the file names, the 25 lines, the 199 cards, the field
// lengths and the order of the cards are the organiser's. The folder is the
// current directory (the organiser names its files relative to it), and a
// FolderHost must be the host while it is used. A file the organiser would
// have stopped on is a FolderError the folder keeps: the command reports it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/cardfile.h"
#include "data/daymarks.h"
#include "data/notefile.h"
#include "exchange/calendarevent.h"
#include "platform/quiethost.h"

// The host of a command working on a data folder: its clock gives today (the
// day the window is counted from, and the date new files get). Nothing the
// folder code does halts (its faults are FolderErrors): a halt stops at once,
// loudly (QuietHost).
class FolderHost : public QuietHost {
public:
    explicit FolderHost(CivilDay today);
    // The command says what failed in its own words.
    bool reportsRuntimeErrorsOnStandardError() override { return false; }
};

// A file of the data folder that could not be read or written: the run-time
// error the organiser would have stopped with, and what the folder code was
// doing then.
struct [[nodiscard]] FolderError {
    int status = 0;        // the run-time error's number (2 … 103); 0 when none
    int reason = 0;        // the errno of the failing call, 0 when none is known
    bool writing = false;  // saving a file (else reading one)
    std::string file;      // the file's name in the folder
    explicit operator bool() const { return status != 0; }
};

// What a folder error means to a command: a file that is there but shorter than
// its records (read, no failing call), one that cannot be read, one that cannot
// be written.
enum class FolderFailure { Damaged, Unreadable, Unwritable };
FolderFailure failureOf(const FolderError& error);

// The data folder a command has open: the day it counts from, the day marks
// and the card list as the command read them. Each command makes one (25 kB:
// kept off the stack) and hands it to the code that works on the folder.
//
// Its first error is kept (error()): from then on every operation on its
// files does nothing (a read gives none) and an operation that returns a
// FolderError gives that one, so a command that goes on after a read that
// failed writes nothing on what it did not read.
class OpenFolder {
public:
    explicit OpenFolder(CivilDay today) : today_(today) {}
    // The day that is today for the organiser's rules (its year is this year).
    CivilDay today() const { return today_; }
    // The first and last day a note may lie on: 1 January last year, 31 December next year.
    CivilDay windowFirst() const { return {today_.year - 1, 1, 1}; }
    CivilDay windowLast() const { return {today_.year + 1, 12, 31}; }
    bool inWindow(CivilDay day) const;

    // The first file that could not be read or written; none while all could.
    const FolderError& error() const { return error_; }
    // The error is dealt with (a damaged box.dat kept aside): the folder works again.
    void clearError() { error_ = {}; }

    // box.dat into the marks (moved to this year by the file's date).
    FolderError loadMarks();
    // The marks into box.dat, dated today.
    FolderError saveMarks();
    // Every mark cleared (the folder's box.dat is not read).
    void clearMarks() { marks_ = DayMarks{}; }
    // The mark of a day of the window (0 no note, 1 a note; a foreign file may hold others).
    uint16_t& markOf(CivilDay day);
    // The day is marked with exactly 1, as the note commands require.
    bool dayMarked(CivilDay day);

    // The card list as puhnum.dat gave it, and the file read and written.
    CardList& cards() { return cards_; }
    FolderError loadCardList();
    FolderError saveCardList();

    // Takes the fault of an operation on the named file (none: nothing
    // failed) as the folder's error, unless it has one already; gives the
    // folder's error.
    FolderError failed(const FileFault& fault, bool writing, std::string file);

private:
    CivilDay today_;     // the day the window is counted from
    DayMarks marks_;     // the marks of the window, relative to today's year
    CardList cards_;     // puhnum.dat while a command uses it
    FolderError error_;  // the first file that could not be read or written
};

// Keeps the damaged file's bytes under NAME.damaged, or NAME.damaged.2 and on
// when that is another file already: a kept file is never overwritten, and one
// kept by a run that was cut short is found again rather than kept twice.
// Returns the name it is kept under; a failure is run-time error 101 of that
// name, the folder's error (and no name).
std::optional<std::string> keepDamagedFile(OpenFolder& folder, const std::string& name);
// The note file's name of a day ("531994.dat").
std::string noteFileOf(CivilDay day);
// The other day of the window's year whose note file has the same name; none
// for most days.
std::optional<CivilDay> sharedNamePartner(CivilDay day);
bool noteFileExists(CivilDay day);
// Erases the day's note file; false when it cannot (see eraseFile) or a
// failing disk gave the folder an error.
bool eraseNoteFile(OpenFolder& folder, CivilDay day);

struct NoteText {
    std::vector<std::string> lines;  // code page 437, at most 25, as the note panel shows them
    bool longer = false;             // text follows the 25th line (the organiser would drop it)
    int64_t lastWrite = 0;           // the file's last write, seconds since 1970 UTC
};
// Reads the day's note file; none when it is not there or may not be read (a
// refused access), and none with the folder's error when the disk fails to
// give it.
std::optional<NoteText> readNote(OpenFolder& folder, CivilDay day);
// Reads a note file by its name, as readNote does.
std::optional<NoteText> readNoteFile(OpenFolder& folder, const std::string& name);
// The same, but none also for a file whose bytes mayHold says cannot hold what
// is looked for (each line of a note is a run of its file's bytes): a search
// does not split into lines the files that cannot hold its text.
std::optional<NoteText> readNoteFileHolding(OpenFolder& folder, const std::string& name,
                                            const std::function<bool(std::string_view)>& mayHold);
// Replaces the day's note file with the lines, filled up to 25 with lines of one
// space, as a new note of the organiser is.
FolderError writeNote(OpenFolder& folder, CivilDay day, const std::vector<std::string>& lines);
// Writes many days' notes at once, as writeNote would one by one.
FolderError writeNotes(OpenFolder& folder,
                       const std::vector<std::pair<CivilDay, std::vector<std::string>>>& notes);
// The same a note at a time, for a caller that must not hold its thread for
// all of them: made with the notes (their names checked), each written beside
// its file by writeNext (false once all are, or on the folder's error), then
// commit renames them all.
class NotesWriting {
public:
    NotesWriting(OpenFolder& folder,
                 std::vector<std::pair<CivilDay, std::vector<std::string>>> notes);
    NotesWriting(const NotesWriting&) = delete;  // what it writes points into its notes
    NotesWriting& operator=(const NotesWriting&) = delete;
    bool writeNext();
    FolderError commit();

private:
    // A fault of the writing, as the folder's error.
    FolderError failed(const FileFault& fault);

    OpenFolder& folder_;
    std::vector<std::pair<CivilDay, std::vector<std::string>>> notes_;
    std::vector<std::pair<NoteFileName, NoteLines>> files_;
    std::optional<NoteFilesWriting> writing_;
};
