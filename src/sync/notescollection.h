#pragma once
// The organiser's own calendar items: of each noted day's lines that belong to
// no other client's item, one timed item an appointment (UID
// dayvane-YYYYMMDD-HHMM) and one all-day item (dayvane-YYYYMMDD) for the rest,
// as export ics makes them (noteappointments.h). Works in the data folder
// through the organiser's own records, inside a held folder.

#include <map>
#include <optional>
#include <set>

#include "exchange/eventitem.h"
#include "sync/daynotes.h"
#include "sync/foreignevents.h"
#include "sync/synccollection.h"

class NotesCollection : public SyncCollection {
public:
    // alarmMinutes: each appointment's item gets an alarm that many minutes before it.
    NotesCollection(const EventItemCodec& codec, const ForeignShown& others, DayNotes& notes,
                    std::optional<int> alarmMinutes = {})
        : codec_(codec),
          others_(others),
          notes_(notes),
          folder_(notes.folder()),
          alarmMinutes_(alarmMinutes) {}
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
    SyncFailure failure() const override;

private:
    // The days' own lines after taking an item (none: removing the UID's), or
    // why it cannot be taken.
    struct Outcome {
        std::map<CivilDay, std::vector<std::string>> days;  // in the order they are written
        std::vector<CivilDay> order;
        std::string refused;
    };
    Outcome outcome(const std::string& uid, const CalendarEvent* event);
    TakeResult apply(const Outcome& next, const std::string& uid, const CalendarEvent* event);
    std::vector<std::string> ownLines(CivilDay day) const;
    std::vector<std::string> ownLinesOf(CivilDay day, std::vector<std::string> lines) const;
    bool replaceOwnLines(CivilDay day, const std::vector<std::string>& lines);
    std::vector<CalendarEvent> eventsOf(std::string_view text) const;

    const EventItemCodec& codec_;
    const ForeignShown& others_;
    DayNotes& notes_;     // the notes as this run reads them
    OpenFolder& folder_;  // the folder they are of
    std::optional<int> alarmMinutes_;
    // The days that had no own lines when this run first took an item into
    // them, with the items taken: such a day's note is made of all of them
    // together, whichever came first.
    std::map<CivilDay, std::vector<CalendarEvent>> built_;
};

// The lines of a note that are its own: every line but those of the blocks,
// each block found where its lines stand together.
std::vector<bool> othersLinesOf(const std::vector<std::string>& lines,
                                const std::vector<std::vector<std::string>>& blocks);
