#include "plugins/PlaylistEntry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

#include <sys/stat.h>

namespace {

// Little-endian writers. Bytes are put one by one so the file layout does
// not depend on the machine.
void PutUInt32(QByteArray &Out, uint32_t Value) {
  char Bytes[4];
  for (int i = 0; i < 4; ++i) Bytes[i] = char((Value >> (8 * i)) & 0xFF);
  Out.append(Bytes, 4);
}

void PutUInt64(QByteArray &Out, uint64_t Value) {
  char Bytes[8];
  for (int i = 0; i < 8; ++i) Bytes[i] = char((Value >> (8 * i)) & 0xFF);
  Out.append(Bytes, 8);
}

void PutString(QByteArray &Out, const QString &Text) {
  const QByteArray Utf8 = Text.toUtf8();
  PutUInt32(Out, uint32_t(int32_t(Utf8.size())));
  Out.append(Utf8);
}

// Reads from a byte range without ever passing its end. A read that ran out
// of bytes (rather than meeting a negative length) notes how far the range
// would have had to reach (Needed), so a reader of a file in parts knows
// whether reading on can complete the record. A string longer than
// MaxString is damage, however many bytes follow.
class RecordReader {
public:
  RecordReader(const QByteArray &Data, int64_t Position, int32_t MaxString = std::numeric_limits<int32_t>::max())
      : Data_(Data), Pos_(Position), MaxString_(MaxString) {}
  int64_t Position() const { return Pos_; }
  // 0: no read ran out of bytes.
  int64_t Needed() const { return Needed_; }

  bool UInt32(uint32_t &Value) {
    if (!Have(4)) return false;
    Value = 0;
    for (int i = 0; i < 4; ++i) Value |= uint32_t(Byte(Pos_ + i)) << (8 * i);
    Pos_ += 4;
    return true;
  }
  bool Int32(int32_t &Value) {
    uint32_t Raw;
    if (!UInt32(Raw)) return false;
    Value = int32_t(Raw);
    return true;
  }
  bool Int64(int64_t &Value) {
    if (!Have(8)) return false;
    uint64_t Raw = 0;
    for (int i = 0; i < 8; ++i) Raw |= uint64_t(Byte(Pos_ + i)) << (8 * i);
    Pos_ += 8;
    Value = int64_t(Raw);
    return true;
  }
  bool UInt8(uint8_t &Value) {
    if (!Have(1)) return false;
    Value = Byte(Pos_);
    Pos_ += 1;
    return true;
  }
  // A length that is negative or runs past the end is damage.
  bool String(QString &Text) {
    int32_t Length;
    if (!Int32(Length)) return false;
    if (Length < 0 || Length > MaxString_ || !Have(Length)) return false;
    Text = DecodeUtf8OrWindows1252(QByteArrayView(Data_.constData() + Pos_, Length));
    Pos_ += Length;
    return true;
  }

private:
  int64_t Remaining() const { return Data_.size() - Pos_; }
  bool Have(int64_t Count) {
    if (Count <= Remaining()) return true;
    Needed_ = Pos_ + Count;
    return false;
  }
  uint8_t Byte(int64_t At) const { return static_cast<uint8_t>(Data_[qsizetype(At)]); }

  const QByteArray &Data_;
  int64_t Pos_;
  int32_t MaxString_;
  int64_t Needed_ = 0;
};

// Reads one whole record into Record; false at damage (Record then holds a
// partial value the caller must drop).
bool DecodeRecord(RecordReader &In, TPlayListBoxItem &Record) {
  if (!In.String(Record.PlaylistItemFileName) || !In.String(Record.PlaylistItemArtist) ||
      !In.String(Record.PlaylistItemTitle) || !In.String(Record.PlaylistItemAlbum) ||
      !In.String(Record.PlaylistItemGenre) || !In.String(Record.PlaylistItemYear))
    return false;
  if (!In.Int32(Record.PlaylistItemTrack) || !In.Int32(Record.PlaylistItemSectionStart) ||
      !In.Int32(Record.PlaylistItemSectionEnd) || !In.Int32(Record.PlaylistItemPlaybackLength) ||
      !In.Int64(Record.PlaylistItemFileSize) || !In.Int32(Record.PlaylistItemFileDate))
    return false;
  for (int32_t &Value : Record.PlaylistItemSliderValues)
    if (!In.Int32(Value)) return false;
  return In.UInt8(Record.PlaylistItemTagsRead);
}

void AppendRecord(QByteArray &Out, const TPlayListBoxItem &Record) {
  PutString(Out, Record.PlaylistItemFileName);
  PutString(Out, Record.PlaylistItemArtist);
  PutString(Out, Record.PlaylistItemTitle);
  PutString(Out, Record.PlaylistItemAlbum);
  PutString(Out, Record.PlaylistItemGenre);
  PutString(Out, Record.PlaylistItemYear);
  PutUInt32(Out, uint32_t(Record.PlaylistItemTrack));
  PutUInt32(Out, uint32_t(Record.PlaylistItemSectionStart));
  PutUInt32(Out, uint32_t(Record.PlaylistItemSectionEnd));
  PutUInt32(Out, uint32_t(Record.PlaylistItemPlaybackLength));
  PutUInt64(Out, uint64_t(Record.PlaylistItemFileSize));
  PutUInt32(Out, uint32_t(Record.PlaylistItemFileDate));
  for (int32_t Value : Record.PlaylistItemSliderValues) PutUInt32(Out, uint32_t(Value));
  Out.append(char(Record.PlaylistItemTagsRead));
}

}  // namespace

void AppendLibraryForSongsItem(QByteArray &Out, const TLibraryForSongsItem &Item) {
  PutString(Out, Item.ArtistName);
  PutString(Out, Item.AlbumName);
  PutString(Out, Item.TitleName);
  PutString(Out, Item.TitleAlbumGenre);
  PutString(Out, Item.TitleAlbumYear);
  PutUInt32(Out, uint32_t(Item.TitleCDIndex));
  PutUInt32(Out, uint32_t(Item.SectionStart));
  PutUInt32(Out, uint32_t(Item.SectionEnd));
  PutUInt32(Out, uint32_t(Item.FilePlaybackLength));
  PutUInt64(Out, uint64_t(Item.FileSize));
  PutUInt32(Out, uint32_t(Item.FileDate));
  Out.append(char(Item.TitleRating));
  PutString(Out, Item.CDDB_ID);
  PutString(Out, Item.FullPathAndFilename);
}

bool ReadLibraryForSongsItem(const QByteArray &Bytes, int64_t &Position, TLibraryForSongsItem &Item, int64_t *Needed) {
  if (Needed) *Needed = 0;
  if (Position < 0 || Position >= Bytes.size()) return false;
  RecordReader In(Bytes, Position, MaxLibraryItemTextBytes);
  TLibraryForSongsItem Read;
  const bool Whole =
      In.String(Read.ArtistName) && In.String(Read.AlbumName) && In.String(Read.TitleName) &&
      In.String(Read.TitleAlbumGenre) && In.String(Read.TitleAlbumYear) &&
      In.Int32(Read.TitleCDIndex) && In.Int32(Read.SectionStart) && In.Int32(Read.SectionEnd) &&
      In.Int32(Read.FilePlaybackLength) && In.Int64(Read.FileSize) && In.Int32(Read.FileDate) &&
      In.UInt8(Read.TitleRating) && In.String(Read.CDDB_ID) && In.String(Read.FullPathAndFilename);
  if (!Whole) {
    if (Needed) *Needed = In.Needed();
    return false;
  }
  Item = std::move(Read);
  Position = In.Position();
  return true;
}

QString DecodeUtf8OrWindows1252(QByteArrayView Bytes) {
  // Most of a record's strings are empty: none of them takes a block of its own.
  if (Bytes.isEmpty()) return QString();
  // Most stored text is plain ASCII, which needs no decoder.
  if (std::all_of(Bytes.begin(), Bytes.end(), [](char c) { return uchar(c) < 0x80; }))
    return QString::fromLatin1(Bytes);
  // Stateless: a sequence cut off at the end is an error, not text held back.
  QStringDecoder Utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  const QString Text = Utf8.decode(Bytes);
  if (!Utf8.hasError()) return Text;
  QStringDecoder Cp1252("windows-1252");
  return Cp1252.isValid() ? QString(Cp1252.decode(Bytes)) : QString::fromLatin1(Bytes);
}

TPlayListBoxItem NewPlayListBoxItem(const QString &FileName) {
  TPlayListBoxItem Item;
  Item.PlaylistItemFileName = FileName;
  return Item;
}

bool CreatePlaylistStream(std::unique_ptr<TPlaylistStream> &Stream) {
  Stream = std::make_unique<TPlaylistStream>();
  return true;
}

bool LoadPlaylistStreamFromFile(TPlaylistStream &Stream, const QString &FileName) {
  Stream.Data.clear();
  Stream.Position = 0;
  // A pipe, a device or a socket is never opened: the open could wait for
  // good. (This unit is built into plug-ins too, without the core helpers.)
  struct stat st {};
  if (::stat(QFile::encodeName(FileName).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) return false;
  QByteArray Bytes = File.readAll();
  // A short read (I/O error) is a failure, not a shorter playlist.
  if (File.error() != QFileDevice::NoError || Bytes.size() != File.size()) return false;
  Stream.Data = std::move(Bytes);
  return true;
}

bool SavePlaylistStreamToFile(const TPlaylistStream &Stream, const QString &FileName) {
  QSaveFile File(FileName);
  if (!File.open(QIODevice::WriteOnly)) return false;
  if (File.write(Stream.Data) != Stream.Data.size()) {
    File.cancelWriting();
    return false;
  }
  return File.commit();
}

bool FreePlaylistStream(std::unique_ptr<TPlaylistStream> &Stream) {
  Stream.reset();
  return true;
}

bool ReadPlayListBoxItem(TPlaylistStream &Stream, TPlayListBoxItem &Record) {
  if (Stream.Position < 0 || Stream.Position >= Stream.Size()) return false;
  RecordReader In(Stream.Data, Stream.Position);
  TPlayListBoxItem Read;
  if (!DecodeRecord(In, Read)) {
    Stream.Position = Stream.Size();
    return false;
  }
  Record = std::move(Read);
  Stream.Position = In.Position();
  return true;
}

void WritePlayListBoxItem(TPlaylistStream &Stream, const TPlayListBoxItem &Record) {
  if (Stream.Position < 0) Stream.Position = 0;
  if (Stream.Position >= Stream.Size()) {
    // Writing at the end, as every save does: appended in place, so the
    // buffer grows geometrically and a whole list is written in linear time.
    if (Stream.Position > Stream.Size()) Stream.Data.resize(qsizetype(Stream.Position), '\0');
    AppendRecord(Stream.Data, Record);
    Stream.Position = Stream.Size();
    return;
  }
  QByteArray Bytes;
  AppendRecord(Bytes, Record);
  Stream.Data.replace(qsizetype(Stream.Position),
                      qsizetype(std::min<int64_t>(Bytes.size(), Stream.Size() - Stream.Position)),
                      Bytes);
  Stream.Position += Bytes.size();
}

// ---- TPlaylistFileReader ----------------------------------------------------------

TPlaylistFileReader::TPlaylistFileReader(const QString &FileName, QCryptographicHash *Hash)
    : File(FileName), Hash(Hash) {
  // A pipe, a device or a socket is never opened: the open could wait for good.
  struct stat st {};
  if (::stat(QFile::encodeName(FileName).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  Opened = File.open(QIODevice::ReadOnly);
}

bool TPlaylistFileReader::ReadMore(qint64 Wanted) {
  // What was decoded is dropped first: the buffer holds a part of the file
  // and the record being read, never the file.
  Buffer.remove(0, qsizetype(At));
  At = 0;
  const qint64 want = std::max<qint64>(Wanted, PartBytes);
  const qsizetype had = Buffer.size();
  Buffer.resize(had + qsizetype(want));
  const qint64 got = File.read(Buffer.data() + had, want);
  Buffer.resize(had + qsizetype(std::max<qint64>(got, 0)));
  if (got < 0) {
    IoFailed = true;
    return false;
  }
  if (Hash && got > 0) Hash->addData(QByteArrayView(Buffer.constData() + had, qsizetype(got)));
  return got > 0;
}

TPlaylistFileReader::TStep TPlaylistFileReader::Next(TPlayListBoxItem &Record) {
  if (!Opened) return TStep::Damaged;
  for (;;) {
    if (At >= Buffer.size() && File.atEnd()) return TStep::End;
    RecordReader In(Buffer, At);
    TPlayListBoxItem Read;
    if (DecodeRecord(In, Read)) {
      RecordBytes += In.Position() - At;
      At = In.Position();
      ShareRepeatedTexts(Read);
      Record = std::move(Read);
      return TStep::Record;
    }
    // A negative length, or a record reaching past the end of the file, is
    // damage; a record reaching past the part read needs more of the file.
    const int64_t short_ = In.Needed() - Buffer.size();
    if (In.Needed() == 0 || short_ > File.bytesAvailable() || !ReadMore(short_)) {
      At = Buffer.size();
      return TStep::Damaged;
    }
  }
}

void TPlaylistFileReader::ShareRepeatedTexts(TPlayListBoxItem &Record) {
  // The entries of an album follow one another: their artist, album, genre
  // and year (or one placeholder such as "Unknown Artist" throughout a list)
  // take one block between them, not one each.
  const auto share = [](QString &Text, const QString &Before) {
    if (!Text.isEmpty() && Text == Before) Text = Before;
  };
  share(Record.PlaylistItemArtist, Previous.PlaylistItemArtist);
  share(Record.PlaylistItemTitle, Previous.PlaylistItemTitle);
  share(Record.PlaylistItemAlbum, Previous.PlaylistItemAlbum);
  share(Record.PlaylistItemGenre, Previous.PlaylistItemGenre);
  share(Record.PlaylistItemYear, Previous.PlaylistItemYear);
  Previous = Record;
}

bool TPlaylistFileReader::ReadRest(const std::atomic<bool> *Cancel) {
  if (!Opened) return false;
  // Each part is hashed and dropped: no more than one is held.
  while (!File.atEnd()) {
    if (Cancel && *Cancel) return false;
    At = Buffer.size();
    if (!ReadMore(PartBytes)) break;
  }
  Buffer.clear();
  At = 0;
  return !IoFailed;
}

bool ForEachPlayListBoxItem(const QByteArray &Bytes, const std::function<bool(TPlayListBoxItem &Record)> &Take) {
  TPlaylistStream Stream;
  Stream.Data = Bytes;
  while (Stream.Position < Stream.Size()) {
    TPlayListBoxItem Record;
    if (!ReadPlayListBoxItem(Stream, Record)) return false;
    if (!Take(Record)) break;
  }
  return true;
}

bool ReadPlayListBoxItems(const QByteArray &Bytes, QList<TPlayListBoxItem> &Records) {
  if (Records.size() > MaxPlaylistEntries) return true;
  return ForEachPlayListBoxItem(Bytes, [&Records](TPlayListBoxItem &Record) {
    Records.append(std::move(Record));
    return Records.size() <= MaxPlaylistEntries;
  });
}

qsizetype PlayListBoxItemBytes(QByteArrayView Bytes, qsizetype Position) {
  qsizetype At = Position;
  for (int i = 0; i < 6; ++i) {  // the strings
    if (At < 0 || Bytes.size() - At < 4) return 0;
    uint32_t Length = 0;
    for (int k = 0; k < 4; ++k) Length |= uint32_t(uint8_t(Bytes[At + k])) << (8 * k);
    At += 4;
    if (int32_t(Length) < 0 || Bytes.size() - At < qsizetype(Length)) return 0;
    At += qsizetype(Length);
  }
  const qsizetype Numbers = PlaylistItemFixedBytes - 6 * 4;
  if (Bytes.size() - At < Numbers) return 0;
  return At + Numbers - Position;
}
