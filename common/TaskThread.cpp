/*
 * Runs queued tasks in order on one thread, started lazily. Run wraps each task in a packaged_task
 * so that its result or exception reaches the caller's future. Loop takes tasks under the lock and
 * runs them with the lock released. The destructor sets ending_, wakes the loop and joins once the
 * queue has drained.
 */
#include "common/TaskThread.h"

#include "common/ThreadName.h"

#include <utility>

namespace lumora {

TaskThread::TaskThread(std::string name) : name_(std::move(name)) {}

TaskThread::~TaskThread()
{
    {
        std::lock_guard guard(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool TaskThread::Start()
{
    std::lock_guard guard(lock_);
    return StartLocked();
}

bool TaskThread::StartLocked() { return StartNamedThread(thread_, name_, [this] { Loop(); }); }

std::future<bool> TaskThread::Run(std::function<bool()> task)
{
    std::packaged_task<bool()> packaged(std::move(task));
    std::future<bool> result = packaged.get_future();
    {
        std::lock_guard guard(lock_);
        if (!StartLocked())
            return {};
        tasks_.push_back(std::move(packaged));
    }
    changed_.notify_all();
    return result;
}

void TaskThread::Loop()
{
    for (;;) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return ending_ || !tasks_.empty(); });
        // An empty queue here means ending_ was set, so every pending task has run before the
        // thread returns.
        if (tasks_.empty())
            return;
        std::packaged_task<bool()> task = std::move(tasks_.front());
        tasks_.pop_front();
        guard.unlock();
        task();
    }
}

} // namespace lumora
