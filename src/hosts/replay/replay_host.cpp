/*
 * Plays the host's part from a key script and a virtual clock. keyWaiting() and readKey() walk the
 * same script position (step_, keyByte_, waiting_), with nextStep() loading one step at a time, so
 * either can finish what the other began. Time moves only through advanceClock(), and now()
 * derives the date from it. What the program does goes to trace_ as it happens, and a run ends in
 * halt(), which writes the last outputs and throws ReplayHalt.
 */
#include "hosts/replay/replay_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/stopsignals.h"
#include "png/palettepng.h"

namespace {

constexpr int64_t MsPerMinute = 60 * 1000;
constexpr int64_t MsPerDay = 24 * 60 * MsPerMinute;

// "0xHH", upper-case.
std::string_view hexByte(uint8_t value, char (&text)[5]) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    text[0] = '0';
    text[1] = 'x';
    text[2] = Hex[value >> 4];
    text[3] = Hex[value & 15];
    text[4] = 0;
    // The view points into the caller's buffer, so it lasts only as long as that does. 0x90 gives
    // the digits 9 and 0, hence "0x90".
    return {text, 4};
}

}  // namespace

// config_ is declared ahead of script_ and so is filled before its script is moved out;
// config_.script must not be used afterwards. A bad option does not throw: setupError_ keeps the
// last problem found, and the caller has to ask setupError() before the run.
ReplayHost::ReplayHost(ReplayConfig config, std::unique_ptr<PrintSystem> printSystem)
    : config_(std::move(config)), script_(std::move(config_.script)) {
    if (std::string error = script_.check(); !error.empty()) {
        setupError_ = error;
    }
    nextStep();
    if (!config_.trace.empty()) {
        if (traceFile_.open(config_.trace)) {
            trace_.setSink(&traceFile_);
        } else {
            setupError_ = "cannot write the trace file " + config_.trace;
        }
    } else {
        trace_.setSink(config_.traceSink);
    }
    if (!config_.shots.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(config_.shots, ec);
        // A folder that exists already is as good as a new one, so the test is whether it is there
        // now, not what the creation returned.
        if (!std::filesystem::is_directory(config_.shots, ec)) {
            setupError_ = "cannot make the snapshot folder " + config_.shots;
        }
    }
    if (config_.cupsPrinter) {
        printSystem_ = std::move(printSystem);
        if (!printSystem_) {
            setupError_ = "--printer cups: no print system in this program";
        }
    }
}

ReplayHost::~ReplayHost() {
    if (printerFile_ != nullptr) {
        std::fclose(printerFile_);
    }
    traceFile_.flush();
}

int ReplayHost::detectAdapter() { return config_.adapter; }

bool ReplayHost::registrationFails(Registration what) {
    return what == Registration::Driver ? config_.failDriver : config_.failFont;
}

// Keys come at the pace of keypacer.h: a pause before each. Snapshots are taken
// when the program asks again after that pause.
bool ReplayHost::keyWaiting() {
    // Finished waits and snapshots go round again to the next step, so one call can pass several.
    // step refers to step_, which nextStep() overwrites, so it is not to be read after that call.
    for (;;) {
        if (!scriptLeft_) {
            if (!pacer_.keyWaiting()) return false;  // the last idle pass
            endExhausted();
        }
        const KeyStep& step = step_;
        switch (step.kind) {
            case KeyStep::Key:
                // The bytes of one key come without a pause between them.
                return keyByte_ != 0 || pacer_.keyWaiting();
            case KeyStep::Wait:
                // The pause before the wait is an idle pass at the current time,
                // so the clock is drawn at the time the wait starts from.
                if (!waiting_ && !pacer_.keyWaiting()) return false;
                if (!waiting_) {
                    waiting_ = true;
                    waitEndMs_ = elapsedMs_ + int64_t(step.seconds) * 1000;
                }
                if (elapsedMs_ < waitEndMs_) {
                    // Time moves to the next full minute at most, so the idle loop
                    // sees every minute the clock shows.
                    int64_t nextMinute = (clockMs() / MsPerMinute + 1) * MsPerMinute;
                    // A wait of 90 seconds begun at 10:00:30 moves 30000 ms to 10:01:00, then
                    // 60000 ms to 10:02:00, each with a false answer, and the call after that ends
                    // it. On a full minute the next one is 60000 ms away, so a move is never zero.
                    advanceClock(std::min(nextMinute - clockMs(), waitEndMs_ - elapsedMs_));
                    pacer_.pauseGiven();
                    return false;
                }
                waiting_ = false;
                nextStep();
                break;
            case KeyStep::Shot:
                if (!pacer_.keyWaiting()) return false;
                takeShot(step.name);
                nextStep();
                break;
            case KeyStep::Close:
                if (!pacer_.keyWaiting()) return false;
                // The question itself uses up the step; closed_ keeps the request for
                // closeRequested().
                closed_ = true;
                trace_.add("close");
                nextStep();
                pacer_.keyTaken();
                return true;
        }
    }
}

// A read without a question first gets the next key at once: a wait ahead of
// it passes at once and a snapshot ahead of it is written first.
uint8_t ReplayHost::readKey() {
    for (;;) {
        if (!scriptLeft_) {
            endExhausted();
        }
        const KeyStep& step = step_;
        switch (step.kind) {
            case KeyStep::Key: {
                // Taken before nextStep() replaces the step. A key of two bytes needs two reads,
                // and the script moves on after the second.
                auto byte = uint8_t(step.bytes[keyByte_]);
                if (++keyByte_ == step.bytes.size()) {
                    nextStep();
                    keyByte_ = 0;
                    pacer_.keyTaken();
                }
                trace_.add("key ", int(byte));
                return byte;
            }
            case KeyStep::Wait:
                // A wait that keyWaiting() began keeps its end, so only the rest of it passes
                // here. If delay() has already gone beyond that end, say 5000 with the clock at
                // 8000, the difference of -3000 becomes 0 and time does not run back.
                if (!waiting_) {
                    waitEndMs_ = elapsedMs_ + int64_t(step.seconds) * 1000;
                }
                advanceClock(std::max<int64_t>(waitEndMs_ - elapsedMs_, 0));
                waiting_ = false;
                nextStep();
                break;
            case KeyStep::Shot:
                takeShot(step.name);
                nextStep();
                break;
            case KeyStep::Close:
                closed_ = true;
                trace_.add("close");
                nextStep();
                pacer_.keyTaken();
                return KeyEsc;  // what every read gives once the window is to close
        }
    }
}

// A stop signal (dayvane-replay catches them) is a close request at the next question.
bool ReplayHost::closeRequested() {
    if (!closed_ && stopRequested()) {
        closed_ = true;
        trace_.add("close");
    }
    return closed_;
}

// clockMs() counts from midnight of the start day and may exceed a day. Starting at 23:50:00, 20
// minutes later it is 87000000 ms: one whole day, which moves the date on, and 600 seconds, giving
// 00:10:00. The weekday comes from the computed date, not from config_.start.
DateTime ReplayHost::now() {
    using namespace std::chrono;
    int64_t ms = clockMs();
    sys_days startDay{year(config_.start.year) / month(config_.start.month) /
                      day(config_.start.day)};
    sys_days today = startDay + days(ms / MsPerDay);
    year_month_day date{today};
    int64_t secondOfDay = ms % MsPerDay / 1000;
    return DateTime{uint16_t(int(date.year())),     uint16_t(unsigned(date.month())),
                    uint16_t(unsigned(date.day())), uint16_t(weekday(today).c_encoding()),
                    uint16_t(secondOfDay / 3600),   uint16_t(secondOfDay / 60 % 60),
                    uint16_t(secondOfDay % 60)};
}

void ReplayHost::sound(unsigned hz) { trace_.add("sound ", hz); }

void ReplayHost::noSound() { trace_.add("nosound"); }

void ReplayHost::delay(unsigned ms) {
    trace_.add("delay ", ms);
    advanceClock(ms);
}

uint8_t ReplayHost::printerStatus() {
    uint8_t status = printSystem_ ? printSystem_->status() : config_.printerStatus;
    char hex[5];
    trace_.add("printer status ", hexByte(status, hex));
    return status;
}

// The print system comes first, then the file. With neither, opening succeeds and printerWrite()
// drops the bytes. The file is appended to, so several jobs in a run follow one another in it.
bool ReplayHost::printerOpen(std::string_view jobTitle) {
    trace_.add("printer open");
    if (printSystem_) {
        return printSystem_->open(jobTitle);
    }
    if (config_.printerOut.empty()) {
        return true;
    }
    if (printerFile_ != nullptr) {
        std::fclose(printerFile_);
    }
    printerFile_ = std::fopen(config_.printerOut.c_str(), "ab");
    return printerFile_ != nullptr;
}

bool ReplayHost::printerWrite(std::span<const uint8_t> bytes) {
    if (printSystem_) {
        return printSystem_->write(bytes);
    }
    if (config_.printerOut.empty()) {
        return true;
    }
    // Flushed at once, so that a full disk fails the write that filled it.
    return printerFile_ != nullptr &&
           std::fwrite(bytes.data(), 1, bytes.size(), printerFile_) == bytes.size() &&
           std::fflush(printerFile_) == 0;
}

bool ReplayHost::printerClose() {
    trace_.add("printer close");
    if (printSystem_) {
        return printSystem_->close();
    }
    // Having no open file is fine only when none was asked for; otherwise the opening failed or
    // never happened.
    if (printerFile_ == nullptr) {
        return config_.printerOut.empty();
    }
    bool ok = std::fclose(printerFile_) == 0;
    printerFile_ = nullptr;
    return ok;
}

void ReplayHost::textLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    trace_.add("textscreen ", TraceEscaped{line});
}

// Only the first call writes the closing outputs; a later one just throws again. The halt event is
// added before the flush so that it reaches the file.
void ReplayHost::halt(int status) {
    if (!halted_) {
        halted_ = true;
        trace_.add("halt ", status);
        writeSnapshots("final");
        if (printerFile_ != nullptr) {
            std::fclose(printerFile_);
            printerFile_ = nullptr;
        }
        std::fflush(stdout);
        if (!traceFile_.flush()) {
            std::fprintf(stderr, "dayvane-replay: cannot write the trace file %s\n",
                         config_.trace.c_str());
        }
    }
    throw ReplayHalt{status};
}

void ReplayHost::onText(int page, int x, int y, int colour, int font, int size,
                        std::string_view text) {
    trace_.add("text ", page, ' ', x, ' ', y, ' ', colour, ' ',
               font == TriplexFont ? "triplex " : "default ", size, ' ', TraceEscaped{text});
}

void ReplayHost::onActivePage(int page) { trace_.add("page active ", page); }

void ReplayHost::onVisualPage(int page) { trace_.add("page visual ", page); }

void ReplayHost::onRuntimeError(int code, std::string_view) { trace_.add("runtime-error ", code); }

void ReplayHost::writeSnapshots(const std::string& name) {
    if (config_.shots.empty()) {
        return;
    }
    for (int page = 0; page < PageCount; ++page) {
        std::string path = config_.shots + '/' + name + "-page" + std::to_string(page) + ".png";
        if (!writePalettePng(path, pagePixels(page), ScreenWidth, ScreenHeight, StandardColours)) {
            std::fprintf(stderr, "dayvane-replay: cannot write the snapshot %s\n", path.c_str());
        }
    }
}

void ReplayHost::takeShot(const std::string& name) {
    writeSnapshots(name);
    // Without a folder the trace has no shot event either.
    if (!config_.shots.empty()) {
        trace_.add("shot ", name);
    }
}

// halt() throws, so neither question returns once the script has run out.
void ReplayHost::endExhausted() {
    trace_.add("keys-exhausted");
    halt(KeysExhaustedStatus);
}

// When there is no further step, step_ is not to be read, which is why both questions test
// scriptLeft_ first.
void ReplayHost::nextStep() { scriptLeft_ = script_.next(step_); }

void ReplayHost::advanceClock(int64_t ms) { elapsedMs_ += ms; }

int64_t ReplayHost::clockMs() const {
    return (int64_t(config_.start.hour) * 3600 + config_.start.minute * 60 + config_.start.second) *
               1000 +
           elapsedMs_;
}
