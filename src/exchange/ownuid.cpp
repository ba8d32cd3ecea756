/*
 * Sorts a UID into the kinds of item the organiser makes itself, or none: the card form is matched
 * here, while the dated forms are left to ownUidOf, whose minute tells an appointment from a day
 * item.
 */
#include "exchange/ownuid.h"

#include <algorithm>

#include "exchange/noteappointments.h"

namespace {

constexpr std::string_view CardUidPrefix = "dayvane-card-";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

// "dayvane-card-" and 16 hex digits, then "-N" for the second and later card
// of the same kind and names.
bool isCardUid(std::string_view uid) {
    if (!uid.starts_with(CardUidPrefix)) return false;
    const std::string_view rest = uid.substr(CardUidPrefix.size());
    // The size test comes first, as begin() + 16 would otherwise run past a short text.
    if (rest.size() < 16 || !std::all_of(rest.begin(), rest.begin() + 16, isLowerHex)) return false;
    const std::string_view suffix = rest.substr(16);
    // "-2" passes, a bare "-" does not.
    return suffix.empty() || (suffix.size() >= 2 && suffix[0] == '-' &&
                              std::all_of(suffix.begin() + 1, suffix.end(), isDigit));
}

}  // namespace

std::optional<OwnUidKind> ownUidKind(std::string_view uid) {
    if (isCardUid(uid)) return OwnUidKind::Card;
    const std::optional<OwnUid> own = ownUidOf(uid);
    if (!own) return std::nullopt;
    return own->minute ? OwnUidKind::Appointment : OwnUidKind::DayItem;
}
