#include "core/FileWriterThread.h"

#include "core/OwnThreads.h"
#include "core/QueuedCall.h"

#include <chrono>

TFileWriterThread::TFileWriterThread(const char *ThreadName, std::function<void(bool Written)> Done)
    : ThreadName_(ThreadName), Done_(std::move(Done)), Context_(std::make_unique<QObject>()) {}

bool TFileWriterThread::Write(std::function<bool()> Job) {
  std::unique_lock<std::mutex> Lock(Mutex_);
  const bool replaced = bool(Pending_);
  Pending_ = std::move(Job);
  if (Running_) return replaced;  // the running thread takes it next
  // A thread that has finished its last write only needs its join.
  if (Thread_.joinable()) Thread_.join();
  Running_ = true;
  Thread_ = std::thread([this] {
    NameOwnThread(ThreadName_);
    Run();
  });
  return replaced;
}

void TFileWriterThread::Wait() {
  {
    std::unique_lock<std::mutex> Lock(Mutex_);
    Idle_.wait(Lock, [this] { return !Running_; });
  }
  if (Thread_.joinable()) Thread_.join();
}

bool TFileWriterThread::WaitUntilIdle(const std::atomic<bool> &Cancelled) {
  std::unique_lock<std::mutex> Lock(Mutex_);
  while (Running_) {
    if (Cancelled) return false;
    Idle_.wait_for(Lock, std::chrono::milliseconds(50));
  }
  return true;
}

void TFileWriterThread::JoinIfIdle() {
  {
    std::lock_guard<std::mutex> Lock(Mutex_);
    if (Running_) return;  // a write came meanwhile: the thread goes on
  }
  if (Thread_.joinable()) Thread_.join();
}

bool TFileWriterThread::Busy() {
  std::lock_guard<std::mutex> Lock(Mutex_);
  return Running_;
}

void TFileWriterThread::Run() {
  for (;;) {
    std::function<bool()> Job;
    {
      std::lock_guard<std::mutex> Lock(Mutex_);
      if (!Pending_) {
        Running_ = false;
        Idle_.notify_all();
        // Joined by the main thread as soon as its loop runs. Wait() and
        // the destructor join before Context_ goes, so it is still there.
        QueueCall(Context_.get(), [this] { JoinIfIdle(); });
        return;
      }
      Job = std::move(Pending_);
      Pending_ = nullptr;
    }
    const bool Written = Job();
    // The job's snapshot goes before the next look at the slot.
    Job = nullptr;
    if (Done_) QueueCall(Context_.get(), [this, Written] { Done_(Written); });
  }
}
