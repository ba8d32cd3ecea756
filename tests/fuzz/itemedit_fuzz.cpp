// Any bytes through the sync's editor of other clients' items: read over a
// three-year window, then the first occurrence's summary changed and its
// start moved (an all-day one timed again). No crash, no hang (a zone of
// SECONDLY rules must not be expanded), and the item written back reads
// again, with the same UID.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzzcheck.h"
#include "ical/eventitem.h"

namespace {

constexpr CivilDay First{2025, 1, 1};
constexpr CivilDay Last{2027, 12, 31};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ical::ItemCodec codec;
    const EventItem item = codec.read(text, First, Last);
    if (!item.valid || item.occurrences.empty()) return 0;
    const ItemOccurrence& first = item.occurrences.front();
    OccurrenceChange change;
    change.key = first.key;
    change.summary = "Fuzzed summary";
    if (first.startMinute)
        change.shiftMinutes = 30;
    else
        change.timedAt = 9 * 60 + 30;
    const ItemEditResult edit = codec.edit(text, {change}, 1798761600);
    if (!edit.error.empty() || !edit.changed) return 0;
    const EventItem again = codec.read(edit.text, First, Last);
    require(again.valid && again.uid == item.uid);
    return 0;
}
