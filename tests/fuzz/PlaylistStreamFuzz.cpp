// The playlist record stream (velmap5.vpl and plug-in results): records read
// from any bytes, written back and read again, give the same records.
#include "FuzzSupport.h"
#include "plugins/PlaylistEntry.h"

namespace {
// Stops at the first read that fails, so any bytes after that point add nothing; the one record
// object is reused and appended by value.
QList<TPlayListBoxItem> ReadAll(TPlaylistStream &stream) {
  QList<TPlayListBoxItem> records;
  TPlayListBoxItem record;
  while (ReadPlayListBoxItem(stream, record)) records.append(record);
  return records;
}
}  // namespace

QList<QByteArray> FuzzSeeds() {
  TPlaylistStream stream;
  TPlayListBoxItem a = NewPlayListBoxItem(QStringLiteral("/music/a.mp3"));
  a.PlaylistItemArtist = QStringLiteral("Artist");
  a.PlaylistItemTitle = QStringLiteral("Tïtle");
  a.PlaylistItemPlaybackLength = 215;
  WritePlayListBoxItem(stream, a);
  // Taken before the second record goes in, so the seeds hold one record, two records, and
  // nothing.
  const QByteArray one = stream.Data;
  WritePlayListBoxItem(stream, NewPlayListBoxItem(QStringLiteral("http://radio.example/live")));
  return {one, stream.Data, QByteArray()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TPlaylistStream stream;
  stream.Data = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
  const QList<TPlayListBoxItem> records = ReadAll(stream);
  TPlaylistStream written;
  for (const TPlayListBoxItem &record : records) WritePlayListBoxItem(written, record);
  // Writing leaves Position past the last record; set back to 0, the reread starts with the first
  // one.
  written.Position = 0;
  FUZZ_CHECK(ReadAll(written) == records);
  return 0;
}
