/*
 * Tests TaskThread, which runs the callables passed to Run one after another on a single named
 * thread and returns a future for each bool result. An exception thrown by a task comes out of its
 * future, and destroying the object waits for the queued tasks. The tests also check that
 * NameThisThread cuts a long name to what the system keeps.
 */
#include "common/TaskThread.h"
#include "common/ThreadName.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lumora {
namespace {

std::string ThisThreadsName()
{
    // Sixteen bytes is the Linux limit for a thread name: fifteen characters plus the terminating
    // null.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(TaskThreadTest, RunsTasksInTurnOnOneNamedThreadOfItsOwn)
{
    TaskThread tasks("lumora-testing");
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::string name;
    std::vector<std::future<bool>> results;
    for (int i = 0; i < 5; ++i)
        results.push_back(tasks.Run([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
            name = ThisThreadsName();
            return i % 2 == 0;
        }));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(results[i].valid());
        EXPECT_EQ(results[i].get(), i % 2 == 0) << i;
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (const std::thread::id thread : threads) {
        EXPECT_EQ(thread, threads.front());
        EXPECT_NE(thread, std::this_thread::get_id());
    }
    EXPECT_EQ(name, "lumora-testing");
}

TEST(TaskThreadTest, ATaskThatThrowsHandsItsExceptionToTheWaiterAndTheThreadGoesOn)
{
    TaskThread tasks("lumora-testing");
    // The exception is held in the future and rethrown by get, and the task queued after it still
    // runs and returns true.
    std::future<bool> failing = tasks.Run([]() -> bool { throw std::runtime_error("no memory"); });
    std::future<bool> next = tasks.Run([] { return true; });
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_TRUE(next.get());
}

TEST(TaskThreadTest, EndsOnlyAfterEveryTaskHandedOver)
{
    std::atomic<int> done{0};
    {
        TaskThread tasks("lumora-testing");
        // The futures from Run are dropped here, so only the destructor's waiting can make done
        // reach 3 by the time the block ends.
        ASSERT_TRUE(tasks.Start());
        for (int i = 0; i < 3; ++i)
            tasks.Run([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ++done;
                return true;
            });
    }
    EXPECT_EQ(done, 3);
}

TEST(ThreadNameTest, ALongNameIsCutToWhatTheSystemKeepsRatherThanRefused)
{
    std::string name;
    std::thread([&] {
        NameThisThread("lumora-a-name-too-long-to-keep");
        name = ThisThreadsName();
    }).join();
    // Fifteen characters remain: the system keeps at most that many, and the name is cut rather
    // than rejected.
    EXPECT_EQ(name, "lumora-a-name-t");
}

} // namespace
} // namespace lumora
