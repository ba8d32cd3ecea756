// The biorhythm mode: its state, and its flow from the empty chart of today's
// month through the date entry to the key loop, where Enter opens the dates
// again and Esc returns to the calendar.

#include "biorhythm/biorhythmparts.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "widgets/widgets.h"

BiorhythmState biorhythm;

void initBiorhythm() {
    biorhythm.biorhythmDone = false;
    biorhythm.leapFlag = false;
    biorhythm.dateText[1].assign("");
    biorhythm.dateText[2].assign("");
    drawChart();
}

namespace {

void enterDatesAndDraw() {
    if (enterDates()) computeAndDraw();
}

}  // namespace

void runBiorhythm() {
    initBiorhythm();
    SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);  // drawChart leaves the chart's own
    resetClock();
    SetVisualPage(1);
    enterDatesAndDraw();

    // Only Enter and Esc mean anything here; an extended key's two bytes are
    // ignored one by one.
    while (!biorhythm.biorhythmDone) {
        while (!KeyPressed()) showClock();
        switch (ReadKey()) {
            case KeyEnter:
                enterDatesAndDraw();
                break;
            case KeyEsc:
                biorhythm.biorhythmDone = true;
                break;
            default:
                break;
        }
    }

    // The calendar page was never drawn on; it only needs its clock again.
    SetActivePage(0);
    SetVisualPage(0);
    resetClock();
}
