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

std::string hexByte(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", unsigned(value));
    return text;
}

}  // namespace

ReplayHost::ReplayHost(ReplayConfig config, std::unique_ptr<PrintSystem> printSystem)
    : config_(std::move(config)) {
    if (!config_.trace.empty() && !trace_.openFile(config_.trace)) {
        setupError_ = "cannot write the trace file " + config_.trace;
    }
    if (!config_.shots.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(config_.shots, ec);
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
    trace_.flush();
}

int ReplayHost::detectAdapter() { return config_.adapter; }

bool ReplayHost::registrationFails(Registration what) {
    return what == Registration::Driver ? config_.failDriver : config_.failFont;
}

// Keys come at the pace of keypacer.h: a pause before each. Snapshots are taken
// when the program asks again after that pause.
bool ReplayHost::keyWaiting() {
    for (;;) {
        if (step_ == config_.script.size()) {
            if (!pacer_.keyWaiting()) return false;  // the last idle pass
            endExhausted();
        }
        const KeyStep& step = config_.script[step_];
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
                    advanceClock(std::min(nextMinute - clockMs(), waitEndMs_ - elapsedMs_));
                    pacer_.pauseGiven();
                    return false;
                }
                waiting_ = false;
                ++step_;
                break;
            case KeyStep::Shot:
                if (!pacer_.keyWaiting()) return false;
                takeShot(step.name);
                ++step_;
                break;
            case KeyStep::Close:
                if (!pacer_.keyWaiting()) return false;
                closed_ = true;
                trace_.add("close");
                ++step_;
                pacer_.keyTaken();
                return true;
        }
    }
}

// A read without a question first gets the next key at once: a wait ahead of
// it passes at once and a snapshot ahead of it is written first.
uint8_t ReplayHost::readKey() {
    for (;;) {
        if (step_ == config_.script.size()) {
            endExhausted();
        }
        const KeyStep& step = config_.script[step_];
        switch (step.kind) {
            case KeyStep::Key: {
                auto byte = uint8_t(step.bytes[keyByte_]);
                if (++keyByte_ == step.bytes.size()) {
                    ++step_;
                    keyByte_ = 0;
                    pacer_.keyTaken();
                }
                trace_.add("key " + std::to_string(byte));
                return byte;
            }
            case KeyStep::Wait:
                if (!waiting_) {
                    waitEndMs_ = elapsedMs_ + int64_t(step.seconds) * 1000;
                }
                advanceClock(std::max<int64_t>(waitEndMs_ - elapsedMs_, 0));
                waiting_ = false;
                ++step_;
                break;
            case KeyStep::Shot:
                takeShot(step.name);
                ++step_;
                break;
            case KeyStep::Close:
                closed_ = true;
                trace_.add("close");
                ++step_;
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

void ReplayHost::sound(unsigned hz) { trace_.add("sound " + std::to_string(hz)); }

void ReplayHost::noSound() { trace_.add("nosound"); }

void ReplayHost::delay(unsigned ms) {
    trace_.add("delay " + std::to_string(ms));
    advanceClock(ms);
}

uint8_t ReplayHost::printerStatus() {
    uint8_t status = printSystem_ ? printSystem_->status() : config_.printerStatus;
    trace_.add("printer status " + hexByte(status));
    return status;
}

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
    trace_.add("textscreen " + escapeTraceText(line));
}

void ReplayHost::halt(int status) {
    if (!halted_) {
        halted_ = true;
        trace_.add("halt " + std::to_string(status));
        writeSnapshots("final");
        if (printerFile_ != nullptr) {
            std::fclose(printerFile_);
            printerFile_ = nullptr;
        }
        std::fflush(stdout);
        if (!trace_.flush()) {
            std::fprintf(stderr, "dayvane-replay: cannot write the trace file %s\n",
                         config_.trace.c_str());
        }
    }
    throw ReplayHalt{status};
}

void ReplayHost::onText(int page, int x, int y, int colour, int font, int size,
                        std::string_view text) {
    trace_.add("text " + std::to_string(page) + ' ' + std::to_string(x) + ' ' + std::to_string(y) +
               ' ' + std::to_string(colour) + ' ' +
               (font == TriplexFont ? "triplex " : "default ") + std::to_string(size) + ' ' +
               escapeTraceText(text));
}

void ReplayHost::onActivePage(int page) { trace_.add("page active " + std::to_string(page)); }

void ReplayHost::onVisualPage(int page) { trace_.add("page visual " + std::to_string(page)); }

void ReplayHost::onRuntimeError(int code, std::string_view) {
    trace_.add("runtime-error " + std::to_string(code));
}

void ReplayHost::writeSnapshots(const std::string& name) {
    if (config_.shots.empty()) {
        return;
    }
    for (int page = 0; page < PageCount; ++page) {
        std::string path = config_.shots + '/' + name + "-page" + std::to_string(page) + ".png";
        if (!writePalettePng(path, pagePixels(page), ScreenWidth, ScreenHeight)) {
            std::fprintf(stderr, "dayvane-replay: cannot write the snapshot %s\n", path.c_str());
        }
    }
}

void ReplayHost::takeShot(const std::string& name) {
    writeSnapshots(name);
    if (!config_.shots.empty()) {
        trace_.add("shot " + name);
    }
}

void ReplayHost::endExhausted() {
    trace_.add("keys-exhausted");
    halt(KeysExhaustedStatus);
}

void ReplayHost::advanceClock(int64_t ms) { elapsedMs_ += ms; }

int64_t ReplayHost::clockMs() const {
    return (int64_t(config_.start.hour) * 3600 + config_.start.minute * 60 + config_.start.second) *
               1000 +
           elapsedMs_;
}
