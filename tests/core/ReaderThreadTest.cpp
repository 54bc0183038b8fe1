// The reader thread: a read the main thread waits for ends on every road out
// while a file is still being read, and the thread is joined; nothing queued
// before the stop comes back after it.
#include "core/OwnThreads.h"
#include "core/ReaderThread.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

// A read that goes on until the reader is told to stop, as a long probe that
// looks at ReaderCancelled() between its steps.
struct TLongRead {
  std::mutex Lock;
  std::condition_variable Signal;
  bool Started = false;
  void operator()() {
    {
      std::lock_guard<std::mutex> Held(Lock);
      Started = true;
    }
    Signal.notify_all();
    while (!ReaderCancelled()) std::this_thread::yield();
  }
  void WaitUntilStarted() {
    std::unique_lock<std::mutex> Held(Lock);
    Signal.wait(Held, [this] { return Started; });
  }
};

// The roads out, as each calls the reader: the close query (the deck's
// button, SIGTERM) ends the wait and closes once its caller has returned
// (FreeAudioApi stops the thread then); a lost display or an exit ends the
// wait and stops the thread inside the wait; after the message loop the
// thread is stopped.
struct TRoad {
  const char *Name;
  std::function<void()> InsideTheWait;  // null: no wait runs on this road
  std::function<void()> AfterTheWait;
};

TEST(ReaderThread, EveryRoadOutEndsTheWaitAndJoinsTheThread) {
  const TRoad Roads[] = {
      {"close query", [] { EndReaderWaits(); }, [] { StopReaderThread(); }},
      {"lost display or exit", [] { EndReaderWaits(); StopReaderThread(); }, [] {}},
      {"after the message loop", nullptr, [] { StopReaderThread(); }},
  };
  for (const TRoad &Road : Roads) {
    SCOPED_TRACE(Road.Name);
    auto Read = std::make_shared<TLongRead>();
    bool LateDone = false;
    ASSERT_TRUE(QueueRead([Read] { (*Read)(); }, [] {}));
    ASSERT_TRUE(QueueRead([] {}, [&LateDone] { LateDone = true; }));
    ASSERT_TRUE(ReaderThreadRunning());
    Read->WaitUntilStarted();
    EXPECT_TRUE(OwnThreadsRunning().contains(QStringLiteral("vm5-reader")));
    if (Road.InsideTheWait) {
      // The road comes while the main thread waits for a read queued behind
      // the long one.
      QTimer::singleShot(0, [&] {
        EXPECT_TRUE(ReaderWaitRunning());
        Road.InsideTheWait();
      });
      EXPECT_EQ(ReadAndWait<int>([] { return 1; }), std::nullopt);
      EXPECT_FALSE(ReaderWaitRunning());
    }
    Road.AfterTheWait();
    EXPECT_FALSE(ReaderThreadRunning());
    EXPECT_FALSE(OwnThreadsRunning().contains(QStringLiteral("vm5-reader")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(LateDone) << "a read queued before the stop came back after it";
  }
  // The next read starts the thread again.
  EXPECT_EQ(ReadAndWait<int>([] { return 7; }), 7);
  StopReaderThread();
}

// A full queue refuses more, rather than growing with the input.
TEST(ReaderThread, AFullQueueRefusesMore) {
  auto Read = std::make_shared<TLongRead>();
  ASSERT_TRUE(QueueRead([Read] { (*Read)(); }, nullptr));
  Read->WaitUntilStarted();
  int Queued = 0;
  while (Queued <= ReaderQueueLimit && QueueRead([] {}, nullptr)) ++Queued;
  EXPECT_EQ(Queued, ReaderQueueLimit);
  StopReaderThread();
}

}  // namespace
