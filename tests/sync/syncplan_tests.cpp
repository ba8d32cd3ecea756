/*
 * Checks decideIncoming, the choice of what to do with one item of the vdir, row by row against a
 * table: each row gives the state of both sides since the last sync, whether the vdir's item is
 * already held, and the action expected. No file is read and no sync is run, so a further case is
 * one more row.
 */
#include <gtest/gtest.h>

#include "support/casename.h"
#include "sync/syncplan.h"

namespace {

struct PlanCase {
    const char* name;
    ItemSides sides;  // known, hasOrganiser, organiserChanged, hasVdir, vdirChanged
    bool vdirHeld;    // taking the vdir's item would change nothing
    IncomingAction expected;
};

// A side whose item was deleted counts as changed: "deleted in the vdir" has hasVdir false and
// vdirChanged true. On a first sync known is false, and a side that has the item counts as changed
// while one without it does not. Where vdirHeld is true the action is None, even with both sides
// changed.
const PlanCase planCases[] = {
    {"unchanged both", {true, true, false, true, false}, false, IncomingAction::None},
    {"changed in the organiser", {true, true, true, true, false}, false, IncomingAction::None},
    {"deleted in the organiser", {true, false, true, true, false}, false, IncomingAction::None},
    {"changed in the vdir", {true, true, false, true, true}, false, IncomingAction::Take},
    {"changed in the vdir to the same",
     {true, true, false, true, true},
     true,
     IncomingAction::None},
    {"deleted in the vdir", {true, true, false, false, true}, false, IncomingAction::Remove},
    {"deleted on both", {true, false, true, false, true}, false, IncomingAction::None},
    {"changed on both", {true, true, true, true, true}, false, IncomingAction::KeepOther},
    {"changed on both to the same", {true, true, true, true, true}, true, IncomingAction::None},
    {"deleted in the organiser, changed in the vdir",
     {true, false, true, true, true},
     false,
     IncomingAction::KeepOther},
    {"changed in the organiser, deleted in the vdir",
     {true, true, true, false, true},
     false,
     IncomingAction::KeepOrganiser},
    {"first sync, organiser only", {false, true, true, false, false}, false, IncomingAction::None},
    {"first sync, vdir only", {false, false, false, true, true}, false, IncomingAction::Take},
    {"first sync, both the same", {false, true, true, true, true}, true, IncomingAction::None},
    {"first sync, both different",
     {false, true, true, true, true},
     false,
     IncomingAction::KeepOther},
};

class IncomingPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(IncomingPlan, DecidesFromBothSidesAndTheLastSync) {
    const PlanCase& c = GetParam();
    EXPECT_EQ(decideIncoming(c.sides, [&] { return c.vdirHeld; }), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IncomingPlan, ::testing::ValuesIn(planCases), caseName);

}  // namespace
