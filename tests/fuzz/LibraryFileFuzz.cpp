// The library file (.sdb): whatever reads, written back and read again, is
// the same list and the same bytes; a damaged file keeps the entries before
// the damage, and its old bytes stay whole in the backup.
#include "FuzzSupport.h"
#include "library/LibraryForSongs.h"

#include <QDir>

namespace {
TLibraryForSongsItem Song(const QString &path, const QString &disc, int track) {
  TLibraryForSongsItem item;
  item.ArtistName = QStringLiteral("Band");
  item.AlbumName = QStringLiteral("Album \u00e9");
  item.TitleName = QStringLiteral("Song %1").arg(track);
  item.TitleAlbumGenre = QStringLiteral("Rock");
  item.TitleAlbumYear = QStringLiteral("1999");
  item.TitleCDIndex = track;
  item.FilePlaybackLength = 200 + track;
  item.FileSize = 4000000 + track;
  item.FileDate = 0x2A3B4C5D;
  item.TitleRating = uint8_t(track % 6);
  item.CDDB_ID = disc;
  item.FullPathAndFilename = path;
  return item;
}
}  // namespace

QList<QByteArray> FuzzSeeds() {
  TLibraryItems list;
  list.Add(Song(QStringLiteral("/music/a.mp3"), QString(), 1));
  list.Add(Song(QStringLiteral("Track02.cda"), QStringLiteral("7a0b9c0a"), 2));
  const QByteArray two = LibraryFileBytes(list);
  return {two, two + two.left(30), QByteArray()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  QDir(FuzzScratchFolder()).removeRecursively();
  QDir().mkpath(FuzzScratchFolder());
  const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
  const QString file = FuzzWriteScratchFile(QStringLiteral("velmap5.sdb"), input);
  TLibraryItems list;
  const TLibraryLoadResult loaded = LoadLibraryFromFile(list, file);
  FUZZ_CHECK(loaded.FileRead);
  if (loaded.Damaged) FUZZ_CHECK(!loaded.BackupName.isEmpty() && FuzzReadFile(loaded.BackupName) == input);

  const QByteArray bytes = LibraryFileBytes(list);
  TLibraryItems again;
  FUZZ_CHECK(ReadLibraryBytes(bytes, again));
  FUZZ_CHECK(again.Entries() == list.Entries());
  FUZZ_CHECK(LibraryFileBytes(again) == bytes);
  return 0;
}
