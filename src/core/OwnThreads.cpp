#include "core/OwnThreads.h"

#include <QDir>
#include <QFile>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

void NameOwnThread(const char *Name) { pthread_setname_np(pthread_self(), Name); }

namespace {
QByteArray ThreadName(const QString &Task) {
  QFile file(QStringLiteral("/proc/self/task/%1/comm").arg(Task));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().trimmed();
}
}  // namespace

namespace {
QStringList OwnThreadsListed() {
  const QString self = QString::number(long(::syscall(SYS_gettid)));
  const QByteArray process = ThreadName(QString::number(long(::getpid())));
  QStringList names;
  const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString &task : tasks) {
    if (task == self) continue;
    const QByteArray name = ThreadName(task);
    if (name.startsWith(OwnThreadPrefix) || name == process) names.append(QString::fromUtf8(name));
  }
  return names;
}
}  // namespace

QStringList OwnThreadsRunning() {
  // A thread joined a moment ago can stay listed in /proc for a moment
  // after the join returned: a listed thread counts only when it is still
  // there a little later (a running one stays).
  QStringList names = OwnThreadsListed();
  for (int look = 0; look < 20 && !names.isEmpty(); ++look) {
    ::usleep(5000);
    names = OwnThreadsListed();
  }
  return names;
}
