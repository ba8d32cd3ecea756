#pragma once
// The organiser's own contacts: one a card (UID dayvane-card-HEX), every card
// but those that stand for other clients' vCards. Works in the data folder
// through the organiser's own records, inside a held folder.

#include <string>
#include <string_view>
#include <vector>

#include "data/cardfile.h"
#include "exchange/folder.h"
#include "sync/synccollection.h"

class CardsCollection : public SyncCollection {
public:
    // others: the cards that stand for other clients' vCards (one of the list's
    // equal cards for each).
    CardsCollection(OpenFolder& folder, const std::vector<Card>& others)
        : folder_(folder), others_(others) {}
    std::string name() const override { return "contacts"; }
    std::string extension() const override { return ".vcf"; }
    SyncFailure items(std::map<std::string, std::string>& items) override;
    ParsedItem parse(std::string_view text) const override;
    bool isOwnUid(std::string_view uid) const override;
    bool holds(std::string_view text) override;
    TakeResult take(const std::string& uid, std::string_view text) override;
    TakeResult remove(const std::string& uid) override;
    SyncFailure failure() const override;

private:
    std::vector<bool> othersCards() const;
    std::vector<std::string> ownUids() const;
    int ownCardNumber(std::string_view uid) const;
    OpenFolder& folder_;  // its card list is the own cards and the others' together
    const std::vector<Card>& others_;
};
