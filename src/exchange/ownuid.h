#pragma once
// The one rule for which UIDs are the organiser's own: the items it makes of
// its notes and of its cards. A UID of another client is never one of these,
// whatever it starts with; the own items' sync claims exactly these and the
// other clients' sync leaves exactly these alone.

#include <optional>
#include <string_view>

enum class OwnUidKind {
    DayItem,      // "dayvane-20261224": a day's all-day item
    Appointment,  // "dayvane-20261224-0930", "dayvane-20261224-0930-2": one appointment
    Card,         // "dayvane-card-" and 16 hex digits, "-N" after it for a later namesake
};

// What kind of the organiser's own items a UID names; none for any other.
std::optional<OwnUidKind> ownUidKind(std::string_view uid);
