#include "core/DelayedSave.h"

TDelayedSave::TDelayedSave(std::function<void()> Save, int DelayMs) : Save(std::move(Save)) {
  Timer.setSingleShot(true);
  Timer.setInterval(DelayMs);
  connect(&Timer, &QTimer::timeout, this, &TDelayedSave::SaveNow);
}

void TDelayedSave::Flush() {
  if (Timer.isActive()) SaveNow();
}

void TDelayedSave::SaveNow() {
  Timer.stop();
  // A failure message runs a message loop in which the timer could come
  // again: one save at a time.
  if (Saving || !Save) return;
  Saving = true;
  Save();
  Saving = false;
}
