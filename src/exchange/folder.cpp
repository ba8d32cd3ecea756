// The data folder through the organiser's own records and files.

#include "exchange/folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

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

FolderFailure failureOf(const FolderError& error) {
    if (error.writing) return FolderFailure::Unwritable;
    // Run-time error 100 with no failing call: a file shorter than its records.
    if (error.status == rteDiskRead && error.reason == 0) return FolderFailure::Damaged;
    return FolderFailure::Unreadable;
}

FolderError OpenFolder::failed(const FileFault& fault, bool writing, std::string file) {
    if (fault && !error_) error_ = {fault.code, fault.reason, writing, std::move(file)};
    return error_;
}

bool OpenFolder::inWindow(CivilDay day) const {
    return dayMarksSlot(day.year, today_.year) != 0 && isCalendarDay(day);
}

FolderError OpenFolder::loadMarks() {
    if (error_) return error_;
    return failed(loadDayMarksFile(marks_, today_.year), false, DayMarksFileName);
}

FolderError OpenFolder::saveMarks() {
    if (error_) return error_;
    return failed(saveDayMarksFile(marks_, today_.year), true, DayMarksFileName);
}

namespace {

// Copies the file to a new name that must not exist yet: an atomic write that
// never replaces a file.
bool copyToNewName(const std::string& from, const std::string& to) {
    const std::optional<std::string> bytes = readFileBytes(from);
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

std::optional<std::string> keepDamagedFile(OpenFolder& folder, const std::string& name) {
    if (folder.error()) return std::nullopt;
    const std::optional<std::string> damaged = readFileBytes(name);
    for (int n = 1;; ++n) {
        std::string kept = name + ".damaged" + (n == 1 ? "" : "." + std::to_string(n));
        if (fileExists(kept)) {
            if (damaged && readFileBytes(kept) == damaged) return kept;
            continue;
        }
        if (!keepUnder(name, kept)) {
            if (errno == EEXIST) continue;
            (void)folder.failed({rteDiskWrite, errno, kept}, true, kept);
            return std::nullopt;
        }
        if (const WriteResult synced = syncFolderOf(kept); !synced.ok()) {
            (void)folder.failed({rteDiskWrite, synced.error, kept}, true, kept);
            return std::nullopt;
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

bool eraseNoteFile(OpenFolder& folder, CivilDay day) {
    if (folder.error()) return false;
    const std::string name = noteFileOf(day);
    FileFault fault;
    const bool erased = eraseFile(name, fault);
    return !folder.failed(fault, true, name) && erased;
}

std::optional<NoteText> readNote(OpenFolder& folder, CivilDay day) {
    const std::string name = noteFileOf(day);
    return readNoteFile(folder, name);
}

std::optional<NoteText> readNoteFile(OpenFolder& folder, const std::string& name) {
    return readNoteFileHolding(folder, name, {});
}

std::optional<NoteText> readNoteFileHolding(OpenFolder& folder, const std::string& name,
                                            const std::function<bool(std::string_view)>& mayHold) {
    if (folder.error()) return std::nullopt;
    DosFile file;
    if (!file.openRead(name)) {
        // A note the disk fails to give stops the command, rather than pass
        // for one that is not there: an import would write the day's note
        // without its old lines, a sync delete its event elsewhere.
        if (!file.missing() && !file.refused()) (void)folder.failed(file.openFault(), false, name);
        return std::nullopt;
    }
    NoteText note;
    note.lastWrite = file.lastWrite();
    note.lines.reserve(NoteLineCount);
    NoteReader reader;
    reader.file = &file;
    // The first look reads the first chunk; a file held in it whole whose
    // bytes cannot hold what is looked for is not split into lines.
    if (mayHold && !noteTextEnded(reader) && reader.drained &&
        !mayHold(std::string_view(reinterpret_cast<const char*>(reader.chunk), reader.count))) {
        if (file.fault() || !file.close()) (void)folder.failed(file.fault(), false, name);
        return std::nullopt;
    }
    for (int n = 0; n < NoteLineCount && !noteTextEnded(reader); ++n) {
        LineText line;
        readNoteLine(reader, line);
        note.lines.push_back(line.str());
    }
    note.longer = !noteTextEnded(reader);
    if (file.fault() || !file.close()) {
        (void)folder.failed(file.fault(), false, name);
        return std::nullopt;
    }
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

FolderError writeNote(OpenFolder& folder, CivilDay day, const std::vector<std::string>& lines) {
    if (folder.error()) return folder.error();
    return folder.failed(writeNoteFile(noteNameOf(day), noteOf(lines)), true, noteFileOf(day));
}

FolderError writeNotes(OpenFolder& folder,
                       const std::vector<std::pair<CivilDay, std::vector<std::string>>>& notes) {
    NotesWriting writing(folder, notes);
    while (writing.writeNext()) {
    }
    return writing.commit();
}

// A fault of any of the notes is told as one of the first note's file: the
// writing of them all is what failed.
NotesWriting::NotesWriting(OpenFolder& folder,
                           std::vector<std::pair<CivilDay, std::vector<std::string>>> notes)
    : folder_(folder), notes_(std::move(notes)) {
    if (notes_.empty() || folder_.error()) return;
    files_.reserve(notes_.size());
    for (const auto& [day, lines] : notes_) files_.emplace_back(noteNameOf(day), noteOf(lines));
    writing_.emplace(files_);
    (void)failed(writing_->fault());
}

FolderError NotesWriting::failed(const FileFault& fault) {
    return folder_.failed(fault, true, noteFileOf(notes_.front().first));
}

bool NotesWriting::writeNext() {
    if (!writing_ || folder_.error()) return false;
    const bool more = writing_->writeNext();
    return !failed(writing_->fault()) && more;
}

FolderError NotesWriting::commit() {
    if (!writing_ || folder_.error()) return folder_.error();
    return failed(writing_->commit());
}

FolderError OpenFolder::loadCardList() {
    if (error_) return error_;
    return failed(loadCards(cards_), false, CardFileName);
}

FolderError OpenFolder::saveCardList() {
    if (error_) return error_;
    return failed(saveCards(cards_), true, CardFileName);
}
