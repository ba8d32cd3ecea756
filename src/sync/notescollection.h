#pragma once
// The organiser's own calendar items: one a noted day (UID dayvane-YYYYMMDD),
// holding the note's lines that belong to no other client's item. Works in the
// data folder through the organiser's own records, inside a held folder.

#include "exchange/eventitem.h"
#include "sync/daynotes.h"
#include "sync/foreignevents.h"
#include "sync/synccollection.h"

class NotesCollection : public SyncCollection {
public:
    NotesCollection(const EventItemCodec& codec, const ForeignShown& others, DayNotes& notes)
        : codec_(codec), others_(others), notes_(notes) {}
    std::string name() const override { return "calendar"; }
    std::string extension() const override { return ".ics"; }
    SyncFailure items(std::map<std::string, std::string>& items) override;
    ParsedItem parse(std::string_view text) const override;
    bool isOwnUid(std::string_view uid) const override;
    // A note's day within the window.
    bool withinReach(std::string_view uid) const override;
    std::string significantText(std::string_view text) const override;
    bool holds(std::string_view text) override;
    TakeResult take(const std::string& uid, std::string_view text) override;
    TakeResult remove(const std::string& uid) override;
    bool lostAtOnce(const std::vector<std::string>& uids) override;

private:
    std::vector<std::string> ownLines(CivilDay day) const;
    std::vector<std::string> ownLinesOf(CivilDay day, std::vector<std::string> lines) const;
    bool replaceOwnLines(CivilDay day, const std::vector<std::string>& lines);
    std::vector<CalendarEvent> eventsOf(std::string_view text) const;

    const EventItemCodec& codec_;
    const ForeignShown& others_;
    DayNotes& notes_;  // the notes as this run reads them
};

// The lines of a note that are its own: every line but those of the blocks,
// each block found where its lines stand together.
std::vector<bool> othersLinesOf(const std::vector<std::string>& lines,
                                const std::vector<std::vector<std::string>>& blocks);
