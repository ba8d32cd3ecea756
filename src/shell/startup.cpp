// The program's entry: registering the linked graphics driver and font, the
// adapter check, graphics mode, today's date and the first calendar screen.

#include <string>

#include "calendar/calendar.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "shell/shell.h"
#include "shell/shellparts.h"
#include "widgets/widgets.h"

ShellState shell;

// Still in text mode: an empty line, then what failed and the library's reason.
void abortRegistration(std::string_view name, std::string_view separator) {
    std::string report(name);
    report += separator;
    report += GraphErrorMsg(GraphResult());
    writeTextLine("");
    writeTextLine(report);
    Halt(1);
}

void registerDriver() {
    if (RegisterGraphDriver(LinkedDriver::EgaVga) < 0) abortRegistration("EGA-VGA", " : ");
}

void registerFont() {
    if (RegisterGraphFont(LinkedFont::Triplex) < 0) abortRegistration("Triplex", " font : ");
}

// The key that ends the wait stays in the buffer for whatever runs next.
void refuseAdapter() {
    writeTextLine("Works only in Ega or Vga");
    while (!KeyPressed()) {
    }
    Halt(0);
}

void startGraphics() {
    int driver = DetectDriver;
    int mode = 0;
    DetectGraph(driver, mode);
    if (driver != EGA && driver != VGA) refuseAdapter();
    mode = 1;  // EGAHi and VGAMed alike: 640 x 350, two pages
    InitGraph(driver, mode, "");
    if (GraphResult() != grOk) refuseAdapter();

    startCalendar();
    // Left open overnight, the program follows the date.
    clockState.onNewDay = [] {
        moveToday();
        showToday();
    };
    shell.quitRequested = false;
    resetClock();
}

void runDayvane() {
    registerDriver();
    registerFont();
    startGraphics();
    loadDayMarks();
    drawModeScreen(CalendarScreen);
    runMainLoop();
    shutDown();
}
