#pragma once
// The pace at which every host answers the program's question "is a key
// waiting?": after each key it is answered no once, at once: that is the pause
// in which the idle loop runs (the clock, a snapshot), as between a person's
// key presses. After the pause a scripted host answers yes until the key has
// been read; a host with a person at the keyboard (desktop, web) waits for a
// key or the clock's next minute instead, so it never spins.
//
//     bool keyWaiting() { if (!pacer.keyWaiting()) return false; ... }
//     uint8_t readKey() { ...; pacer.keyTaken(); return byte; }

class KeyPacer {
public:
    // Asked with a key (or a scripted event) ahead: false once, the pause, then true.
    bool keyWaiting() {
        if (pauseGiven_) return true;
        pauseGiven_ = true;
        return false;
    }
    // The pause has been given in another way (a wait ran the clock on while the
    // answer was no): the key after it needs no further pause.
    void pauseGiven() { pauseGiven_ = true; }
    // The key has been read whole; the next one gets its pause.
    void keyTaken() { pauseGiven_ = false; }

private:
    bool pauseGiven_ = false;  // the "no" before the next key has been answered
};
