#pragma once
// Another client's calendar items through libical: their occurrences in the
// window, and edits that change only the properties the user changed, keeping
// every other component, property and parameter of the item.

#include "exchange/eventitem.h"

namespace ical {

class ItemCodec : public EventItemCodec {
public:
    EventItem read(std::string_view text, CivilDay first, CivilDay last) const override;
    ItemEditResult edit(std::string_view text, const std::vector<OccurrenceChange>& changes,
                        int64_t now) const override;
    std::vector<CalendarEvent> ownEvents(std::string_view text, CivilDay first, CivilDay last,
                                         std::string& error) const override;
    std::string ownItem(const CalendarEvent& event) const override;
};

}  // namespace ical
