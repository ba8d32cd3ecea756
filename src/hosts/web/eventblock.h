#pragma once
// The day entries of a calendar as one block of bytes, from the page's
// calendar module (in its worker) to the organiser's program: handed over
// whole, without a copy on the page's thread, and read there an entry at a
// time as the import takes them.
// Each entry: year, month, day, start minute (-1: all day) as 32-bit numbers,
// the stamp as a 64-bit one (little-endian, as wasm has them), then the UID,
// summary, location and description, each its 32-bit length and its bytes.

#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/calendarevent.h"

namespace eventblock {

inline void putNumber(std::string& out, int64_t n, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out += static_cast<char>((n >> (8 * i)) & 0xff);
}

inline void append(std::string& out, const CalendarEvent& e) {
    for (const int n : {e.day.year, e.day.month, e.day.day, e.startMinute.value_or(-1)})
        putNumber(out, n, 4);
    putNumber(out, e.stamp, 8);
    for (const std::string* text : {&e.uid, &e.summary, &e.location, &e.description}) {
        putNumber(out, static_cast<int64_t>(text->size()), 4);
        out += *text;
    }
}

// The entry of a block that starts at `at`, which then moves past it; false
// where the block is cut short.
inline bool readOne(std::string_view block, size_t& at, CalendarEvent& e) {
    auto number = [&](size_t bytes, int64_t& n) {
        if (block.size() - at < bytes) return false;
        uint64_t u = 0;
        for (size_t i = 0; i < bytes; ++i)
            u |= uint64_t{static_cast<unsigned char>(block[at + i])} << (8 * i);
        at += bytes;
        n = bytes == 4 ? int64_t{static_cast<int32_t>(static_cast<uint32_t>(u))}
                       : static_cast<int64_t>(u);
        return true;
    };
    int64_t year = 0, month = 0, day = 0, minute = 0, stamp = 0;
    if (!number(4, year) || !number(4, month) || !number(4, day) || !number(4, minute) ||
        !number(8, stamp))
        return false;
    e = CalendarEvent{};
    e.day = {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
    if (minute >= 0) e.startMinute = static_cast<int>(minute);
    e.stamp = stamp;
    for (std::string* text : {&e.uid, &e.summary, &e.location, &e.description}) {
        int64_t size = 0;
        if (!number(4, size) || size < 0 || block.size() - at < static_cast<size_t>(size))
            return false;
        text->assign(block.substr(at, static_cast<size_t>(size)));
        at += static_cast<size_t>(size);
    }
    return true;
}

}  // namespace eventblock
