#pragma once
// Other clients' vCards and the card file: each shows as a card, taken in
// card order until the file holds 199; what the user changed of a card goes
// back into the same vCard, only the fields they changed; a vCard the user
// did not change is never written.

#include <set>
#include <string>
#include <vector>

#include "data/cardfile.h"
#include "exchange/folder.h"
#include "sync/syncengine.h"

struct ForeignCards {
    std::vector<Card> cards;  // the cards that stand for them, after the sync
    std::set<std::string> files;
    std::vector<std::string> listed;  // every item file of the vdir (listed once a run)  // their
                                      // vdir files (the own cards' sync leaves them)
};

// Syncs the other clients' vCards of the vdir with the cards. The data folder
// must be held and be the current folder, the vdir locked.
SyncFailure syncForeignCards(OpenFolder& folder, const SyncPlaces& places, SyncReport& report,
                             ForeignCards& shown);

// The collections the last sync had other clients' items of, by name (an
// older state's one vdir by its folder's name).
std::set<std::string> foreignCardCollections(const std::string& dataFolder);
