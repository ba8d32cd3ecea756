// The data folder through the organiser's own records and files.

#include "exchange/folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include "data/daymarks.h"
#include "data/notefile.h"
#include "platform/atomicfile.h"
#include "platform/dos.h"
#include "platform/fileops.h"
#include "platform/files.h"

FolderHost::FolderHost(CivilDay today) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    clock = {static_cast<uint16_t>(today.year),    static_cast<uint16_t>(today.month),
             static_cast<uint16_t>(today.day),     static_cast<uint16_t>(weekdayOf(today)),
             static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
             static_cast<uint16_t>(local.tm_sec)};
}

namespace {

FolderActivity activity;

void doing(bool writing, std::string file) { activity = {writing, std::move(file)}; }

}  // namespace

const FolderActivity& folderActivity() { return activity; }

void FolderHost::halt(int status) { throw FolderHalt{status, errno}; }

bool OpenFolder::inWindow(CivilDay day) const {
    return dayMarksSlot(day.year, today_.year) != 0 && isCalendarDay(day);
}

void OpenFolder::loadMarks() {
    doing(false, DayMarksFileName);
    stopOnFault(loadDayMarksFile(marks_, today_.year));
}

void OpenFolder::saveMarks() {
    doing(true, DayMarksFileName);
    stopOnFault(saveDayMarksFile(marks_, today_.year));
}

namespace {

std::optional<std::string> bytesOf(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies the file to a new name that must not exist yet: an atomic write that
// never replaces a file.
bool copyToNewName(const std::string& from, const std::string& to) {
    const std::optional<std::string> bytes = bytesOf(from);
    if (!bytes) return false;
    const WriteResult r = replaceAtomically(to, *bytes, {.onlyNew = true});
    errno = r.error;
    return r.ok();
}

// Gives the file a second name that must not exist yet (a link, which fails
// rather than replace a file); where the file system has no links, a copy.
bool keepUnder(const std::string& name, const std::string& kept) {
    if (injectedFileFault(FileOp::Create, kept) != 0) return false;
    if (::link(name.c_str(), kept.c_str()) == 0) return true;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EXDEV) return false;
    return copyToNewName(name, kept);
}

}  // namespace

std::string keepDamagedFile(const std::string& name) {
    const std::optional<std::string> damaged = bytesOf(name);
    for (int n = 1;; ++n) {
        std::string kept = name + ".damaged" + (n == 1 ? "" : "." + std::to_string(n));
        doing(true, kept);
        if (fileExists(kept)) {
            if (damaged && bytesOf(kept) == damaged) return kept;
            continue;
        }
        if (!keepUnder(name, kept)) {
            if (errno == EEXIST) continue;
            runtimeError(rteDiskWrite, kept);
        }
        if (const WriteResult synced = syncFolderOf(kept); !synced.ok()) {
            errno = synced.error;
            runtimeError(rteDiskWrite, kept);
        }
        return kept;
    }
}

uint16_t& OpenFolder::markOf(CivilDay day) {
    return marks_.mark[dayMarksSlot(day.year, today_.year) - 1][day.month - 1][day.day - 1];
}

bool OpenFolder::dayMarked(CivilDay day) { return inWindow(day) && markOf(day) == 1; }

namespace {

NoteFileName noteNameOf(CivilDay day) {
    return noteFileNameFor(static_cast<unsigned>(day.day), static_cast<unsigned>(day.month),
                           static_cast<unsigned>(day.year));
}

}  // namespace

std::string noteFileOf(CivilDay day) { return noteNameOf(day).str(); }

std::optional<CivilDay> sharedNamePartner(CivilDay day) {
    const std::optional<DayOfYear> partner =
        sharedNamePartner({static_cast<unsigned>(day.day), static_cast<unsigned>(day.month)},
                          static_cast<unsigned>(day.year));
    if (!partner) return std::nullopt;
    return CivilDay{day.year, static_cast<int>(partner->month), static_cast<int>(partner->day)};
}

bool noteFileExists(CivilDay day) { return fileExists(noteFileOf(day)); }

bool eraseNoteFile(CivilDay day) {
    FileFault fault;
    const bool erased = eraseFile(noteFileOf(day), fault);
    stopOnFault(fault);
    return erased;
}

std::optional<NoteText> readNote(CivilDay day) {
    const std::string name = noteFileOf(day);
    return readNoteFile(name);
}

std::optional<NoteText> readNoteFile(const std::string& name) {
    doing(false, name);
    DosFile file;
    if (!file.openRead(name)) {
        // A note the disk fails to give stops the command, rather than pass
        // for one that is not there: an import would write the day's note
        // without its old lines, a sync delete its event elsewhere.
        if (!file.missing() && !file.refused()) file.failOpen();
        return std::nullopt;
    }
    NoteText note;
    note.lastWrite = file.lastWrite();
    note.lines.reserve(NoteLineCount);
    NoteReader reader;
    reader.file = &file;
    for (int n = 0; n < NoteLineCount && !noteTextEnded(reader); ++n) {
        LineText line;
        readNoteLine(reader, line);
        note.lines.push_back(line.str());
    }
    note.longer = !noteTextEnded(reader);
    stopOnFault(file.fault());
    if (!file.close()) stopOnFault(file.fault());
    return note;
}

namespace {

NoteLines noteOf(const std::vector<std::string>& lines) {
    NoteLines note;
    for (int n = 0; n < NoteLineCount; ++n)
        note.line[n] = n < static_cast<int>(lines.size()) ? std::string_view(lines[n]) : " ";
    return note;
}

}  // namespace

void writeNote(CivilDay day, const std::vector<std::string>& lines) {
    doing(true, noteFileOf(day));
    stopOnFault(writeNoteFile(noteNameOf(day), noteOf(lines)));
}

void writeNotes(const std::vector<std::pair<CivilDay, std::vector<std::string>>>& notes) {
    NotesWriting writing(notes);
    while (writing.writeNext()) {
    }
    writing.commit();
}

NotesWriting::NotesWriting(std::vector<std::pair<CivilDay, std::vector<std::string>>> notes)
    : notes_(std::move(notes)) {
    if (notes_.empty()) return;
    files_.reserve(notes_.size());
    for (const auto& [day, lines] : notes_) files_.emplace_back(noteNameOf(day), noteOf(lines));
    doing(true, noteFileOf(notes_.front().first));
    writing_.emplace(files_);
    stopOnFault(writing_->fault());
}

bool NotesWriting::writeNext() {
    const bool more = writing_ && writing_->writeNext();
    if (writing_) stopOnFault(writing_->fault());
    return more;
}

void NotesWriting::commit() {
    if (writing_) stopOnFault(writing_->commit());
}

void OpenFolder::loadCardList() {
    doing(false, CardFileName);
    stopOnFault(loadCards(cards_));
}

void OpenFolder::saveCardList() {
    doing(true, CardFileName);
    stopOnFault(saveCards(cards_));
}
