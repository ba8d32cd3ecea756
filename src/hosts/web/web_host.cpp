#include "hosts/web/web_host.h"

#include <array>
#include <cstdio>

#include "data/cp437.h"
#include "hosts/web/web_page.h"
#include "hosts/web/webkeys.h"
#include "platform/dos.h"
#include "platform/graph.h"

namespace {

// The canvas takes bytes R, G, B, A in memory order: on this little-endian
// machine that is the word 0xAABBGGRR.
constexpr uint32_t canvasPixel(uint32_t rgb) {
    return 0xFF000000 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

// The 16 colours as the canvas takes them, worked out once: a frame is then
// one table look-up a pixel.
constexpr std::array<uint32_t, 16> CanvasColours = [] {
    std::array<uint32_t, 16> colours{};
    for (size_t i = 0; i < colours.size(); ++i) {
        colours[i] = canvasPixel(StandardColours[i]);
    }
    return colours;
}();

}  // namespace

WebHost::WebHost() : rgba_(size_t(ScreenWidth) * ScreenHeight) {}

int WebHost::detectAdapter() { return VGA; }

bool WebHost::registrationFails(Registration) { return false; }

// As the desktop host: the first question after a key is answered at once, so
// the idle loop can draw (the clock); after that the question returns to the
// browser until a key comes or the clock's next minute begins.
// The screen is shown before every answer but the idle pass's: that pass
// draws on (the clock) and asks again at once, so showing the frame before it
// would only convert and draw a screen that is replaced a moment later.
bool WebHost::keyWaiting() {
    takeKeys();
    if (!keys_.empty() || closeRequested()) {
        presentIfChanged();
        return !keys_.empty();
    }
    if (!pacer_.keyWaiting()) return false;  // the idle pass, at once
    presentIfChanged();
    tellFormState();
    pageWaitForKey(pageMsUntilNextMinute());
    takeKeys();
    return !keys_.empty();
}

uint8_t WebHost::readKey() {
    for (;;) {
        takeKeys();
        if (!keys_.empty()) {
            uint8_t key = keys_.pop();
            pacer_.keyTaken();
            formTyped_ = formTyped_ || fieldOpen_;
            return key;
        }
        if (closeRequested()) {
            return KeyEsc;
        }
        presentIfChanged();
        tellFormState();
        pageWaitForKey(-1);
    }
}

// The page going away (the tab closed or reloaded) is the close request: the
// program finishes what is open and ends, and its last write-back goes to the
// browser's storage while the page still runs. A page that may come back (kept
// in the browser's page cache) gives none, and neither does hiding the tab.
bool WebHost::closeRequested() {
    closing_ = closing_ || pageCloseRequested();
    return closing_;
}

DateTime WebHost::now() {
    uint16_t f[7] = {};
    pageNow(f);
    return DateTime{f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
}

void WebHost::sound(unsigned hz) { pageSound(hz); }

void WebHost::noSound() { pageNoSound(); }

// A page that is going gives its timers no more turns, and nobody sees a pause.
void WebHost::delay(unsigned ms) {
    if (closeRequested()) {
        return;
    }
    presentIfChanged();
    pageSleep(int(ms));
}

uint8_t WebHost::printerStatus() { return 0x90; }  // the browser's print dialog is always there

bool WebHost::printerOpen(std::string_view jobTitle) {
    printTitle_ = jobTitle;
    printBytes_.clear();
    printing_ = true;
    return true;
}

bool WebHost::printerWrite(std::span<const uint8_t> bytes) {
    printBytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return printing_;
}

bool WebHost::printerClose() {
    if (printing_) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(printBytes_.data());
        pagePrint(printTitle_.c_str(), cp437ToUtf8({bytes, printBytes_.size()}).c_str());
        printing_ = false;
    }
    return true;
}

void WebHost::textLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void WebHost::halt(int status) {
    noSound();
    presentIfChanged();
    std::fflush(stdout);
    pagePersist();
    for (;;) {
        pageHalted(status);  // never returns: the stack stays with the ended program
    }
}

// The fields of a form open and close one after another with no wait for a
// key between them, so a wait outside every field means the form has ended
// (saved or left) and its typing is no longer at stake.
void WebHost::onFieldEdit(bool open) { fieldOpen_ = open; }

void WebHost::tellFormState() {
    if (!fieldOpen_) {
        formTyped_ = false;
    }
    pageFormState(fieldOpen_, formTyped_);
}

void WebHost::takeKeys() {
    char input[256];
    for (int n = pageNextInput(input, sizeof input); n >= 0;
         n = pageNextInput(input, sizeof input)) {
        std::string_view entry(input, size_t(n));
        if (entry.starts_with("k:")) {
            keys_.push(namedKeyToBytes(entry.substr(2)));
        } else if (entry.starts_with("t:")) {
            // Text of an input method may hold several characters: one key each.
            for (char byte : textToCp437(entry.substr(2))) {
                keys_.push(std::string(1, byte));
            }
        }
    }
}

void WebHost::presentIfChanged() {
    int page = GetVisualPage();
    uint64_t generation = pageGeneration(page);
    if (page == shownPage_ && generation == shownGeneration_) {
        return;
    }
    const uint8_t* colours = pagePixels(page);
    for (size_t i = 0; i < rgba_.size(); ++i) {
        rgba_[i] = CanvasColours[colours[i] & 15];
    }
    pagePresent(rgba_.data(), page);
    shownPage_ = page;
    shownGeneration_ = generation;
    tellScreenText(page);
}

void WebHost::onText(int page, int x, int y, int colour, int font, int size,
                     std::string_view text) {
    screenText_.add(page, x, y, colour, font, size, text);
}

void WebHost::tellScreenText(int page) {
    const std::string lines = screenText_.lines(page, pagePixels(page));
    if (lines == shownText_) {
        return;
    }
    shownText_ = lines;
    const auto* bytes = reinterpret_cast<const uint8_t*>(lines.data());
    pageScreenText(cp437ToUtf8({bytes, lines.size()}).c_str());
}

// The report is on standard error already; the page says it to a screen reader at once.
void WebHost::onRuntimeError(int /*code*/, std::string_view report) {
    presentIfChanged();
    pageRuntimeError(std::string(report).c_str());
}
