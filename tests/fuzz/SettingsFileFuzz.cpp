// The settings file: any file loads; what is saved from it loads and saves
// again to the same bytes.
#include "FuzzSupport.h"
#include "core/Settings.h"

#include <QFile>

QList<QByteArray> FuzzSeeds() {
  return {QByteArray("[Settings]\nVolume=80\nSkinName=Default\nShuffle=1\n"),
          QByteArray("\xEF\xBB\xBF[Settings]\r\nPlayListBoxCurrentSongIndex=-1\r\n[Other]\r\nKey=Value\r\n"),
          QByteArray()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString input = FuzzWriteScratchFile(QStringLiteral("velmap5.ini"),
                                             QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
  const QString first = FuzzScratchFolder() + QStringLiteral("/first.ini");
  const QString second = FuzzScratchFolder() + QStringLiteral("/second.ini");
  // Outputs of an earlier run are removed, so a save that fails cannot leave an old file behind to
  // be compared.
  QFile::remove(first);
  QFile::remove(second);
  // The table is reset before each load, so values from an earlier input, or from the first load,
  // do not carry over.
  InitSettingsTable();
  if (!LoadSettingsFromIniFile(input)) return 0;
  FUZZ_CHECK(SaveSettingsToIniFile(first));
  InitSettingsTable();
  FUZZ_CHECK(LoadSettingsFromIniFile(first));
  FUZZ_CHECK(SaveSettingsToIniFile(second));
  // Only the second pass must match the first byte for byte; the first save may differ from the
  // fuzzed input.
  FUZZ_CHECK(FuzzReadFile(first) == FuzzReadFile(second));
  return 0;
}
