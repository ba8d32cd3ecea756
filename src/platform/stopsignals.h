#pragma once
// The signals by which a desktop session or a shell asks a program to end:
// SIGHUP (the terminal closed), SIGINT, SIGQUIT (Ctrl-\ in a terminal, which
// would otherwise end it without saving), SIGTERM, SIGUSR1 and SIGUSR2. Caught,
// each becomes a request to close, as the window's close button makes one: the
// program finishes what is open, saves it and ends. SIGPIPE is ignored, so a
// closed standard output makes a write fail instead of ending the program.

// Installs the handlers. Called once by a host before the program runs.
void catchStopSignals();
// True once one of the signals has come; it stays true.
bool stopRequested();
// A descriptor that becomes readable when a stop is requested (-1 before
// catchStopSignals): a host that blocks waiting for input waits on it too.
int stopSignalFd();
