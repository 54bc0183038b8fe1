#pragma once
// A file the program owns, written a short while after it changed: the first
// change since the last save starts a single-shot timer and later changes
// leave it running, so a burst of changes gives one save, changes that never
// stop are still written every DelayMs, and a crash or a kill loses at most
// the last moments. The save itself is
// the file's own writer (whole, through a temporary file and a rename), which
// also reports its own failures.
#include <QObject>
#include <QTimer>

#include <functional>

class TDelayedSave : public QObject {
public:
  static constexpr int DefaultDelayMs = 1000;
  explicit TDelayedSave(std::function<void()> Save, int DelayMs = DefaultDelayMs);
  ~TDelayedSave() override;
  TDelayedSave(const TDelayedSave &) = delete;
  TDelayedSave &operator=(const TDelayedSave &) = delete;

  // Something of the file changed: it is written at most DelayMs after the
  // first change not yet written, however many follow.
  void Changed() {
    if (!Timer.isActive()) Timer.start();
  }
  bool Pending() const { return Timer.isActive(); }
  // Writes now when a change waits (the window that owns the file goes).
  void Flush();
  // Forgets a waiting change (the file has just been written another way).
  void Cancel() { Timer.stop(); }
  // Writes every file whose change waits (main thread): the program ends
  // without its close query.
  static void FlushAll();

private:
  void SaveNow();
  std::function<void()> Save;
  QTimer Timer;  // a child, so a test can look at it
  bool Saving = false;
};
