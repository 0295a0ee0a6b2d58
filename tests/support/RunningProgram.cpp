/*
 * Starts a program with posix_spawn, with stdin from /dev/null and its standard output and error
 * on two separate read ends, then drains both with poll until each reaches its end or the deadline
 * passes. The constructor records any setup failure in startError_ and leaves pid_ at -1, and Wait
 * then returns that text as the error output instead of reading anything. Wait reaps the child and
 * sets pid_ to -1, so the destructor kills and reaps only a program that Wait never finished; it
 * closes whichever descriptors are still open.
 */
#include "support/RunningProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char **environ;

namespace lumora::test {

namespace {

// Copies each NAME=value entry of this process's environment except those whose name, the text
// before the first '=', is listed; an entry with no '=' is compared whole.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string> &names)
{
    std::vector<std::string> kept;
    for (char **entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        if (std::find(names.begin(), names.end(), name) == names.end())
            kept.push_back(variable);
    }
    return kept;
}

// Builds the null-terminated pointer array posix_spawn takes for argv and envp; the pointers stay
// valid only while the given strings live unchanged.
std::vector<char *> Pointers(std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Setting the descriptor to -1 is how Wait marks a stream finished, and it makes a second call do
// nothing.
void CloseFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

// The deadline starts at construction, so time spent before Wait counts against the limit.
RunningProgram::RunningProgram(const std::vector<std::string> &argv, const ProgramSetup &setup)
    : deadline_(std::chrono::steady_clock::now() + setup.timeLimit)
{
    int outPipe[2];
    int errEnds[2]; // [0] read by the test, [1] given to the program
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        startError_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    // openpty yields a master end, read here, and a slave end, which becomes the program's stderr;
    // it takes no flags as pipe2 does, hence the fcntl calls that follow.
    if (setup.errorOnTerminal ? ::openpty(&errEnds[0], &errEnds[1], nullptr, nullptr, nullptr) != 0
                              : ::pipe2(errEnds, O_CLOEXEC) != 0) {
        startError_ = std::string("pipe or terminal: ") + std::strerror(errno);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return;
    }
    ::fcntl(errEnds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(errEnds[1], F_SETFD, FD_CLOEXEC);

    // The dup2 actions create fds 1 and 2 in the child without close-on-exec, so the original ends
    // close at exec while the copies stay open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errEnds[1], STDERR_FILENO);
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = EnvironmentWithout(setup.unsetVariables);
    // posix_spawn takes arguments[0] as a path and does not search PATH; the temporary pointer
    // vectors live until the end of this statement, which covers the call.
    const int spawnError = ::posix_spawn(&pid_, arguments[0].c_str(), &actions, nullptr, Pointers(arguments).data(),
                                         Pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errEnds[1]);
    // With the write ends closed in this process, the read ends see end of file, or EIO for a
    // terminal, once the program and anything it started have closed theirs.
    outFd_ = outPipe[0];
    errFd_ = errEnds[0];
    if (spawnError != 0) {
        pid_ = -1;
        startError_ = "cannot start " + argv[0] + ": " + std::strerror(spawnError);
    }
}

RunningProgram::~RunningProgram()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    CloseFd(outFd_);
    CloseFd(errFd_);
}

ProgramEnd RunningProgram::Wait()
{
    ProgramEnd end;
    if (pid_ <= 0) {
        end.err = startError_;
        return end;
    }
    // A terminal's reading end reports EIO instead of an end of file once
    // the program has gone: both end the reading.
    while (outFd_ >= 0 || errFd_ >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            end.timedOut = true;
            ::kill(pid_, SIGKILL);
            break;
        }
        pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
        // poll ignores a negative descriptor, so a finished stream takes no part; an interrupted
        // poll just loops and recomputes the time left.
        if (::poll(fds, 2, int(left.count())) < 0 && errno != EINTR)
            break;
        for (int index = 0; index < 2; ++index) {
            int &fd = index == 0 ? outFd_ : errFd_;
            std::string &text = index == 0 ? end.out : end.err;
            if (fd < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            // One read per ready stream per round keeps both streams moving; a zero count or any
            // error other than EINTR ends that stream.
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count > 0)
                text.append(buffer, std::size_t(count));
            else if (count == 0 || errno != EINTR)
                CloseFd(fd);
        }
    }
    int status = 0;
    struct rusage usage {};
    // After a timeout the SIGKILL above makes this wait return; on Linux ru_maxrss is in
    // kilobytes.
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    end.peakKiB = usage.ru_maxrss;
    // Death by a signal, including the kill on timeout, gives -1.
    end.exitCode = !end.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return end;
}

} // namespace lumora::test
