// Printing the cursor day's note (key P).

#include <string>

#include "calendar/calendar.h"
#include "calendar/notes.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/graph.h"
#include "widgets/widgets.h"

namespace {

// Sends the header block, every line of the note and the closing empty line.
// False as soon as the printer fails; the job is then abandoned.
bool printNoteLines(NoteReader& reader, PrinterDevice& printer) {
    const CalendarState& c = calendar;
    if (!printer.writeLine(printHeaderLine(c.cursorDay, c.shownMonth, c.shownYear)) ||
        !printer.writeLine("")) {
        return false;
    }
    LineText line;
    while (!noteTextEnded(reader)) {
        readNoteLine(reader, line);
        stopOnFault(reader.file->fault());  // before a line the disk cut short is printed
        if (!printer.writeLine(line.view())) return false;
    }
    stopOnFault(reader.file->fault());
    return printer.writeLine("");
}

}  // namespace

std::string noteDateText(unsigned day, unsigned month, unsigned year) {
    return std::to_string(month) + "." + std::to_string(day) + "." + std::to_string(year);
}

std::string printHeaderLine(unsigned day, unsigned month, unsigned year) {
    return std::string(18, ' ') + std::to_string(month) + "." + std::to_string(day) + ". " +
           std::to_string(year);
}

void printNote() {
    if (!dayHasNote()) return;
    if (!printerReady()) {
        showPrinterNotReady(PrinterBoxPlace::NotePanel);
        return;
    }
    DosFile file;
    if (!openNoteFile(noteFileName(), file)) return;
    const CalendarState& c = calendar;
    PrinterDevice printer;
    bool printed =
        printer.open("Dayvane note " + noteDateText(c.cursorDay, c.shownMonth, c.shownYear));
    if (printed) {
        NoteReader reader;
        reader.file = &file;
        printed = printNoteLines(reader, printer);
    }
    if (!file.close()) raiseFileFault(file.fault());
    // A printer that goes off-line is the user's to fix, not the end of the program.
    if (printer.isOpen() && !printer.close()) printed = false;
    if (!printed) showPrinterNotReady(PrinterBoxPlace::NotePanel);
}
