#pragma once
// The browser's side of the web host: functions of the page's script
// (page/host.js), called from C++. Those that wait return to the browser while
// they wait and resume the program when they are done (Asyncify).

#include <cstdint>

// The next keyboard input the page has queued, as UTF-8 into buffer: "k:" and
// the name of a key that gives no text (KeyboardEvent.key), or "t:" and typed
// text. Returns its length, or -1 when the queue is empty.
int pageNextInput(char* buffer, int size);
// Waits until a key is queued or ms milliseconds pass (forever when ms < 0).
// The data folder is written through to the browser's storage first.
void pageWaitForKey(int ms);
// Waits ms milliseconds, whatever is typed meanwhile (it stays queued).
void pageSleep(int ms);
// Milliseconds until the page's clock begins its next minute.
int pageMsUntilNextMinute();
// The page's clock: year, month, day, weekday, hour, minute, second.
void pageNow(uint16_t fields[7]);
// Shows 640 x 350 RGBA pixels, the graphics page numbered page, in the canvas.
void pagePresent(const uint32_t* rgba, int page);
void pageSound(unsigned hz);
void pageNoSound();
// One print job, its text as UTF-8.
void pagePrint(const char* title, const char* text);
// Whether the page is going away (the tab is being closed or reloaded).
bool pageCloseRequested();
// Whether a form is open, and whether keys were typed into it: the page asks
// before the tab is closed or reloaded while an open form has typing.
void pageFormState(bool open, bool typed);
// The visual page's text, line by line, as UTF-8 (for a screen reader).
void pageScreenText(const char* text);
// A run-time error's report, said at once.
void pageRuntimeError(const char* report);
// Writes the data folder through to the browser's storage now.
void pagePersist();
// The program has ended with this status: the page says so, and the program
// waits for ever (the page is reloaded to start it again).
void pageHalted(int status);
