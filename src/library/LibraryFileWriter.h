#pragma once
// Writes the library file on a thread of its own (core/FileWriterThread), so
// that a change of a large library (its file is megabytes) never freezes the
// window: the window hands over a snapshot of the list
// (TLibraryItems::Snapshot, nothing copied) and goes on. The snapshot is let
// go as soon as it is written (the list's next change may then work in
// place). A failure is told on the main thread ("Saving CDDatabase
// Failed..."), once per failed write.
#include <QString>

#include <memory>

#include "core/FileWriterThread.h"
#include "library/LibraryForSongs.h"

class TLibraryFileWriter {
public:
  TLibraryFileWriter();

  using TSnapshot = std::shared_ptr<const TLibraryItems::TEntries>;
  void Write(TSnapshot Entries, const QString &FileName);
  void Wait() { Thread_.Wait(); }
  // True while a write waits or runs.
  bool Busy() { return Thread_.Busy(); }

private:
  TFileWriterThread Thread_;
};
