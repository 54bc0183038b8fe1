#include "core/ProgramPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {
// Engine threads may ask for paths too, so the override is guarded.
QMutex PathMutex;
QString OverriddenExecutablePath;

QString RealExecutablePath() {
  // Resolved once: the link cannot change while we run.
  static const QString path = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  return path;
}
}  // namespace

QString ProgramExecutablePath() {
  {
    QMutexLocker lock(&PathMutex);
    if (!OverriddenExecutablePath.isEmpty()) return OverriddenExecutablePath;
  }
  return RealExecutablePath();
}

void SetProgramExecutablePath(const QString &path) {
  QMutexLocker lock(&PathMutex);
  OverriddenExecutablePath = path;
}

QString ProgramFolderPath() {
  const QString exe = ProgramExecutablePath();
  const qsizetype slash = exe.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QStringLiteral(".");
  if (slash == 0) return QStringLiteral("/");
  return exe.left(slash);
}

QString ProgramFileWithExtension(const QString &ext) {
  const QString exe = ProgramExecutablePath();
  const qsizetype slash = exe.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = exe.lastIndexOf(QLatin1Char('.'));
  // Only a dot inside the file name itself starts an extension.
  if (dot > slash + 1) return exe.left(dot) + ext;
  return exe + ext;
}
