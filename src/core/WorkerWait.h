#pragma once
// Slow work whose size someone else decides (unpacking a compressed skin,
// copying it into place) runs on a thread of ours while the main thread
// waits in a local event loop, so every window keeps painting and a close
// is heard. One such wait at a time.
#include <atomic>
#include <functional>

// Runs Work on a thread named Name ("vm5-...", 15 bytes at most) and waits
// for it in a local event loop; returns once that thread has been joined.
// Work is bounded and looks at Cancelled between its steps. False when the
// wait was cancelled (the caller then uses nothing Work made) or another
// wait already runs (Work is not run: the two would share their folders).
// InsideOtherWaits: work that shares nothing with the others (each use of
// the archive plug-in waits for the one before) runs in a wait of its own
// inside theirs, four deep at most. Off the application thread (no window to repaint) Work runs
// in place.
bool RunWhileWaiting(const char *Name, const std::function<void(const std::atomic<bool> &Cancelled)> &Work,
                     bool InsideOtherWaits = false);
bool WorkerWaitRunning();
// While the close query runs (its own event processing), no wait starts:
// RunWhileWaiting returns false at once and its Work is not run.
void RefuseWorkerWaits(bool Refuse);
// A close: every running wait ends, its caller returns having changed nothing.
void CancelWorkerWait();
// An end past the close (no event is processed any more): the workers are
// told to stop and joined here.
void CancelAndJoinWorkerWait();
