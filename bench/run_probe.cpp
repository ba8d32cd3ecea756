// run_probe: runs a command and prints its wall time in seconds, its peak
// resident memory in KB, its exit status and its CPU time in seconds (user and
// system), on one line, separated by tabs. The CPU time is what the machine's
// load changes least: waiting for a core is not in it.
//
//   run_probe [-o FILE] COMMAND [ARGUMENT...]
//
// -o sends the command's standard output to FILE (made or emptied), so that a
// command that writes to its standard output is timed without a shell around
// it to redirect it, whose own start would count.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    const char* output = nullptr;
    int first = 1;
    if (argc > 2 && std::string_view(argv[1]) == "-o") {
        output = argv[2];
        first = 3;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: run_probe [-o FILE] COMMAND [ARGUMENT...]\n");
        return 2;
    }
    int outputFd = -1;
    if (output != nullptr) {
        outputFd = open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (outputFd < 0) {
            std::perror(output);
            return 1;
        }
    }
    std::fflush(stdout);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (outputFd >= 0 && dup2(outputFd, STDOUT_FILENO) < 0) _exit(126);
        execvp(argv[first], argv + first);
        std::perror(argv[first]);
        _exit(127);
    }
    if (outputFd >= 0) close(outputFd);
    if (pid < 0) {
        std::perror("fork");
        return 1;
    }
    int status = 0;
    rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("wait4");
        return 1;
    }
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("%.4f\t%ld\t%d\t%.4f\n", elapsed.count(), usage.ru_maxrss, code, cpu);
    return 0;
}
