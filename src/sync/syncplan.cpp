#include "sync/syncplan.h"

IncomingAction decideIncoming(const ItemSides& s, const std::function<bool()>& vdirHeld) {
    if (!s.vdirChanged) return IncomingAction::None;
    if (!s.organiserChanged) {
        if (!s.hasVdir) return s.hasOrganiser ? IncomingAction::Remove : IncomingAction::None;
        return vdirHeld() ? IncomingAction::None : IncomingAction::Take;
    }
    // Changed on both sides (or first seen on both): equal meanings are no conflict.
    if (!s.hasVdir) return s.hasOrganiser ? IncomingAction::KeepOrganiser : IncomingAction::None;
    if (vdirHeld()) return IncomingAction::None;
    return s.hasOrganiser || s.known ? IncomingAction::KeepOther : IncomingAction::Take;
}
