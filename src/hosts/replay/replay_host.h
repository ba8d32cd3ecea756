#pragma once
// The replay host: runs the program headless and deterministically. Keys come
// from a key script, the clock is virtual (it moves only by delays and waits),
// the printer is a stub (a status byte, bytes appended to a file), and what the
// program did is written as PNG snapshots of both pages and an event trace.
//
// In-process use (tests):
//     ReplayConfig config;
//     config.script = "ab{Esc}";
//     ReplayHost replay(config);
//     setHost(&replay);
//     TraceText trace;
//     config.traceSink = &trace;
//     try { program(); } catch (const ReplayHalt& halt) { ... halt.status ... }
//     trace.text();

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/keypacer.h"
#include "hosts/print/printsystem.h"
#include "hosts/replay/keyscript.h"
#include "hosts/replay/trace.h"
#include "platform/host.h"

// Every option of dayvane-replay.
struct ReplayConfig {
    std::string dir;  // --dir: the program's folder; empty: the current one
    DateTime start = {2026, 12, 20, 0, 10, 0, 0};  // --date, --time (weekday is derived)
    std::string script;  // --keys or --keys-file: the key script, read step by step as the run goes
    int adapter = 9;     // --adapter as a driver number; -1: no adapter
    bool failDriver = false;         // --fail-register driver
    bool failFont = false;           // --fail-register font
    uint8_t printerStatus = 0x90;    // --printer-status
    std::string printerOut;          // --printer-out: file the printer bytes go to; empty: none
    bool cupsPrinter = false;        // --printer cups: the print system's default destination
    std::string shots;               // --shots: folder of the snapshots; empty: none
    std::string trace;               // --trace: the trace file; empty: none
    TraceSink* traceSink = nullptr;  // in-process: where the trace goes when there is no file
};

// How a run ends: thrown by halt() to unwind out of the program; caught by the
// executable's main and by tests that run the program in-process.
struct ReplayHalt {
    int status;  // the exit status
};

inline constexpr int KeysExhaustedStatus = 124;

class ReplayHost final : public Host {
public:
    // printSystem is what --printer cups prints through; without one that option
    // is a setup error.
    explicit ReplayHost(ReplayConfig config, std::unique_ptr<PrintSystem> printSystem = nullptr);
    ~ReplayHost() override;

    // Empty when the outputs (trace file, snapshot folder) could be made; else why not.
    const std::string& setupError() const { return setupError_; }
    // Milliseconds of virtual time since the start.
    int64_t elapsedMs() const { return elapsedMs_; }

    int detectAdapter() override;
    bool registrationFails(Registration what) override;
    bool keyWaiting() override;
    uint8_t readKey() override;
    bool closeRequested() override;
    DateTime now() override;
    void sound(unsigned hz) override;
    void noSound() override;
    void delay(unsigned ms) override;
    uint8_t printerStatus() override;
    bool printerOpen(std::string_view jobTitle) override;
    bool printerWrite(std::span<const uint8_t> bytes) override;
    bool printerClose() override;
    void textLine(std::string_view line) override;
    [[noreturn]] void halt(int status) override;
    void onText(int page, int x, int y, int colour, int font, int size,
                std::string_view text) override;
    void onActivePage(int page) override;
    void onVisualPage(int page) override;
    void onRuntimeError(int code, std::string_view report) override;

private:
    // Writes both pages as NAME-page0.png and NAME-page1.png (when there is a --shots folder).
    void writeSnapshots(const std::string& name);
    // A {shot}: the snapshots and their trace event.
    void takeShot(const std::string& name);
    [[noreturn]] void endExhausted();
    void advanceClock(int64_t ms);
    int64_t clockMs() const;
    // Moves on to the script's next step.
    void nextStep();

    ReplayConfig config_;
    TraceFile traceFile_;  // --trace, when given
    Trace trace_;          // on with --trace or a sink, otherwise off
    std::string setupError_;
    KeyScriptReader script_;       // the rest of config_.script
    KeyStep step_;                 // the current step, while scriptLeft_
    bool scriptLeft_ = false;      // step_ holds a step; false: the script is exhausted
    size_t keyByte_ = 0;           // bytes of the current key already read (0 or 1)
    KeyPacer pacer_;               // the pause before each key
    bool waiting_ = false;         // a {wait} is running
    int64_t waitEndMs_ = 0;        // virtual time at which it ends
    int64_t elapsedMs_ = 0;        // virtual time since the start
    bool closed_ = false;          // {close} was delivered
    bool halted_ = false;          // halt() has run
    FILE* printerFile_ = nullptr;  // --printer-out while the device is open
    std::unique_ptr<PrintSystem> printSystem_;  // --printer cups
};
