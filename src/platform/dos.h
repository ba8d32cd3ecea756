#pragma once
// The machine's services as the organiser uses them: keyboard buffer, date and
// time, speaker and delay, printer status, text screen, the heap, halt and
// run-time errors. Thin wrappers over the host.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/host.h"

// Keyboard codes.
inline constexpr uint8_t KeyBackspace = 8;
inline constexpr uint8_t KeyTab = 9;
inline constexpr uint8_t KeyEnter = 13;
inline constexpr uint8_t KeyEsc = 27;
// Scan codes of extended keys (they arrive as 0, then the scan code).
inline constexpr uint8_t ScanF2 = 60;
inline constexpr uint8_t ScanUp = 72;
inline constexpr uint8_t ScanPgUp = 73;
inline constexpr uint8_t ScanLeft = 75;
inline constexpr uint8_t ScanRight = 77;
inline constexpr uint8_t ScanDown = 80;
inline constexpr uint8_t ScanPgDn = 81;
inline constexpr uint8_t ScanDel = 83;

// Whether a key is waiting, without reading it. Once the window is asked to
// close, a key is always waiting.
bool KeyPressed();
// Reads one key byte. Once the window is asked to close, every read gives Esc;
// loops that Esc does not end ask closeRequested() themselves.
uint8_t ReadKey();
// The user asked to close the window: the program is to finish what is open,
// save, and end with status 0.
bool closeRequested();
// A field of a form is being edited from now on (open) or no longer.
void editingField(bool open);
// A letter in upper case; every other code unchanged.
uint8_t upCase(uint8_t c);

void GetDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekday);
void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);

void Sound(unsigned hz);
void NoSound();
void Delay(unsigned ms);

// The text screen, written line by line.
void writeTextLine(std::string_view line);

// Ends the program with the exit status.
[[noreturn]] void Halt(int status);

// Run-time error numbers.
enum RuntimeError : int {
    rteFileNotFound = 2,
    rtePathNotFound = 3,
    rteAccessDenied = 5,
    rteDiskRead = 100,
    rteDiskWrite = 101,
    rteFileNotOpen = 103,
    rteHeapOverflow = 203,
};
// Reports "Runtime error N: TEXT (FILE)" on standard error and halts with N.
[[noreturn]] void runtimeError(int code, std::string_view fileName);

// A block from the heap; run-time error 203 when there is no room.
std::vector<uint8_t> allocateBlock(size_t size);

// The printer status byte; ready is exactly 0x90.
uint8_t printerStatusByte();
