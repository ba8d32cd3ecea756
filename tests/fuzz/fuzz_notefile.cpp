// A note file read line by line, as the note panel reads it, to its end; its
// first 25 lines, written as a note file and read again, are the same lines.

#include "data/notefile.h"
#include "fuzzhost.h"
#include "platform/files.h"

namespace {

// Reads the named file's lines to the end of its text; the first 25 stay in note.
void readNote(const char* name, NoteLines& note) {
    DosFile file;
    if (!file.openRead(name)) abort();
    static NoteReader reader;
    reader = NoteReader{};
    reader.file = &file;
    LineText line;
    for (int n = 0; !noteTextEnded(reader); ++n) {
        readNoteLine(reader, n < NoteLineCount ? note.line[n] : line);
    }
    file.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enterFuzzFolder();
    putInput("20122026.dat", data, size);
    try {
        NoteLines note;
        readNote("20122026.dat", note);
        const std::vector<uint8_t> bytes = noteFileBytes(note);
        putInput("21122026.dat", bytes.data(), bytes.size());
        NoteLines again;
        readNote("21122026.dat", again);
        for (int n = 0; n < NoteLineCount; ++n)
            if (again.line[n].view() != note.line[n].view()) __builtin_trap();
    } catch (const FuzzHalt&) {
    }
    return 0;
}
