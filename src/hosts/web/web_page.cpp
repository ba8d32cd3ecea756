#include "hosts/web/web_page.h"

#include <emscripten.h>

#include <string>

#include "hosts/keynames.h"

// Each function hands over to Module.page, the page's host object (page/host.js).
// The js* functions are the browser's; the page* functions are what C++ calls.
// (The JavaScript is kept out of the C++ formatter, which would split its operators.)
// Where the program waits, it goes on only once the page's own work on its
// folder lets it (Module.page.unheld): that work may take several turns.

// clang-format off

EM_JS(int, jsNextInput, (char* buffer, int size), {
    const input = Module.page.nextInput();
    return input === null ? -1 : stringToUTF8(input, buffer, size);
});

EM_ASYNC_JS(void, jsWaitForKey, (int ms), {
    await Module.page.waitForKey(ms);
    await Module.page.unheld();
});

EM_ASYNC_JS(void, jsSleep, (int ms), {
    await Module.page.sleep(ms);
    await Module.page.unheld();
});

EM_JS(int, jsMsUntilNextMinute, (), { return Module.page.msUntilNextMinute(); });

EM_JS(void, jsNow, (uint16_t * fields), {
    const now = Module.page.now();
    const values = [
        now.getFullYear(), now.getMonth() + 1, now.getDate(), now.getDay(), now.getHours(),
        now.getMinutes(), Math.min(now.getSeconds(), 59)
    ];
    for (let i = 0; i < 7; ++i) {
        HEAPU16[(fields >> 1) + i] = values[i];
    }
});

EM_JS(void, jsPresent, (const uint32_t* rgba, int page), {
    Module.page.present(HEAPU8.subarray(rgba, rgba + 640 * 350 * 4), page);
});

EM_JS(void, jsSound, (unsigned hz), { Module.page.sound(hz); });

EM_JS(void, jsNoSound, (), { Module.page.noSound(); });

EM_JS(void, jsPrint, (const char* title, const char* text),
      { Module.page.print(UTF8ToString(title), UTF8ToString(text)); });

EM_JS(int, jsCloseRequested, (), { return Module.page.closing ? 1 : 0; });

EM_JS(void, jsFormState, (bool open, bool typed), { Module.page.formState(open, typed); });

EM_JS(void, jsScreenText, (const char* text), { Module.page.screenText(UTF8ToString(text)); });

EM_JS(void, jsRuntimeError, (const char* report), {
    Module.page.runtimeError(UTF8ToString(report));
});

EM_ASYNC_JS(void, jsPersist, (), {
    await Module.page.persist();
    await Module.page.unheld();
});

EM_ASYNC_JS(void, jsHalted, (int status), {
    Module.page.halted(status);
    await new Promise(() => {});
});
// clang-format on

int pageNextInput(char* buffer, int size) { return jsNextInput(buffer, size); }

void pageWaitForKey(int ms) { jsWaitForKey(ms); }

void pageSleep(int ms) { jsSleep(ms); }

int pageMsUntilNextMinute() { return jsMsUntilNextMinute(); }

void pageNow(uint16_t fields[7]) { jsNow(fields); }

void pagePresent(const uint32_t* rgba, int page) { jsPresent(rgba, page); }

void pageSound(unsigned hz) { jsSound(hz); }

void pageNoSound() { jsNoSound(); }

void pagePrint(const char* title, const char* text) { jsPrint(title, text); }

bool pageCloseRequested() { return jsCloseRequested() != 0; }

void pageFormState(bool open, bool typed) { jsFormState(open, typed); }

void pageScreenText(const char* text) { jsScreenText(text); }

void pageRuntimeError(const char* report) { jsRuntimeError(report); }

void pagePersist() { jsPersist(); }

void pageHalted(int status) { jsHalted(status); }

// The browser's names of the keys that give no text, space-separated, for the
// page (host.js): one table for every host.
extern "C" EMSCRIPTEN_KEEPALIVE const char* dayvaneProgramKeyNames() {
    static const std::string names = [] {
        std::string joined;
        for (const ProgramKeyName& name : ProgramKeyNames) {
            if (!joined.empty()) joined += ' ';
            joined += name.browser;
        }
        return joined;
    }();
    return names.c_str();
}
