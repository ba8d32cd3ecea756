#pragma once
// Typed text as the keyboard buffer gets it, the same for every host that has a
// keyboard: code page 437 bytes, the character set the 8 x 8 font draws.

#include <cstdint>
#include <string>
#include <string_view>

#include "data/cp437.h"

// Typed text (UTF-8) as code page 437 bytes. Characters the set does not have,
// broken UTF-8 and control codes are dropped: typed text must not turn into
// Enter or Esc.
inline std::string textToCp437(std::string_view utf8) {
    std::string bytes;
    for (char b : utf8ToCp437(utf8)) {
        if (uint8_t(b) >= 32 && uint8_t(b) != 127) {
            bytes += b;
        }
    }
    return bytes;
}
