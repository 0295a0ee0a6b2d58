/*
 * Names threads through pthread_setname_np, and starts a std::thread that names itself before
 * running its body; a failure to create the thread is reported as false.
 */
#include "common/ThreadName.h"

#include <pthread.h>

#include <cstring>
#include <system_error>
#include <utility>

namespace lumora {

void NameThisThread(const char *name)
{
    char kept[16] = {};
    std::strncpy(kept, name, sizeof kept - 1);
    pthread_setname_np(pthread_self(), kept);
}

bool StartNamedThread(std::thread &thread, std::string name, std::function<void()> body)
{
    // A running thread makes this a no-op that returns true, which lets TaskThread::Run call it
    // for every task.
    if (thread.joinable())
        return true;
    try {
        thread = std::thread([name = std::move(name), body = std::move(body)] {
            NameThisThread(name.c_str());
            body();
        });
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

} // namespace lumora
