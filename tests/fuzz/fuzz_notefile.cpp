// A note file read line by line, as the note panel reads it, to its end.

#include "data/notefile.h"
#include "fuzzhost.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enterFuzzFolder();
    putInput("20122026.dat", data, size);
    try {
        DosFile file;
        if (!file.openRead("20122026.dat")) abort();
        static NoteReader reader;
        reader = NoteReader{};
        reader.file = &file;
        NoteLines note;
        for (int n = 0; !noteTextEnded(reader); n = (n + 1) % NoteLineCount) {
            readNoteLine(reader, note.line[n]);
        }
        file.close();
        (void)noteFileBytes(note);
    } catch (const FuzzHalt&) {
    }
    return 0;
}
