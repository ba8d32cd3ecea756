/*
 * Sound goes on until NoSound, so the caller waits out Delay.
 */
#include "platform/dos.h"
#include "widgets/widgets.h"

void beep() {
    Sound(20);
    Delay(50);
    NoSound();
}
