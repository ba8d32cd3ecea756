#pragma once
// The three-way decision for one UID: the organiser's item, the vdir's item and
// what the last sync left of them. Pure: tested as a table.

#include <functional>

// One UID's two sides, each against the last sync. An item the last sync did not
// see counts as changed on each side that has it.
struct ItemSides {
    bool known = false;             // the last sync left a state for this UID
    bool hasOrganiser = false;      // the organiser has the note or card now
    bool organiserChanged = false;  // added, changed or deleted there since the last sync
    bool hasVdir = false;           // the vdir has the item now
    bool vdirChanged = false;       // added, changed or deleted there since the last sync
};

enum class IncomingAction {
    None,           // nothing comes in (what goes out follows the organiser's side)
    Take,           // the vdir's item goes into the organiser
    Remove,         // deleted in the vdir, unchanged here: delete the note or card
    KeepOther,      // changed on both sides: the organiser's stays, the vdir's is kept aside
    KeepOrganiser,  // deleted in the vdir but changed here: the organiser's goes back
};

// vdirHeld answers whether taking the vdir's item would change nothing in the
// organiser; it is asked only where that decides.
IncomingAction decideIncoming(const ItemSides& sides, const std::function<bool()>& vdirHeld);
