#include "library/LibraryFileWriter.h"

#include "core/UserPrompts.h"
#include "core/WorkerWait.h"

#include <malloc.h>

TLibraryFileWriter::TLibraryFileWriter() : Thread_("vm5-libwriter", [this](bool) { TellFailure(); }) {}

void TLibraryFileWriter::Write(TSnapshot Entries, const QString &FileName, bool TrimAfter) {
  Thread_.Write([this, Entries = std::move(Entries), FileName, TrimAfter]() mutable {
    const bool Written = Entries && WriteLibraryFile(*Entries, FileName);
    if (!Written) FailureUntold_ = true;
    // Let go before the next write is taken: the list's next change then
    // needs no copy of its own.
    TLibraryItems::ReleaseSnapshot(Entries);
    if (TrimAfter) malloc_trim(0);
    return Written;
  });
}

void TLibraryFileWriter::TellFailure() {
  if (FailureUntold_.exchange(false)) ShowMessage(QStringLiteral("Saving CDDatabase Failed..."));
}

void TLibraryFileWriter::Wait() {
  Thread_.Wait();
  TellFailure();
}

bool TLibraryFileWriter::WaitWhileWaiting() {
  if (Thread_.Busy()) {
    bool Idle = false;
    const bool Waited = RunWhileWaiting(
        "vm5-library", [this, &Idle](const std::atomic<bool> &Cancelled) { Idle = Thread_.WaitUntilIdle(Cancelled); },
        true);  // it shares nothing with other waits
    if (!Waited || !Idle) return false;
  }
  Wait();  // idle: the join is at once
  return true;
}
