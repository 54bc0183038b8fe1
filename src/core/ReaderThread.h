#pragma once
// Reads of files whose size someone else decides (tags, lengths, media
// probes, subtitle files) run on one thread of ours, "vm5-reader", never on
// the main thread. Jobs wait in a bounded queue and run one after another.
//
// - QueueRead: a read in the background (a playlist line's tags). Read runs
//   on the reader, then Done on the main thread (through QueueCall), unless
//   the reader was stopped in between. False when the queue is full: the
//   caller asks again later.
// - ReadAndWait: a read its caller needs before it goes on (File Info, the
//   tag dialog, a line that goes to the library). The main thread waits in a
//   local event loop that repaints and answers the window manager but holds
//   clicks and keys back until the read is done. False when the wait was
//   ended first (the close query, a road out) or the queue is full; the
//   caller then uses nothing of the read. Read gets copies only: it may
//   outlive its caller. Called on another thread, Read runs right there.
//
// StopReaderThread drops the queued jobs, ends the waits and joins the
// thread; every road out calls it (through FreeAudioApi, before the engine
// goes). A read under way is not broken off: a long one looks at
// ReaderCancelled() between its steps. The next job starts the thread anew.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Jobs that may wait at once; more are refused.
constexpr int ReaderQueueLimit = 512;

bool QueueRead(std::function<void()> Read, std::function<void()> Done);
// Whether a wait of ReadAndWait runs further down the stack.
bool ReaderWaitRunning();
// Ends every wait of ReadAndWait now (their callers get false).
void EndReaderWaits();
void StopReaderThread();
// True on the reader while StopReaderThread waits for the running job.
bool ReaderCancelled();
// Counts the stops: what was queued in an earlier generation never comes back.
unsigned ReaderGeneration();
// Waits in a local event loop until every job queued before it has run and
// its Done with it (tests: the event they wait for).
bool WaitForQueuedReads();
// Whether the thread runs (tests).
bool ReaderThreadRunning();

namespace readerthread {
// Runs Job on the reader and waits for it; false when the wait ended first.
bool RunAndWait(std::function<void()> Job);
}  // namespace readerthread

// Read() on the reader thread, its result returned; nothing when the wait
// ended first or the queue was full.
template <typename TResult, typename TRead>
std::optional<TResult> ReadAndWait(TRead Read) {
  auto Result = std::make_shared<std::optional<TResult>>();
  if (!readerthread::RunAndWait([Result, Read = std::move(Read)]() mutable { *Result = Read(); })) return std::nullopt;
  return std::move(*Result);
}
