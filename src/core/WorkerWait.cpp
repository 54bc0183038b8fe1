#include "core/WorkerWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QThread>
#include <thread>

#include "core/OwnThreads.h"

namespace {

struct TWorkerWait {
  std::thread Worker;
  QEventLoop Loop;
  std::atomic<bool> Cancelled{false};
  void Join() {
    if (Worker.joinable()) Worker.join();
  }
};
// The waits under way, innermost last: one may run inside another's event
// loop (an archive member extracted for a line drawn while another waits).
QList<TWorkerWait *> Running;
bool Refused = false;

bool OnApplicationThread() {
  QCoreApplication *app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

bool RunWhileWaiting(const char *Name, const std::function<void(const std::atomic<bool> &)> &Work,
                     bool InsideOtherWaits) {
  if (!OnApplicationThread()) {
    const std::atomic<bool> never{false};
    Work(never);
    return true;
  }
  // Waits inside waits are a stack: bounded, like any queue.
  constexpr qsizetype MostNestedWaits = 4;
  if (Refused || (!Running.isEmpty() && !InsideOtherWaits) || Running.size() >= MostNestedWaits) return false;
  TWorkerWait wait;
  Running.append(&wait);
  wait.Worker = std::thread([&wait, Name, &Work] {
    NameOwnThread(Name);
    Work(wait.Cancelled);
    QMetaObject::invokeMethod(&wait.Loop, "quit", Qt::QueuedConnection);
  });
  // Returns when the work is done, on CancelWorkerWait or when the program
  // quits. The person's clicks and keys wait until it returns: none of them
  // can start a second use of what the worker uses.
  wait.Loop.exec(QEventLoop::ExcludeUserInputEvents);
  wait.Join();
  Running.removeOne(&wait);
  return !wait.Cancelled;
}

bool WorkerWaitRunning() { return !Running.isEmpty(); }

void RefuseWorkerWaits(bool Refuse) { Refused = Refuse; }

void CancelWorkerWait() {
  for (TWorkerWait *wait : Running) {
    wait->Cancelled = true;
    wait->Loop.quit();
  }
}

void CancelAndJoinWorkerWait() {
  CancelWorkerWait();
  for (TWorkerWait *wait : Running) wait->Join();
}
