// The encoder list file (velmap5encoders.ini): any file loads into at most
// 99 encoders with the chosen one inside the list; each encoder written as a
// line reads back the same, and the list saved and loaded again is the same.
#include "FuzzSupport.h"
#include <QDir>
#include <QFile>
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "engine/EncoderList.h"

namespace {
bool SameEncoder(const EncoderStructure &a, const EncoderStructure &b) {
  return a.EncName == b.EncName && a.EncCmdLine == b.EncCmdLine && a.EncOutputFileExt == b.EncOutputFileExt &&
         a.EncInputBits == b.EncInputBits;
}
}  // namespace

QList<QByteArray> FuzzSeeds() {
  const auto any = [](const QString &) { return true; };
  return {DefaultEncoderLines(any).join(QStringLiteral("\r\n")).toUtf8() + "\r\n",
          QByteArray("EncName=Pipe \\; two;EncCmdLine=sh -c \"a; b\\\\\";EncOutputFileExt=.x;EncInputBits=16;\n"
                     "EncCmdLine=only;\n\nencname=lower;ENCINPUTBITS=8\n")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SetProgramExecutablePath(FuzzScratchFolder() + QStringLiteral("/velmap5"));
  FuzzWriteScratchFile(QStringLiteral("velmap5encoders.ini"),
                       QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
  Options_LastUsedEncoder.Value = int(size % 7) - 1;
  LoadEncodersFromFile();
  // A damaged file leaves its backup: one run's backups must not pile up.
  const QDir scratch(FuzzScratchFolder());
  for (const QString &backup : scratch.entryList({QStringLiteral("velmap5encoders.ini.bak*")}, QDir::Files))
    QFile::remove(scratch.filePath(backup));
  const int count = Encoders.Count;
  FUZZ_CHECK(count >= 0 && count <= MaxEncoders);
  if (count > 0) FUZZ_CHECK(Options_LastUsedEncoder.Value >= 0 && Options_LastUsedEncoder.Value < count);
  QList<EncoderStructure> loaded;
  for (int i = 0; i < count; ++i) {
    loaded.append(Encoders.Items[i]);
    FUZZ_CHECK(SameEncoder(EncoderFromLine(EncoderToLine(Encoders.Items[i])), Encoders.Items[i]));
  }
  FUZZ_CHECK(SaveEncodersToFile());
  LoadEncodersFromFile();
  FUZZ_CHECK(Encoders.Count == count);
  for (int i = 0; i < count; ++i) FUZZ_CHECK(SameEncoder(Encoders.Items[i], loaded[i]));
  return 0;
}
