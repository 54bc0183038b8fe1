#include "core/WorkerWait.h"

#include <QCoreApplication>
#include <QEventLoop>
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
TWorkerWait *Running = nullptr;

bool OnApplicationThread() {
  QCoreApplication *app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

bool RunWhileWaiting(const char *Name, const std::function<void(const std::atomic<bool> &)> &Work) {
  if (!OnApplicationThread()) {
    const std::atomic<bool> never{false};
    Work(never);
    return true;
  }
  if (Running) return false;
  TWorkerWait wait;
  Running = &wait;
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
  Running = nullptr;
  return !wait.Cancelled;
}

bool WorkerWaitRunning() { return Running != nullptr; }

void CancelWorkerWait() {
  if (!Running) return;
  Running->Cancelled = true;
  Running->Loop.quit();
}

void CancelAndJoinWorkerWait() {
  if (!Running) return;
  CancelWorkerWait();
  Running->Join();
}
