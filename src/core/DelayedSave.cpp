#include "core/DelayedSave.h"

#include <QList>

namespace {
// Every delayed save that exists (main thread only).
QList<TDelayedSave *> &AllDelayedSaves() {
  static QList<TDelayedSave *> &saves = *new QList<TDelayedSave *>;
  return saves;
}
}  // namespace

TDelayedSave::TDelayedSave(std::function<void()> Save, int DelayMs) : Save(std::move(Save)), Timer(this) {
  Timer.setSingleShot(true);
  Timer.setInterval(DelayMs);
  connect(&Timer, &QTimer::timeout, this, &TDelayedSave::SaveNow);
  AllDelayedSaves().append(this);
}

TDelayedSave::~TDelayedSave() { AllDelayedSaves().removeOne(this); }

void TDelayedSave::FlushAll() {
  // A save may end or make another delayed save: walk a copy, skip the gone.
  const QList<TDelayedSave *> saves = AllDelayedSaves();
  for (TDelayedSave *save : saves)
    if (AllDelayedSaves().contains(save)) save->Flush();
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
