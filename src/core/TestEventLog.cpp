/*
 * Appends one line per event to the file named by VELMAP5_TEST_EVENT_LOG, then passes the event to
 * the installed hook.
 */
#include "core/TestEventLog.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {
TTestEventHook EventHook = nullptr;
}

void SetTestEventHook(TTestEventHook Hook) { EventHook = Hook; }

void TestEventLog(const char *event, const QString &detail) {
  // Read once per process, so setting the variable after the first event has no effect.
  static const QByteArray logPath = qgetenv("VELMAP5_TEST_EVENT_LOG");
  if (logPath.isEmpty()) return;
  // The destructor fires on every return below, the failed open included, so the hook sees the
  // event even when nothing was written.
  struct CallHook {
    const char *event;
    ~CallHook() {
      if (EventHook) EventHook(event);
    }
  } callHook{event};
  QByteArray line = QByteArray::number(qint64(getpid())) + ' ' + event;
  if (!detail.isEmpty()) line += ' ' + detail.toUtf8();
  line += '\n';
  // One write per line with O_APPEND, so lines of two processes never mix.
  const int fd = ::open(logPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
  (void)written;
  ::close(fd);
}
