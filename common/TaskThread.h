#pragma once
// A thread of its own for tasks handed to it one after another, made once
// and kept: starting a thread costs about as much as a short task, and on a
// machine with idle cores a new thread is slow to get one.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace lumora {

class TaskThread {
public:
    // The thread starts at the first task; `name` is what it is called.
    explicit TaskThread(std::string name);
    // Runs every task handed over, then ends the thread.
    ~TaskThread();
    TaskThread(const TaskThread &) = delete;
    TaskThread &operator=(const TaskThread &) = delete;

    // Starts the thread now, so that the first task finds it running; false
    // when it cannot be started.
    bool Start();
    // The task's result to come, or an invalid future when the thread
    // cannot be started: the caller then runs the task itself. A task that
    // throws passes its exception on through the future.
    std::future<bool> Run(std::function<bool()> task);

private:
    bool StartLocked();
    void Loop();

    const std::string name_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::packaged_task<bool()>> tasks_;
    bool ending_ = false;
    std::thread thread_;
};

} // namespace lumora
