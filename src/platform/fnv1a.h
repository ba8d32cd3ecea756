#pragma once
// FNV-1a, 64 bits: the one hash that names and tells apart the items the
// organiser exchanges (card UIDs, versions of a synced item). Stored in sync
// states and written into UIDs, so it never changes.

#include <cstdint>
#include <string_view>

inline uint64_t fnv1a(std::string_view bytes) {
    uint64_t hash = 14695981039346656037ull;  // the FNV offset basis
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 1099511628211ull;  // the FNV prime
    }
    return hash;
}
