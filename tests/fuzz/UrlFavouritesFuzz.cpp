// The URL favourites file: any lines fill the table; the table written out
// and read again is the same table.
#include "FuzzSupport.h"
#include <QDir>
#include <QFile>
#include "playlist/OpenURLDialog.h"
#include "playlist/PlaylistAdding.h"

// The dialog's buttons reach the playlist; no window runs here.
void AddURLToPlayList(const QString &) {}

QList<QByteArray> FuzzSeeds() {
  return {QByteArray("http://radio.example/live Live radio\nhttps://x.example:8000/stream\n"),
          QByteArray("http://a.example/\thttp tab\r\nmms://b.example/ B\r\n\r\n")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString file = FuzzWriteScratchFile(QStringLiteral("velmap5urlfavourites.ini"),
                                            QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
  URLFavouritesStructure table;
  const bool read = ReadURLFavouritesFile(file, table);
  // A damaged file leaves its backup: one run's backups must not pile up.
  const QDir scratch(FuzzScratchFolder());
  for (const QString &backup : scratch.entryList({QStringLiteral("velmap5urlfavourites.ini.bak*")}, QDir::Files))
    QFile::remove(scratch.filePath(backup));
  if (!read) return 0;
  FUZZ_CHECK(table.Count >= 0 && table.Count <= URLFavouritesLimit);
  const QString copy = FuzzScratchFolder() + QStringLiteral("/copy.ini");
  FUZZ_CHECK(WriteURLFavouritesFile(copy, table));
  URLFavouritesStructure again;
  FUZZ_CHECK(ReadURLFavouritesFile(copy, again));
  FUZZ_CHECK(again.Count == table.Count);
  for (int i = 1; i <= table.Count; ++i)
    FUZZ_CHECK(URLFavouriteLine(again.Entries[size_t(i)]) == URLFavouriteLine(table.Entries[size_t(i)]));
  return 0;
}
