#pragma once
// Queues Call to the thread of Context from any thread, as
// QMetaObject::invokeMethod with Qt::QueuedConnection does (dropped when
// Context goes first). Qt hands the call over under its own locks, which the
// thread checker cannot see: it would take the call's captures, written on
// this thread and read on the other, for a race. A lock of ours, held while
// the call is handed over and taken before it runs, shows it the order.
#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

inline std::mutex &QueuedCallHandOver() {
  static std::mutex HandOver;
  return HandOver;
}

template <typename TCall>
void QueueCall(QObject *Context, TCall Call) {
  std::lock_guard<std::mutex> Lock(QueuedCallHandOver());
  QMetaObject::invokeMethod(
      Context,
      [Call = std::move(Call)]() mutable {
        { std::lock_guard<std::mutex> HandedOver(QueuedCallHandOver()); }
        Call();
      },
      Qt::QueuedConnection);
}
