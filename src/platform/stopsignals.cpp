#include "platform/stopsignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace {

volatile sig_atomic_t stopSignal = 0;  // the signal that asked to stop; 0 none yet
int wakePipe[2] = {-1, -1};            // written by the handler, polled by a host's wait

// Async-signal-safe: a flag and one byte down a non-blocking pipe.
void onStopSignal(int signal) {
    const int savedErrno = errno;
    stopSignal = signal;
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        (void)!write(wakePipe[1], &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

void catchStopSignals() {
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe[0] = wakePipe[1] = -1;  // the flag alone still works
    }
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2}) {
        sigaction(signal, &action, nullptr);
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool stopRequested() { return stopSignal != 0; }

int stopSignalFd() { return wakePipe[0]; }
