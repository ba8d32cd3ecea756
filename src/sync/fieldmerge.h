#pragma once
// The three-way merge of one field, the rule the sync keeps for every field of
// an event or a card: the user's value where the user changed it, the vdir's
// elsewhere; changed on both sides to different values, the user's value wins
// and that is a conflict. Changed on both to the same value is no conflict.

// What the merge of one field keeps.
struct FieldMerge {
    bool takeMine = false;  // the user's value, which differs from the vdir's
    bool conflict = false;  // both changed it, each to a value of its own
};

// base: the field as the last sync left it; mine: as the user has it now;
// theirs: as the vdir has it now.
template <class T>
constexpr FieldMerge mergeField(const T& base, const T& mine, const T& theirs) {
    if (mine == base || mine == theirs) return {};
    return {true, !(theirs == base)};
}
