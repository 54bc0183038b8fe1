/*
 * Turns archive member names into "/"-separated paths and tests that they are relative and have no
 * ".." element.
 */
#include "plugins/ArchiveMemberNames.h"

#include <QDir>
#include <QStringList>

QString NormalizeArchiveMemberName(const QString &Name) {
  QString Path = QDir::fromNativeSeparators(Name);
  // On Unix fromNativeSeparators leaves "\" alone, so it is replaced here.
  Path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (Path.startsWith(QLatin1String("./"))) Path.remove(0, 2);
  return Path;
}

bool IsSafeArchiveMemberName(const QString &Name) {
  const QString Path = NormalizeArchiveMemberName(Name);
  if (Path.isEmpty() || Path == QLatin1String(".") || Path.startsWith(QLatin1Char('/')))
    return false;
  return !Path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}
