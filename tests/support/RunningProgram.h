#pragma once
// A program started by a test and watched to its end: its standard output
// and standard error apart, its exit code, and a time limit after which it
// is killed, so that a program that hangs fails its test instead of the
// test run. Standard error may be a terminal (a pseudo-terminal the test
// reads) for what a program shows only there.
#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace lumora::test {

struct ProgramEnd {
    int exitCode = -1; // -1 when it did not exit normally
    bool timedOut = false;
    std::string out;
    std::string err;
    long peakKiB = 0; // its peak resident memory, as /usr/bin/time shows it
};

struct ProgramSetup {
    std::chrono::seconds timeLimit{60};
    bool errorOnTerminal = false;
    std::vector<std::string> unsetVariables; // removed from the environment it inherits
};

class RunningProgram {
public:
    RunningProgram(const std::vector<std::string> &argv, const ProgramSetup &setup = {});
    ~RunningProgram(); // kills a program still running
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;

    // Reads its output until it ends or its time is up.
    ProgramEnd Wait();

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::chrono::steady_clock::time_point deadline_;
    std::string startError_;
};

inline ProgramEnd RunToEnd(const std::vector<std::string> &argv, const ProgramSetup &setup = {})
{
    return RunningProgram(argv, setup).Wait();
}

} // namespace lumora::test
