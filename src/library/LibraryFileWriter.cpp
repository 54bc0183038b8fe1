#include "library/LibraryFileWriter.h"
#include "core/OwnThreads.h"

#include "core/QueuedCall.h"
#include "core/UserPrompts.h"
#include "library/LibraryForSongs.h"

TLibraryFileWriter::TLibraryFileWriter() : Context_(std::make_unique<QObject>()) {}

void TLibraryFileWriter::Write(TSnapshot Items, const QString &FileName) {
  std::unique_lock<std::mutex> Lock(Mutex_);
  Pending_ = TJob{std::move(Items), FileName};
  if (Running_) return;  // the running thread takes it next
  // A thread that has finished its last write only needs its join.
  if (Thread_.joinable()) Thread_.join();
  Running_ = true;
  Thread_ = std::thread([this] {
    NameOwnThread("vm5-libwriter");
    Run();
  });
}

void TLibraryFileWriter::Wait() {
  {
    std::unique_lock<std::mutex> Lock(Mutex_);
    Idle_.wait(Lock, [this] { return !Running_; });
  }
  if (Thread_.joinable()) Thread_.join();
}

void TLibraryFileWriter::JoinIfIdle() {
  {
    std::lock_guard<std::mutex> Lock(Mutex_);
    if (Running_) return;  // a write came meanwhile: the thread goes on
  }
  if (Thread_.joinable()) Thread_.join();
}

bool TLibraryFileWriter::Busy() {
  std::lock_guard<std::mutex> Lock(Mutex_);
  return Running_;
}

void TLibraryFileWriter::Run() {
  for (;;) {
    TJob Job;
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
      Job = std::move(*Pending_);
      Pending_.reset();
    }
    const bool Written = Job.Items && WriteLibraryFile(*Job.Items, Job.FileName);
    // The snapshot goes before the next look at the slot: the list's next
    // change then needs no copy of its own.
    TLibraryItems::ReleaseSnapshot(Job.Items);
    if (!Written) {
      // Message boxes belong to the main thread.
      QueueCall(Context_.get(), [] { ShowMessage(QStringLiteral("Saving CDDatabase Failed...")); });
    }
  }
}
