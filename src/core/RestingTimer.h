#pragma once
// A window timer stops itself after a tick that found nothing to do, so an
// idle player does not wake for it; whatever changes what the tick reads
// wakes it again. The timers switch (deck's
// EnableFormTimers/DisableFormTimers) stays in charge: a switched-off timer
// is not woken.
#include <QTimer>

class TRestingTimer {
public:
  TRestingTimer() = default;
  explicit TRestingTimer(QTimer *Timer) : Timer_(Timer) {}

  // The timers switch: on starts ticking, off stops and ignores wakes.
  void Switch(bool Enabled) {
    Resting_ = false;
    if (Enabled) Timer_->start();
    else Timer_->stop();
  }
  // Called by a tick that changed nothing.
  void Rest() {
    if (!Timer_->isActive()) return;
    Resting_ = true;
    Timer_->stop();
  }
  // Something the tick reads changed: a resting timer ticks again (with its
  // own interval); a running or switched-off one is left as it is.
  void Wake() {
    if (!Resting_) return;
    Resting_ = false;
    Timer_->start();
  }
  bool Resting() const { return Resting_; }

private:
  QTimer *Timer_ = nullptr;
  bool Resting_ = false;
};
