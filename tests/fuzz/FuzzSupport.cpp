/*
 * Gives the targets one temporary folder per process, file helpers that fail loudly, the split of
 * multi-part inputs, and an aborting oracle; LLVMFuzzerInitialize installs recording prompts and,
 * when the seeds variable names a folder, writes FuzzSeeds() there and exits before fuzzing.
 */
#include "FuzzSupport.h"

#include "core/UserPrompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
// The static folder is made on first use and shared by every helper for the life of the process.
QTemporaryDir &Scratch() {
  static QTemporaryDir dir;
  return dir;
}
}  // namespace

void FuzzFail(const char *what) {
  std::fprintf(stderr, "oracle failed: %s\n", what);
  // Aborting rather than exiting makes libFuzzer report a crash and keep the input.
  std::abort();
}

QString FuzzScratchFolder() { return Scratch().path(); }

QString FuzzWriteScratchFile(const QString &name, const QByteArray &bytes) {
  const QString path = Scratch().filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    FuzzFail("scratch file not written");
  return path;
}

QByteArray FuzzReadFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QByteArray> FuzzSplitParts(const QByteArray &input) {
  QList<QByteArray> parts;
  const QByteArray marker(FuzzPartMarker);
  qsizetype from = 0;
  // Adjacent markers give an empty part; input without a marker gives one part, itself.
  for (qsizetype at; (at = input.indexOf(marker, from)) >= 0; from = at + marker.size())
    parts.append(input.mid(from, at - from));
  parts.append(input.mid(from));
  return parts;
}

QByteArray FuzzJoinParts(const QList<QByteArray> &parts) { return parts.join(QByteArray(FuzzPartMarker)); }

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Messages are recorded, never shown: no target opens a window.
  SetPrompts(std::make_unique<RecordingPrompts>());
  const QByteArray folder = qgetenv("VELMORA_FUZZ_WRITE_SEEDS");
  if (folder.isEmpty()) return 0;
  QDir().mkpath(QString::fromLocal8Bit(folder));
  int n = 0;
  for (const QByteArray &seed : FuzzSeeds()) {
    QFile file(QString::fromLocal8Bit(folder) + QStringLiteral("/seed-%1").arg(++n));
    if (!file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size()) std::exit(1);
  }
  std::exit(0);
}
