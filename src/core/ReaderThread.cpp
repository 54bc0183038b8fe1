#include "core/ReaderThread.h"

#include "core/OwnThreads.h"
#include "core/QueuedCall.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct TReadJob {
  std::function<void()> Read;
  std::function<void()> Done;
};

std::mutex Lock;
std::condition_variable Wake;
// Under Lock.
std::deque<TReadJob> Queue;
bool Stopping = false;
// Main thread only.
std::thread Worker;
// Counts the stops: a Done queued before a stop does not run after it.
std::atomic<unsigned> Generation{0};
std::atomic<bool> Cancel{false};

// One wait of RunAndWait; shared with its job's Done, which may come later.
struct TWait {
  QEventLoop *Loop = nullptr;
  bool Finished = false;
};
QList<std::shared_ptr<TWait>> Waits;  // main thread only

void RunJobs() {
  NameOwnThread("vm5-reader");
  for (;;) {
    TReadJob job;
    {
      std::unique_lock<std::mutex> held(Lock);
      Wake.wait(held, [] { return Stopping || !Queue.empty(); });
      if (Stopping) return;
      job = std::move(Queue.front());
      Queue.pop_front();
    }
    const unsigned generation = Generation;
    try {
      job.Read();
    } catch (...) {
      // A read that throws gives nothing; its Done still tells the caller.
    }
    if (!job.Done) continue;
    if (QCoreApplication *app = QCoreApplication::instance())
      QueueCall(app, [generation, Done = std::move(job.Done)] {
        if (generation == Generation) Done();
      });
  }
}

bool StartWorker() {
  if (Worker.joinable()) return true;
  {
    std::lock_guard<std::mutex> held(Lock);
    Stopping = false;
  }
  Cancel = false;
  try {
    Worker = std::thread(RunJobs);
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

bool QueueRead(std::function<void()> Read, std::function<void()> Done) {
  if (!StartWorker()) return false;
  {
    std::lock_guard<std::mutex> held(Lock);
    if (int(Queue.size()) >= ReaderQueueLimit) return false;
    Queue.push_back({std::move(Read), std::move(Done)});
  }
  Wake.notify_one();
  return true;
}

bool readerthread::RunAndWait(std::function<void()> Job) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app) return false;
  // Off the main thread (the reader itself, the lengths thread) the read
  // runs where it is: that thread may wait, and the reader must not wait
  // for itself.
  if (QThread::currentThread() != app->thread()) {
    Job();
    return true;
  }
  auto wait = std::make_shared<TWait>();
  if (!QueueRead(std::move(Job), [wait] {
        wait->Finished = true;
        if (wait->Loop) wait->Loop->quit();
      }))
    return false;
  QEventLoop loop;
  wait->Loop = &loop;
  Waits.append(wait);
  // Paints, timers and the window manager's pings go on; clicks and keys
  // wait for the read, so nothing the caller looks at after it moves under it.
  if (!wait->Finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
  wait->Loop = nullptr;
  Waits.removeOne(wait);
  return wait->Finished;
}

bool WaitForQueuedReads() { return readerthread::RunAndWait([] {}); }

bool ReaderWaitRunning() { return !Waits.isEmpty(); }

void EndReaderWaits() {
  for (const std::shared_ptr<TWait> &wait : Waits)
    if (wait->Loop) wait->Loop->quit();
}

void StopReaderThread() {
  EndReaderWaits();
  if (!Worker.joinable()) return;
  {
    std::lock_guard<std::mutex> held(Lock);
    Stopping = true;
    Queue.clear();
  }
  Cancel = true;
  ++Generation;
  Wake.notify_all();
  Worker.join();
}

bool ReaderCancelled() { return Cancel; }

unsigned ReaderGeneration() { return Generation; }

bool ReaderThreadRunning() { return Worker.joinable(); }

namespace {
// Every road out of the program stops the thread before the static
// destructors; this is for programs without those roads (tests), where a
// joinable std::thread would end the process at its destruction.
struct TStopAtStaticDestruction {
  ~TStopAtStaticDestruction() { StopReaderThread(); }
} StopAtStaticDestruction;
}  // namespace
