#pragma once
// The keyboard buffer of the old machine: at most 15 keys wait to be read, and
// a key that comes while it is full is dropped, so a held key stops soon after
// it is let go. A key is one byte, or an extended key's 0 and scan code; it
// leaves the buffer when its first byte is read. Kept free of SDL so that it is
// tested on its own.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

class KeyBuffer {
public:
    static constexpr size_t Capacity = 15;

    // Adds one key (1 or 2 bytes); false, and nothing added, when the buffer is full.
    bool push(std::string_view key) {
        if (key.empty() || keys_.size() >= Capacity) return false;
        keys_.emplace_back(key);
        return true;
    }
    // True when no byte is left to read, the scan code of a key begun included.
    bool empty() const { return keys_.empty() && scanCode_.empty(); }
    // The next byte; 0 when empty.
    uint8_t pop() {
        if (!scanCode_.empty()) {
            const auto byte = uint8_t(scanCode_[0]);
            scanCode_.clear();
            return byte;
        }
        if (keys_.empty()) return 0;
        const std::string key = keys_.front();
        keys_.pop_front();
        scanCode_ = key.substr(1);
        return uint8_t(key[0]);
    }
    // Keys waiting, not counting one whose scan code is still to be read.
    size_t waiting() const { return keys_.size(); }

private:
    std::deque<std::string> keys_;  // whole keys, oldest first
    std::string scanCode_;          // the second byte of the extended key being read
};
