// The library file (velmap5.sdb): any bytes give the entries before the
// first damaged one and never read past the end; the entries written back
// read as the same entries, whole.
#include "FuzzSupport.h"
#include "library/LibraryForSongs.h"

QList<QByteArray> FuzzSeeds() {
  TLibraryItems List;
  TLibraryForSongsItem Song;
  Song.ArtistName = QStringLiteral("Artist");
  Song.AlbumName = QString::fromUtf8("Album \xc3\xa9");
  Song.TitleName = QStringLiteral("Title");
  Song.TitleCDIndex = 3;
  Song.FilePlaybackLength = 215;
  Song.FileSize = int64_t(3) << 30;
  Song.FileDate = 0x5a2b1c3d;
  Song.FullPathAndFilename = QStringLiteral("/music/a.mp3");
  List.Add(Song);
  TLibraryForSongsItem Track;
  Track.TitleName = QStringLiteral("Track one");
  Track.CDDB_ID = QStringLiteral("0a0b0c0d");
  Track.FullPathAndFilename = QStringLiteral("Track01.cda");
  List.Add(Track);
  const QByteArray Two = LibraryFileBytes(List);
  return {Two, Two.left(Two.size() - 3), QByteArray(57, '\0')};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray Bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  TLibraryItems List;
  ReadLibraryBytes(Bytes, List);
  // Every entry took at least the 57 bytes of the smallest one.
  FUZZ_CHECK(int64_t(List.Count()) * LibraryItemFixedBytes <= Bytes.size());
  const QByteArray Written = LibraryFileBytes(List);
  TLibraryItems Again;
  FUZZ_CHECK(ReadLibraryBytes(Written, Again));
  FUZZ_CHECK(Again.Items() == List.Items());
  FUZZ_CHECK(LibraryFileBytes(Again) == Written);
  return 0;
}
