#pragma once
// Writes a file of the program on a thread of its own, so that a big write
// (a library or a playlist of megabytes) never freezes the windows: the
// owner hands over a job that holds a snapshot of what to write (nothing the
// main thread still changes) and goes on.
//
// One job runs at a time; a job handed over while one runs waits in a single
// slot, and a newer one replaces it there (only the latest content matters).
// A job's result is handed to Done on the main thread. The thread ends when
// the slot is empty and the main thread's loop joins it right after; Wait()
// returns once nothing waits or runs and the thread has been joined; the
// destructor waits too, so the thread never outlives its owner. The owner
// lives on the main thread.
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TFileWriterThread {
public:
  // ThreadName begins with "vm5-" (core/OwnThreads); Done (main thread, may
  // be empty) gets each job's result, true when the file was written.
  TFileWriterThread(const char *ThreadName, std::function<void(bool Written)> Done);
  TFileWriterThread(const TFileWriterThread &) = delete;
  TFileWriterThread &operator=(const TFileWriterThread &) = delete;
  ~TFileWriterThread() { Wait(); }

  // Job runs on the writer thread and gives whether the file was written.
  // True when it replaced a job that was waiting (whose Done never comes).
  bool Write(std::function<bool()> Job);
  void Wait();
  // From any thread: true once nothing waits or runs (the main thread still
  // joins it), false once Cancelled is set (looked at every 50 ms).
  bool WaitUntilIdle(const std::atomic<bool> &Cancelled);
  // True while a job waits or runs.
  bool Busy();

private:
  void Run();
  void JoinIfIdle();

  const char *ThreadName_;
  std::function<void(bool)> Done_;
  std::mutex Mutex_;
  std::condition_variable Idle_;
  std::function<bool()> Pending_;  // guarded by Mutex_
  bool Running_ = false;           // guarded by Mutex_
  std::thread Thread_;             // main thread only
  // Receives what the thread hands to the main thread; what is still on its
  // way when the writer goes is dropped with it.
  std::unique_ptr<QObject> Context_;
};
