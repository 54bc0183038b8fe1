#pragma once
// Writes the library file on a thread of its own, so that a change of a large
// library (its file is megabytes) never freezes the window: the window hands
// over a snapshot of the list (TLibraryItems::Snapshot, nothing copied) and
// goes on.
//
// One write runs at a time; a list handed over while one runs waits in a
// single slot, and a newer one replaces it there (only the latest list
// matters). A failure is told on the main thread ("Saving CDDatabase
// Failed..."), once per failed write. The thread ends when the slot is empty
// and the main thread's loop joins it right after; Wait() returns once nothing
// waits or runs and the thread has been joined; the destructor waits too, so
// the thread never outlives its owner. The owner lives on the main thread.
#include <QObject>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "plugins/PlaylistEntry.h"

class TLibraryFileWriter {
public:
  TLibraryFileWriter();
  TLibraryFileWriter(const TLibraryFileWriter &) = delete;
  TLibraryFileWriter &operator=(const TLibraryFileWriter &) = delete;
  ~TLibraryFileWriter() { Wait(); }

  using TSnapshot = std::shared_ptr<const std::vector<TLibraryForSongsItem>>;
  void Write(TSnapshot Items, const QString &FileName);
  void Wait();
  // True while a write waits or runs.
  bool Busy();

private:
  struct TJob {
    TSnapshot Items;
    QString FileName;
  };
  void Run();
  void JoinIfIdle();

  std::mutex Mutex_;
  std::condition_variable Idle_;
  std::optional<TJob> Pending_;  // guarded by Mutex_
  bool Running_ = false;         // guarded by Mutex_
  std::thread Thread_;           // main thread only
  // Receives what the thread hands to the main thread; what is still on its
  // way when the writer goes is dropped with it.
  std::unique_ptr<QObject> Context_;
};
