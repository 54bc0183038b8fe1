#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace testutil {

void WriteFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

int Run(const QStringList &argv, int timeoutMs) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(argv.first(), argv.mid(1));
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool MakeTone(const QString &path, int frequencyHz, double seconds,
              const QStringList &extraOutputOptions) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QStringList argv{"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   QString("sine=frequency=%1:sample_rate=44100:duration=%2")
                       .arg(frequencyHz)
                       .arg(seconds)};
  argv += extraOutputOptions;
  argv << path;
  return Run(argv) == 0;
}

bool CopyProgramFolder(const QString &folder, bool withInputPlugins) {
  const QDir built(QStringLiteral(VELMORA_PROGRAM_DIR));
  QStringList files = built.entryList({QStringLiteral("*.so")}, QDir::Files);
  files << QStringLiteral("velmap5");
  if (withInputPlugins) {
    if (!QDir().mkpath(folder + QStringLiteral("/inputplugins"))) return false;
    for (const QString &plugin : QDir(built.filePath(QStringLiteral("inputplugins"))).entryList(QDir::Files))
      files << QStringLiteral("inputplugins/") + plugin;
  }
  if (!QDir().mkpath(folder)) return false;
  for (const QString &file : files) {
    const QString target = folder + QLatin1Char('/') + file;
    QFile::remove(target);
    if (!QFile::copy(built.filePath(file), target)) return false;
  }
  return true;
}

uint32_t Le32(const QByteArray &bytes, int at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
  return v;
}

uint16_t Le16(const QByteArray &bytes, int at) { return uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8)); }

}  // namespace testutil
