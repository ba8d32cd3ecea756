#pragma once
// The organiser's two collections as the sync engine sees them: the noted days
// as iCalendar items (one all-day event a note, UID dayvane-YYYYMMDD) and the
// cards as vCard items (UID dayvane-card-HEX). They work in the data folder
// through the organiser's own records, inside a held folder.

#include "sync/synccollection.h"

class NotesCollection : public SyncCollection {
public:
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
};

class CardsCollection : public SyncCollection {
public:
    std::string name() const override { return "contacts"; }
    std::string extension() const override { return ".vcf"; }
    SyncFailure items(std::map<std::string, std::string>& items) override;
    ParsedItem parse(std::string_view text) const override;
    bool isOwnUid(std::string_view uid) const override;
    bool holds(std::string_view text) override;
    TakeResult take(const std::string& uid, std::string_view text) override;
    TakeResult remove(const std::string& uid) override;
};
