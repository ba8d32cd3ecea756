#include "hosts/desktop/desktop_host.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "data/daymarks.h"
#include "hosts/desktop/keymap.h"
#include "hosts/icon.h"
#include "platform/graph.h"
#include "platform/stopsignals.h"

namespace {

// The old monitor showed 640 x 350 at 4:3, each pixel about 1.37 times as tall as wide.
constexpr int ShapeWidth = 640;
constexpr int ShapeHeight = 480;
constexpr int PreferredWidth = 960;
constexpr int PreferredHeight = 720;

constexpr int16_t ToneAmplitude = 3000;  // a modest square wave, not the full scale

// The window's icon (_NET_WM_ICON on X11), the 48-pixel drawing of the
// installed icons; the window manager scales it for its title bar and switcher.
void setWindowIcon(SDL_Window* window) {
    constexpr int Size = 48;
    std::vector<uint8_t> pixels = icon::rgba(Size);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), Size, Size, 32,
                                                              Size * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface != nullptr) {
        SDL_SetWindowIcon(window, surface);  // copies the pixels
        SDL_FreeSurface(surface);
    }
}

// A render device node means a GPU whose renderer is worth loading; without one
// the software renderer starts faster and smaller than a software GL.
bool hasGpu() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().starts_with("renderD")) {
            return true;
        }
    }
    return false;
}

// Without a display SDL falls back on a driver that draws nowhere; the program
// would then run unseen. Those drivers are taken only when asked for by name
// (SDL_VIDEODRIVER), as the tests do.
bool showsAWindow() {
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver != "offscreen" && driver != "dummy") {
        return true;
    }
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked != nullptr && driver == asked;
}

// The initial window: 960 x 720, or 4:3 within most of a smaller display, but
// never below the smallest size at which every pixel shows.
void initialWindowSize(int& width, int& height) {
    width = PreferredWidth;
    height = PreferredHeight;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 &&
        (usable.w < width || usable.h < height)) {
        height = std::max(ShapeHeight, std::min(usable.h * 9 / 10, usable.w * 9 / 10 * 3 / 4));
        width = height * 4 / 3;
    }
}

// Focus, the pointer and moves leave the window's contents as they are; any
// other window event (exposed, resized, shown, restored...) may have lost them.
bool mayNeedRedraw(Uint8 windowEvent) {
    switch (windowEvent) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_TAKE_FOCUS:
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE:
        case SDL_WINDOWEVENT_MOVED:
            return false;
        default:
            return true;
    }
}

// Losing the display. By default Xlib ends the process with exit() when the
// X server goes away, and the exit handlers then tear the window down over the
// dead connection, which never finishes. Instead the loss is only noted: Xlib
// gives up on the connection and returns, the host makes no SDL video call
// after that, and the program ends as after a close request, saving what is open.
std::atomic<bool> displayLost{false};
std::atomic<int> endingStatus{-1};  // the status the program is ending with; -1 while it runs
bool outlivesDisplay = false;       // Xlib lets the program go on after the loss

int onDisplayIoError(Display*) {
    if (!displayLost.exchange(true)) {
        std::fputs("dayvane: the display went away; saving what is open\n", stderr);
    }
    // The loss came under a message box or the teardown, or Xlib would exit():
    // end at once, with the status meant.
    const int status = endingStatus;
    if (status >= 0) _exit(status);
    if (!outlivesDisplay) _exit(1);
    return 0;
}

// Returning, instead of exiting, makes Xlib mark the connection dead and return.
void onDisplayIoErrorExit(Display*, void*) {}

using IoErrorHandler = int (*)(Display*);
using IoErrorExitHandler = void (*)(Display*, void*);

// Installs the handlers through the Xlib that SDL loaded, and gives the X
// connection's descriptor, or -1 when the window is not on X.
int watchDisplay(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return -1;
    }
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib == nullptr) return -1;
    auto setHandler =
        reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler"));
    auto setExitHandler = reinterpret_cast<void (*)(Display*, IoErrorExitHandler, void*)>(
        dlsym(xlib, "XSetIOErrorExitHandler"));
    if (setExitHandler != nullptr) {
        setExitHandler(info.info.x11.display, onDisplayIoErrorExit, nullptr);
        outlivesDisplay = true;
    }
    if (setHandler != nullptr) setHandler(onDisplayIoError);
    dlclose(xlib);  // SDL keeps the library loaded
    return ConnectionNumber(info.info.x11.display);
}

// A message box can be shown: a display is named, and SDL is not told to draw nowhere.
bool messageBoxCanShow(SDL_Window* window) {
    if (displayLost) return false;
    if (window != nullptr) return showsAWindow();
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr &&
        (std::string_view(driver) == "dummy" || std::string_view(driver) == "offscreen")) {
        return false;
    }
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

}  // namespace

DesktopHost::~DesktopHost() {
    closeAudio();
    if (!displayGone()) closeWindow();
}

bool DesktopHost::open(std::string& error) {
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The host catches the stop signals itself, SIGHUP and SIGUSR1/2 too.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    catchStopSignals();
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("SDL_VIDEODRIVER") == nullptr) {
        error = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
        return false;
    }
    // Only video: every other subsystem wakes the process up while it idles.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    if (!showsAWindow()) {
        error = "no display can be reached (DISPLAY, WAYLAND_DISPLAY)";
        SDL_Quit();
        return false;
    }
    int width = 0, height = 0;
    initialWindowSize(width, height);
    // Hidden until the first screen is finished (see showWindow).
    window_ =
        SDL_CreateWindow("Dayvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (window_ != nullptr) {
        setWindowIcon(window_);
    }
    if (window_ != nullptr && hasGpu()) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    }
    if (window_ != nullptr && renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ != nullptr) {
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, ScreenWidth, ScreenHeight);
    }
    if (texture_ == nullptr || SDL_RenderSetLogicalSize(renderer_, ShapeWidth, ShapeHeight) != 0) {
        error = SDL_GetError();
        closeWindow();
        return false;
    }
    // Below 640 x 480 nearest scaling drops whole pixel rows and columns (a T
    // shows as an I); full screen keeps the shape through the logical size.
    SDL_SetWindowMinimumSize(window_, ShapeWidth, ShapeHeight);
    // The mouse plays no part; its events would only wake the idle wait.
    for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL}) {
        SDL_EventState(type, SDL_IGNORE);
    }
    SDL_StartTextInput();
    displayFd_ = watchDisplay(window_);
    return true;
}

int DesktopHost::detectAdapter() { return VGA; }

bool DesktopHost::registrationFails(Registration) { return false; }

// Never spins: when nothing is waiting, the first question after a key is
// answered at once, so the idle loop can draw (the clock); after that the
// question waits for an event or the next minute, when the clock changes.
bool DesktopHost::keyWaiting() {
    pumpEvents();
    presentIfChanged();
    if (!keys_.empty() || closeRequested_) {
        return !keys_.empty();
    }
    if (!pacer_.keyWaiting()) return false;  // the idle pass, at once
    showWindow();
    waitForEvents(msUntilNextMinute());
    pumpEvents();
    return !keys_.empty();
}

uint8_t DesktopHost::readKey() {
    for (;;) {
        pumpEvents();
        if (!keys_.empty()) {
            pacer_.keyTaken();
            return keys_.pop();
        }
        if (closeRequested_) {
            return KeyEsc;
        }
        showWindow();
        presentIfChanged();
        waitForEvents(-1);
    }
}

// On X the wait is a poll of the display connection and the stop signals'
// descriptor, once SDL's queue and Xlib's are empty: SDL's own wait would not
// wake up for a signal, and would spin on a dead connection. Elsewhere SDL
// waits, in steps short enough to notice a stop signal.
void DesktopHost::waitForEvents(int timeoutMs) {
    if (displayGone() || stopRequested()) return;
    SDL_PumpEvents();
    if (displayGone() ||
        SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        return;
    }
    if (displayFd_ < 0) {
        constexpr int StepMs = 500;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeoutMs < 0 ? StepMs : std::min(timeoutMs, StepMs))) {
            handleEvent(event);
        }
        return;
    }
    pollfd watched[2] = {{displayFd_, POLLIN, 0}, {stopSignalFd(), POLLIN, 0}};
    const nfds_t count = stopSignalFd() >= 0 ? 2 : 1;
    (void)poll(watched, count, timeoutMs);  // EINTR: a signal came; the caller looks
}

bool DesktopHost::displayGone() const { return displayLost; }

bool DesktopHost::closeRequested() { return closeRequested_; }

DateTime DesktopHost::now() {
    std::time_t t = std::time(nullptr);
    std::tm local = {};
    localtime_r(&t, &local);
    return DateTime{uint16_t(local.tm_year + 1900),
                    uint16_t(local.tm_mon + 1),
                    uint16_t(local.tm_mday),
                    uint16_t(local.tm_wday),
                    uint16_t(local.tm_hour),
                    uint16_t(local.tm_min),
                    uint16_t(std::min(local.tm_sec, 59))};
}

namespace {

// ALSA's library writes its complaints straight to standard error (a machine
// without a sound card gets a dozen lines at every beep). It is the one SDL
// loads too, so a quiet handler set here quiets SDL's use of it as well; where
// the library is not there, there is nothing to quiet.
void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void quietAlsa() {
    static const bool quieted = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (alsa == nullptr) return false;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        return set != nullptr && set(quietAlsaError) == 0;
    }();
    (void)quieted;
}

}  // namespace

// The audio device is open only while a tone sounds: an open device keeps a
// thread feeding it even silence. Without a sound device the tone is silent,
// and nothing is said about it: the beep only marks a refused request, which
// the program's screen shows anyway. One failed try is enough for the run.
void DesktopHost::sound(unsigned hz) {
    toneHz_ = hz;
    if (audio_ != 0 || hz == 0 || noSoundDevice_) {
        return;
    }
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        noSoundDevice_ = true;
        return;
    }
    SDL_AudioSpec wanted = {};
    wanted.freq = 48000;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;  // about 10 ms: a beep starts without a noticeable lag
    wanted.callback = fillAudio;
    wanted.userdata = this;
    SDL_AudioSpec got = {};
    phase_ = 0;
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (audio_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        noSoundDevice_ = true;
        return;
    }
    audioRate_ = got.freq;
    SDL_PauseAudioDevice(audio_, 0);
}

void DesktopHost::noSound() { closeAudio(); }

void DesktopHost::fillAudio(void* host, uint8_t* stream, int length) {
    auto* self = static_cast<DesktopHost*>(host);
    auto* samples = reinterpret_cast<int16_t*>(stream);
    int count = length / int(sizeof(int16_t));
    double step = double(self->toneHz_.load()) / double(self->audioRate_);
    for (int i = 0; i < count; ++i) {
        samples[i] = self->phase_ < 0.5 ? ToneAmplitude : int16_t(-ToneAmplitude);
        self->phase_ += step;
        self->phase_ -= int(self->phase_);
    }
}

void DesktopHost::delay(unsigned ms) {
    if (displayGone()) return;  // nobody sees the screen: the program is only to end
    presentIfChanged();
    SDL_Delay(ms);
}

uint8_t DesktopHost::printerStatus() { return printer_.status(); }

bool DesktopHost::printerOpen(std::string_view jobTitle) { return printer_.open(jobTitle); }

bool DesktopHost::printerWrite(std::span<const uint8_t> bytes) { return printer_.write(bytes); }

bool DesktopHost::printerClose() { return printer_.close(); }

void DesktopHost::textLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void DesktopHost::halt(int status) {
    endingStatus = status;
    closeAudio();
    std::fflush(stdout);
    if (displayGone()) _exit(status);  // the exit handlers would touch the dead connection
    closeWindow();
    std::exit(status);
}

// The report ends with the file's name in brackets; a damaged box.dat gets
// the command that repairs it below the report.
void DesktopHost::onRuntimeError(int code, std::string_view report) {
    std::string_view file;
    const size_t open = report.rfind('(');
    if (open != std::string_view::npos && report.ends_with(')'))
        file = report.substr(open + 1, report.size() - open - 2);
    const std::string_view advice = marksRepairAdvice(code, file);
    if (advice.empty()) {
        showErrorBox(report, code);
        return;
    }
    showErrorBox(std::string(report) + "\n\n" + std::string(advice), code);
}

void DesktopHost::showErrorBox(std::string_view line, int status) {
    if (!messageBoxCanShow(window_)) return;
    endingStatus = status;
    const std::string text(line);
    // The line is on standard error already; say why it is not in a box too.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Dayvane", text.c_str(), window_) != 0)
        std::fprintf(stderr, "dayvane: cannot show a message box: %s\n", SDL_GetError());
}

void DesktopHost::pumpEvents() {
    SDL_Event event;
    while (!displayGone() && SDL_PollEvent(&event) != 0) {
        handleEvent(event);
    }
    commitKeyPress();
    if (stopRequested() || displayGone()) closeRequested_ = true;
}

void DesktopHost::commitKeyPress() {
    if (!pressedKey_.empty()) keys_.push(pressedKey_);
    pressedKey_.clear();
}

void DesktopHost::handleEvent(const SDL_Event& event) {
    // A key press that gives typed text too is that text alone (a keypad digit
    // whatever Num Lock's state is said to be): one press, one key.
    if (event.type == SDL_TEXTINPUT && !textToCp437(event.text.text).empty()) {
        pressedKey_.clear();
    }
    commitKeyPress();
    switch (event.type) {
        case SDL_QUIT:
            closeRequested_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                closeRequested_ = true;
            }
            if (mayNeedRedraw(event.window.event)) windowChanged_ = true;
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            windowChanged_ = true;
            shownPage_ = -1;  // the texture's contents are gone
            textureKnown_ = false;
            break;
        case SDL_TEXTINPUT:
            for (char byte : textToCp437(event.text.text)) {
                keys_.push(std::string(1, byte));
            }
            break;
        case SDL_KEYDOWN: {
            const SDL_Keysym& key = event.key.keysym;
            bool enter = key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER;
            if (enter && (key.mod & KMOD_ALT) != 0) {
                if (event.key.repeat == 0) {
                    toggleFullscreen();
                }
                break;
            }
            pressedKey_ = keyToBytes(key.sym, key.mod);
            break;
        }
        default:
            break;
    }
}

// The program waits for a key only once its screen is complete (the calendar
// with its clock), so the window is first seen then and never empty.
void DesktopHost::showWindow() {
    if (shown_ || window_ == nullptr) {
        return;
    }
    SDL_ShowWindow(window_);
    shown_ = true;
    windowChanged_ = true;
    presentIfChanged();
}

void DesktopHost::presentIfChanged() {
    if (renderer_ == nullptr || !shown_ || displayGone()) {
        return;
    }
    int page = GetVisualPage();
    uint64_t generation = pageGeneration(page);
    bool pageChanged = page != shownPage_ || generation != shownGeneration_;
    if (!pageChanged && !windowChanged_) {
        return;
    }
    bool pixelsChanged = false;
    if (pageChanged) {
        const RowCopy copied = copyChangedRows(page);
        if (copied == RowCopy::Failed) return;  // tried again at the next call
        pixelsChanged = copied == RowCopy::Copied;
        shownPage_ = page;
        shownGeneration_ = generation;
        textureKnown_ = true;
    }
    // Drawing that left every pixel as it was needs no new frame.
    if (!pixelsChanged && !windowChanged_) {
        return;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    windowChanged_ = false;
}

// A key changes a few rows of the page (a cursor, a day's box), so only the
// rows from the first to the last that differ from the texture's are
// converted: the rest of the texture keeps what it shows.
DesktopHost::RowCopy DesktopHost::copyChangedRows(int page) {
    const uint8_t* colours = pagePixels(page);
    int first = 0, last = ScreenHeight - 1;
    if (textureKnown_) {
        auto rowDiffers = [&](int y) {
            const size_t at = size_t(y) * ScreenWidth;
            return std::memcmp(colours + at, textureColours_.data() + at, ScreenWidth) != 0;
        };
        while (first < ScreenHeight && !rowDiffers(first)) ++first;
        if (first == ScreenHeight) return RowCopy::Unchanged;
        while (!rowDiffers(last)) --last;
    }
    const SDL_Rect rows = {0, first, ScreenWidth, last - first + 1};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, &rows, &pixels, &pitch) != 0) {
        return RowCopy::Failed;
    }
    static const std::array<uint32_t, 16> argb = [] {
        std::array<uint32_t, 16> opaque = {};
        for (size_t i = 0; i < opaque.size(); ++i) opaque[i] = 0xFF000000 | StandardColours[i];
        return opaque;
    }();
    for (int y = first; y <= last; ++y) {
        auto* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + (y - first) * pitch);
        const uint8_t* source = colours + size_t(y) * ScreenWidth;
        for (int x = 0; x < ScreenWidth; ++x) row[x] = argb[source[x] & 15];
    }
    SDL_UnlockTexture(texture_);
    std::memcpy(textureColours_.data() + size_t(first) * ScreenWidth,
                colours + size_t(first) * ScreenWidth, size_t(rows.h) * ScreenWidth);
    return RowCopy::Copied;
}

void DesktopHost::toggleFullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    windowChanged_ = true;
}

int DesktopHost::msUntilNextMinute() {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local = {};
    localtime_r(&now.tv_sec, &local);
    int msIntoMinute = std::min(local.tm_sec, 59) * 1000 + int(now.tv_nsec / 1000000);
    return 60000 - msIntoMinute + 5;
}

void DesktopHost::closeAudio() {
    if (audio_ != 0) {
        SDL_CloseAudioDevice(audio_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio_ = 0;
    }
    toneHz_ = 0;
}

void DesktopHost::closeWindow() {
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    SDL_Quit();
}
