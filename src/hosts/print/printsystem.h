#pragma once
// A print system behind the host's printer device: the status byte, then one
// job from open to close. A host that may print through one holds it by this
// interface, so that only the executable that supplies one links its library.

#include <cstdint>
#include <span>
#include <string_view>

class PrintSystem {
public:
    virtual ~PrintSystem() = default;
    // The status byte: 0x90 when ready.
    virtual uint8_t status() = 0;
    // Starts one job; false when none can be created.
    virtual bool open(std::string_view jobTitle) = 0;
    // Sends code page 437 bytes; false when the print system refuses them.
    virtual bool write(std::span<const uint8_t> bytes) = 0;
    // Finishes the job; false when the print system reports a failure.
    virtual bool close() = 0;
};
