// The note commands that show, edit and write the cursor day's note (keys S, N
// and D), and the note panel right of the month grid.

#include "calendar/notes.h"

#include <optional>
#include <string>

#include "calendar/calendar.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/graph.h"
#include "widgets/widgets.h"

namespace {

constexpr int NoteLeft = 260;   // x of every note line and of its editing field
constexpr int NoteRight = 628;  // right end of the editing field
constexpr int FirstLineY = 70;  // line n is at y 70 + 10 × (n − 1)
constexpr int LastLineY = 310;

uint16_t& cursorDayMark() {
    const int slot = yearSlot(calendar.shownYear);
    return dayMarks.mark[slot - 1][calendar.shownMonth - 1][calendar.cursorDay - 1];
}

// The frame around the cursor day that the month view draws around a marked
// day (MarkedDayFrame), or the panel's white that clears it.
void frameCursorDay(Colour colour) {
    SetColor(colour);
    Rectangle(calendar.cursorX - 1, calendar.cursorY - 1, calendar.cursorX + 21,
              calendar.cursorY + 11);
    SetColor(0);
}

void blankNotePanel() { Bar(251, 51, 629, 329); }

// Reads up to 25 lines of the open note file into the panel.
void readAndDrawNote(DosFile& file, NoteLines& note) {
    NoteReader reader;
    reader.file = &file;
    for (int n = 1; n <= NoteLineCount && !noteTextEnded(reader); ++n) {
        readNoteLine(reader, note.line[n - 1]);
        stopOnFault(file.fault());  // before a line the disk cut short is drawn
        OutTextXY(NoteLeft, FirstLineY + 10 * (n - 1), note.line[n - 1].view());
    }
    stopOnFault(file.fault());
}

// The other day of the shown year whose note has the same file name (11 January
// and 1 November share "1112026.dat"), when it is marked; any mark counts, since
// a file that another day may still point to is not to be erased or replaced.
std::optional<DayOfYear> markedPartnerDay() {
    const std::optional<DayOfYear> partner =
        sharedNamePartner({calendar.cursorDay, calendar.shownMonth}, calendar.shownYear);
    const int slot = yearSlot(calendar.shownYear);
    if (!partner || dayMarks.mark[slot - 1][partner->month - 1][partner->day - 1] == 0)
        return std::nullopt;
    return partner;
}

// The cursor day's note file holds the note of the other day of its name: says
// which day that is, until Esc.
void showFileInUse(DayOfYear partner) {
    openMessageBox(23, 250, 213, 300);
    SetColor(0);
    OutTextXY(30, 260, "File in use by the");
    OutTextXY(30, 270, "note of " + noteDateText(partner.day, partner.month, calendar.shownYear));
    OutTextXY(30, 290, "<Esc>");
    while (readBoxKey() != KeyEsc) {
    }
    closeMessageBox(23, 250, 213, 300);
}

}  // namespace

NoteFileName noteFileName() {
    return noteFileNameFor(calendar.cursorDay, calendar.shownMonth, calendar.shownYear);
}

// A note that is not there, or may not be read, is the notice; a failing disk
// is a run-time error.
bool openNoteFile(const NoteFileName& name, DosFile& file) {
    if (file.openRead(name.view())) return true;
    if (!file.missing() && !file.refused()) file.failOpen();
    showFileNotFound();
    return false;
}

void drawNoteHeader(bool noMessages) {
    blankNotePanel();  // in the resting fill, solid white
    SetFillStyle(SolidFill, 0);
    SetColor(15);
    Bar(257, 53, 340, 64);
    OutTextXY(260, 55, noteDateText(calendar.cursorDay, calendar.shownMonth, calendar.shownYear));
    SetColor(0);
    SetFillStyle(SolidFill, 15);
    if (noMessages) {
        OutTextXY(260, 70, "No messages");
    } else {
        SetColor(5);
        OutTextXY(400, 55, "F2 - Save");
        SetColor(0);
    }
}

void editNoteLines(NoteLines& note) {
    int n = 1;
    int y = FirstLineY;
    for (;;) {
        do {
            MoveTo(NoteLeft, y);
            editLine(note.line[n - 1], note.line[n - 1], NoteLeft, NoteRight);
        } while (!lineEditor.fieldDone);
        if (lineEditor.editWentUp) {
            if (n > 1) {
                --n;
                y -= 10;
            }
        } else if (y < LastLineY) {
            ++n;
            y += 10;
        }
        if (lineEditor.editFinished) return;
    }
}

void showNote() {
    if (!dayHasNote()) {
        drawNoteHeader(true);
        return;
    }
    const NoteFileName name = noteFileName();
    DosFile file;
    if (!openNoteFile(name, file)) return;
    drawNoteHeader(false);
    NoteLines note;
    readAndDrawNote(file, note);
    if (!file.close()) raiseFileFault(file.fault());
    // The edit replaces the file only at F2: a note that cannot be written is
    // refused before the user types into it rather than after.
    stopOnFault(checkReplaceable(name.view()));
    editNoteLines(note);
    stopOnFault(writeNoteFile(name, note));
    blankNotePanel();
}

void newNote() {
    if (yearSlot(calendar.shownYear) == 0) return;
    // The file of this name is the other day's note while that day is marked:
    // writing this day's note would replace it.
    if (const std::optional<DayOfYear> partner = markedPartnerDay()) {
        showFileInUse(*partner);
        return;
    }
    const NoteFileName name = noteFileName();
    // A file of this name may be this day's note, or one whose mark was lost:
    // neither is replaced without a question.
    if ((dayHasNote() || fileExists(name.view())) && !askYesNo(AskOverwrite)) return;
    // Whether the note can be written is found out before the user types it.
    stopOnFault(checkReplaceable(name.view()));
    drawNoteHeader(false);
    cursorDayMark() = 1;
    frameCursorDay(MarkedDayFrame);
    // The mark is saved before the note: cut short between the two, a mark
    // without its file says "File not found!" and is written anew, while a file
    // without a mark could not be seen at all.
    saveDayMarks();
    NoteLines note;
    for (LineText& line : note.line) line = " ";
    editNoteLines(note);
    stopOnFault(writeNoteFile(name, note));
    blankNotePanel();
}

void deleteNote() {
    if (!dayHasNote()) {
        beep();
        return;
    }
    if (!askYesNo(AskDelete)) return;
    const NoteFileName name = noteFileName();
    frameCursorDay(White);
    // The file goes before the mark, for the same reason the mark comes first
    // for a new note. It stays while the other day of its name still points to it.
    FileFault erasing;
    const bool found =
        markedPartnerDay() ? fileExists(name.view()) : eraseFile(name.view(), erasing);
    stopOnFault(erasing);
    cursorDayMark() = 0;
    saveDayMarks();
    if (!found) showFileNotFound();
}
