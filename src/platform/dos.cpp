/*
 * Passes the organiser's requests for keys, clock, sound, text and printer status on to the
 * current host. A close request overrides the keyboard, so that waiting loops come to an end.
 * Failures that cannot be survived, a refused heap block among them, go through runtimeError,
 * which reports and then ends in Halt.
 */
#include "platform/dos.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

bool KeyPressed() {
    // A close request answers every question at once, so no loop can hold the
    // program open after the user closed the window.
    if (host().closeRequested()) {
        return true;
    }
    return host().keyWaiting();
}

uint8_t ReadKey() {
    // Esc is given without asking the host for a key, so nothing blocks here once closing has
    // begun.
    if (host().closeRequested()) {
        return KeyEsc;
    }
    return host().readKey();
}

bool closeRequested() { return host().closeRequested(); }

void editingField(bool open) { host().onFieldEdit(open); }

// Only the ASCII letters a to z change, 'a' (97) to 'A' (65); codes above 127 pass through.
uint8_t upCase(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

void GetDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekday) {
    DateTime now = host().now();
    year = now.year;
    month = now.month;
    day = now.day;
    weekday = now.weekday;
}

void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
    DateTime now = host().now();
    hour = now.hour;
    minute = now.minute;
    second = now.second;
    hundredths = 0;
}

void Sound(unsigned hz) { host().sound(hz); }

void NoSound() { host().noSound(); }

void Delay(unsigned ms) { host().delay(ms); }

void writeTextLine(std::string_view line) { host().textLine(line); }

void Halt(int status) {
    host().halt(status);
    // Also keeps the [[noreturn]] promise of the declaration, on which runtimeError and
    // allocateBlock rely.
    std::abort();  // a host's halt never returns
}

namespace {

std::string_view runtimeErrorText(int code) {
    switch (code) {
        case rteFileNotFound:
            return "File not found";
        case rtePathNotFound:
            return "Path not found";
        case rteAccessDenied:
            return "File access denied";
        case rteDiskRead:
            return "Disk read error";
        case rteDiskWrite:
            return "Disk write error";
        case rteFileNotOpen:
            return "File not open";
        case rteHeapOverflow:
            return "Heap overflow error";
        default:
            return "Error";
    }
}

}  // namespace

// Code 2 with box.dat reports "Runtime error 2: File not found (box.dat)" and exits with status 2.
// errno must be saved before anything else, as building and printing the report may change it. It
// is put back twice: once for the host's handler, and again for the halt in case that handler
// changed it.
void runtimeError(int code, std::string_view fileName) {
    // The system's reason for the failure, kept for the host through the report.
    const int reason = errno;
    std::string report = "Runtime error " + std::to_string(code) + ": ";
    report += runtimeErrorText(code);
    report += " (";
    report += fileName;
    report += ")";
    if (host().reportsRuntimeErrorsOnStandardError()) {
        std::fwrite(report.data(), 1, report.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    errno = reason;
    host().onRuntimeError(code, report);
    errno = reason;
    Halt(code);
}

std::vector<uint8_t> allocateBlock(size_t size) {
    try {
        return std::vector<uint8_t>(size);
    } catch (const std::bad_alloc&) {
        runtimeError(rteHeapOverflow, "heap");
    } catch (const std::length_error&) {
        // The vector throws length_error for a size beyond its own limit, before trying the heap;
        // both cases end as error 203.
        runtimeError(rteHeapOverflow, "heap");
    }
}

uint8_t printerStatusByte() { return host().printerStatus(); }
