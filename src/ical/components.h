#pragma once
// Private to the iCalendar folder: walking what libical parsed, for the reader
// and for the item editor alike.

#include <libical/ical.h>

#include <vector>

namespace ical {

// The VCALENDARs of a parse: the root itself, or the children of the XROOT
// libical makes for several.
std::vector<icalcomponent*> calendarsOf(icalcomponent* root);

// The VEVENTs of the calendars, in file order.
std::vector<icalcomponent*> eventsOf(const std::vector<icalcomponent*>& calendars);

}  // namespace ical
