#pragma once
// Writes the library file on a thread of its own (core/FileWriterThread), so
// that a change of a large library (its file is megabytes) never freezes the
// window, nor does its hide: the window hands over a snapshot of the list
// (TLibraryItems::Snapshot, nothing copied) and goes on. The snapshot is let
// go as soon as it is written (the list's next change may then work in
// place; a list the hide let go of is freed there). A failure is told on the
// main thread ("Saving CDDatabase Failed..."), once, by the main thread's
// loop or at the latest by Wait.
#include <QString>

#include <atomic>
#include <memory>

#include "core/FileWriterThread.h"
#include "library/LibraryForSongs.h"

class TLibraryFileWriter {
public:
  TLibraryFileWriter();

  using TSnapshot = std::shared_ptr<const TLibraryItems::TEntries>;
  // TrimAfter: the heap the entries leave goes back to the system once the
  // writer has let go of them (a long list the window no longer holds).
  void Write(TSnapshot Entries, const QString &FileName, bool TrimAfter = false);
  // Returns once nothing waits or runs and the thread is joined, a failure
  // told (the program's end runs no loop that would tell it).
  void Wait();
  // Wait without holding the main thread: a thread of ours waits for the
  // writer while the main thread waits in a local event loop
  // (core/WorkerWait). False when a road out ended that wait.
  bool WaitWhileWaiting();
  // True while a write waits or runs.
  bool Busy() { return Thread_.Busy(); }

private:
  void TellFailure();

  std::atomic<bool> FailureUntold_ = false;  // before Thread_: the thread sets it until joined
  TFileWriterThread Thread_;
};
