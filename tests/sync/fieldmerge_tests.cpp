/*
 * Runs mergeField over a table of the five ways a base value, the organiser's and the vdir's can
 * agree or differ. Each row gives the side expected to win and whether a conflict is reported.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/casename.h"
#include "sync/fieldmerge.h"

namespace {

struct MergeCase {
    const char* name;
    const char* base;
    const char* mine;
    const char* theirs;
    // False whenever mine adds nothing: with a, b, b both sides agree, so theirs already holds the
    // change.
    bool takeMine;
    bool conflict;
};

// Every way the three values can be equal or differ.
const MergeCase mergeCases[] = {
    {"changed on neither side", "a", "a", "a", false, false},
    {"changed in the vdir alone", "a", "a", "b", false, false},
    {"changed here alone", "a", "b", "a", true, false},
    {"changed on both to the same", "a", "b", "b", false, false},
    {"changed on both to different values", "a", "b", "c", true, true},
};

class FieldMergeTable : public ::testing::TestWithParam<MergeCase> {};

TEST_P(FieldMergeTable, TakesTheUsersChangeAndSaysWhereBothChanged) {
    const MergeCase& c = GetParam();
    const FieldMerge m =
        mergeField(std::string(c.base), std::string(c.mine), std::string(c.theirs));
    EXPECT_EQ(m.takeMine, c.takeMine);
    EXPECT_EQ(m.conflict, c.conflict);
}

INSTANTIATE_TEST_SUITE_P(Cases, FieldMergeTable, ::testing::ValuesIn(mergeCases), caseName);

}  // namespace
