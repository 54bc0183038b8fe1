// A wait for a worker thread in a local event loop: the work runs on a named
// thread of ours while the events go on, a close ends the wait with the
// worker joined, and a second wait is refused while one runs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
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

// Which second wait runs: one that shares nothing with the others (an
// archive plug-in's use) opens inside a running wait, on a thread of its own,
// and returns first; any other is refused while one runs. While the close
// query runs none starts at all.
TEST(WorkerWait, AWaitInsideAnotherRunsOnlyWhenItSharesNothingAndNoCloseRuns) {
  const struct {
    const char *name;
    bool insideOtherWaits;
    bool closing;
    bool expectRan;
  } cases[] = {
      {"sharing nothing", true, false, true},
      {"another skin unpacking", false, false, false},
      {"sharing nothing, during the close", true, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string innerThread;
    std::atomic<bool> innerReturned{false};
    bool innerDone = false;
    QTimer::singleShot(0, [&] {
      RefuseWorkerWaits(c.closing);
      innerDone = RunWhileWaiting(
          "vm5-inner", [&](const std::atomic<bool> &) { innerThread = ThisThreadName(); }, c.insideOtherWaits);
      RefuseWorkerWaits(false);
      innerReturned = true;
    });
    const bool outerDone = RunWhileWaiting("vm5-outer", [&](const std::atomic<bool> &Cancelled) {
      // Bounded, should the inner wait never return.
      for (int i = 0; i < 600000 && !innerReturned && !Cancelled; ++i) QThread::usleep(100);
    });
    EXPECT_TRUE(outerDone);
    EXPECT_EQ(innerDone, c.expectRan);
    EXPECT_EQ(innerThread, c.expectRan ? "vm5-inner" : "");
    EXPECT_FALSE(WorkerWaitRunning());
  }
}

}  // namespace
