// The sync thread: syncs that are not "mixtime" are called here, in order,
// away from the mixer and from the caller's threads. The mixer also hands it
// work it must not do itself, such as closing the output device.
#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>

#include "Internal.h"

namespace bass {
namespace {

struct PendingSync {
    std::shared_ptr<SyncEntry> sync;  // null for a task
    DWORD channel;
    DWORD data;
    std::function<void()> task;
};

std::mutex g_syncMutex;
std::condition_variable g_syncWake;
std::deque<PendingSync> g_syncQueue;
std::thread g_syncThread;
bool g_syncStop = false;

void SyncThreadMain() {
    NameThread("vm5-syncs");
    std::unique_lock<std::mutex> lock(g_syncMutex);
    for (;;) {
        g_syncWake.wait(lock, [] { return g_syncStop || !g_syncQueue.empty(); });
        if (g_syncQueue.empty() && g_syncStop) return;
        PendingSync item = g_syncQueue.front();
        g_syncQueue.pop_front();
        lock.unlock();
        if (item.sync)
            item.sync->proc(item.sync->handle, item.channel, item.data, item.sync->user);
        else
            item.task();
        lock.lock();
    }
}

}  // namespace

void PostSync(std::shared_ptr<SyncEntry> sync, DWORD channel, DWORD data) {
    std::lock_guard<std::mutex> guard(g_syncMutex);
    if (!g_syncThread.joinable()) return;
    g_syncQueue.push_back({std::move(sync), channel, data, {}});
    g_syncWake.notify_one();
}

void PostLibraryTask(std::function<void()> task) {
    std::lock_guard<std::mutex> guard(g_syncMutex);
    if (!g_syncThread.joinable()) return;
    g_syncQueue.push_back({nullptr, 0, 0, std::move(task)});
    g_syncWake.notify_one();
}

void StartSyncThread() {
    std::lock_guard<std::mutex> guard(g_syncMutex);
    if (g_syncThread.joinable()) return;
    g_syncStop = false;
    g_syncThread = std::thread(SyncThreadMain);
}

void StopSyncThread() {
    {
        std::lock_guard<std::mutex> guard(g_syncMutex);
        if (!g_syncThread.joinable()) return;
        g_syncStop = true;
        g_syncWake.notify_one();
    }
    if (g_syncThread.get_id() == std::this_thread::get_id()) {
        g_syncThread.detach();  // BASS_Free from inside a sync: let it finish on its own
        return;
    }
    g_syncThread.join();
}

}  // namespace bass
