// Any bytes through the iCalendar reader (libical underneath) over a
// three-year window: no crash, no hang.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ical/icalendar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)ical::read(text, {2025, 1, 1}, {2027, 12, 31});
    return 0;
}
