// A wait for a worker thread in a local event loop: the work runs on a named
// thread of ours while the events go on, a close ends the wait with the
// worker joined, and a second wait is refused while one runs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <pthread.h>
#include <thread>

#include "core/WorkerWait.h"

namespace {

std::string ThisThreadName() {
  char Name[16] = {};
  pthread_getname_np(pthread_self(), Name, sizeof Name);
  return Name;
}

TEST(WorkerWait, WorkRunsOnANamedThreadWhileEventsGoOn) {
  std::string WorkThread;
  std::atomic<bool> EventSeen{false};
  // The work ends only once the main thread has handled an event meanwhile.
  QTimer::singleShot(0, [&] { EventSeen = true; });
  const bool Done = RunWhileWaiting("vm5-test", [&](const std::atomic<bool> &) {
    WorkThread = ThisThreadName();
    while (!EventSeen) std::this_thread::yield();
  });
  EXPECT_TRUE(Done);
  EXPECT_EQ(WorkThread, "vm5-test");
  EXPECT_FALSE(WorkerWaitRunning());
}

// The roads out: a close during the wait (CancelWorkerWait from an event),
// and an end past the close (CancelAndJoinWorkerWait) both tell the worker,
// which is joined before the wait returns; a second wait asked for meanwhile
// does not run its work.
TEST(WorkerWait, ACloseEndsTheWaitAndTheWorkerIsJoined) {
  for (void (*End)() : {&CancelWorkerWait, &CancelAndJoinWorkerWait}) {
    std::atomic<bool> WorkerSawCancel{false};
    std::atomic<bool> WorkerEnded{false};
    bool SecondRan = false;
    bool SecondAccepted = true;
    QTimer::singleShot(0, [&] {
      SecondAccepted = RunWhileWaiting("vm5-second", [&](const std::atomic<bool> &) { SecondRan = true; });
      End();
    });
    const bool Done = RunWhileWaiting("vm5-test", [&](const std::atomic<bool> &Cancelled) {
      while (!Cancelled) std::this_thread::yield();
      WorkerSawCancel = true;
      WorkerEnded = true;
    });
    EXPECT_FALSE(Done);
    EXPECT_TRUE(WorkerSawCancel);
    EXPECT_TRUE(WorkerEnded);  // joined before the wait returned
    EXPECT_FALSE(SecondAccepted);
    EXPECT_FALSE(SecondRan);
    EXPECT_FALSE(WorkerWaitRunning());
  }
}

}  // namespace
