// Playlist input plug-in: reads and writes M3U, M3U8 (with #EXTINF lengths
// and titles) and PLS playlists. Entries come back as playlist records; paths
// relative to the playlist are made absolute, URLs are kept as they are.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>

#include "InputPluginCommon.h"
#include "plugins/MappedArray.h"

namespace {

const Tvpinput_plugin_Format_Record Formats[] = {
    {"M3U Playlist", ".m3u"},
    {"M3U8 Playlist (UTF-8)", ".m3u8"},
    {"PLS Playlist", ".pls"},
};

// Its OpenFile touches only its own result record and the file: the player
// may call it on a thread of its own.
const Tvpinput_plugin_INFO Info = {
    100, {VPINPUT_FLAG_THREAD_SAFE}, "Velmora Playlist Reader", VPINPUT_TYPE_PLAYLIST, 0, "",
    sizeof(Formats) / sizeof(Formats[0]), 0, Formats};

// Playlists are small text files; anything larger is not one.
constexpr qint64 MaxPlaylistBytes = 16 << 20;

TInputPluginResult Result;

// Calls Line(bytes) for each line of Text (ended by "\r\n", "\n" or "\r")
// until it returns false. Lines are views into Text: a list of millions of
// lines is never copied line by line before it is read. A line break is one
// byte in both encodings a playlist may use, and never part of a longer
// UTF-8 sequence.
template <typename F>
void ForEachLine(QByteArrayView Text, F Line) {
  qsizetype Start = 0;
  const qsizetype Size = Text.size();
  while (Start < Size) {
    qsizetype End = Start;
    while (End < Size && Text[End] != '\n' && Text[End] != '\r') ++End;
    if (!Line(Text.sliced(Start, End - Start))) return;
    if (End + 1 < Size && Text[End] == '\r' && Text[End + 1] == '\n') ++End;
    Start = End + 1;
  }
}

// The text of a playlist, kept as the file's bytes (the whole file decoded
// at once would take twice its size): UTF-8 with or without a byte-order
// mark, else the Windows-1252 code page older M3U files were written in,
// decided for the whole file as DecodeUtf8OrWindows1252 does for one text.
// Each line is decoded when it is read.
class TPlaylistText {
public:
  explicit TPlaylistText(QByteArrayView Bytes) : Text_(Bytes) {
    if (Text_.startsWith("\xEF\xBB\xBF")) Text_ = Text_.sliced(3);
    QStringDecoder Check(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    ForEachLine(Text_, [&](QByteArrayView Line) {
      const bool Ascii = std::all_of(Line.begin(), Line.end(), [](char c) { return uchar(c) < 0x80; });
      // Decoding (not the view it returns) sets hasError().
      if (!Ascii) (void)QString(Check.decode(Line));
      return !Check.hasError();
    });
    Utf8_ = !Check.hasError();
    // The decoder of the whole text would skip a second mark at its start.
    if (Utf8_ && Text_.startsWith("\xEF\xBB\xBF")) Text_ = Text_.sliced(3);
  }
  QByteArrayView Bytes() const { return Text_; }
  // A part of the text (a line or less) as text. Only the file's start
  // loses a byte-order mark, as when the file is decoded whole.
  QString Decode(QByteArrayView Part) {
    if (!Utf8_) return Cp1252_.isValid() ? QString(Cp1252_.decode(Part)) : QString::fromLatin1(Part);
    return Utf8Decoder_.decode(Part);
  }

private:
  QByteArrayView Text_;
  bool Utf8_ = true;
  QStringDecoder Utf8Decoder_{QStringDecoder::Utf8,
                              QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom};
  QStringDecoder Cp1252_{"windows-1252"};
};

bool IsUrlEntry(const QString &Entry) {
  const qsizetype Scheme = Entry.indexOf(QLatin1String("://"));
  return Scheme > 1 && QUrl(Entry.left(Scheme) + QLatin1String(":")).scheme().size() == Scheme;
}

// The file or address an entry line names, relative paths taken from the
// playlist's folder. Windows paths with "\" are still read.
QString ResolveEntry(const QString &Entry, const QString &PlaylistFolder) {
  if (IsUrlEntry(Entry)) {
    const QUrl Url(Entry);
    return Url.isLocalFile() ? Url.toLocalFile() : Entry;
  }
  QString Path = Entry;
  Path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const bool DriveLetter = Path.size() > 2 && Path[1] == QLatin1Char(':') &&
                           Path[2] == QLatin1Char('/') && Path[0].isLetter();
  if (DriveLetter) return Path;
  if (Path.startsWith(QLatin1Char('/'))) return QDir::cleanPath(Path);
  return QDir::cleanPath(PlaylistFolder + QLatin1Char('/') + Path);
}

// "Artist - Title" as most players write it; otherwise the whole text is the title.
void SetDisplayTitle(TPlayListBoxItem &Item, const QString &Display) {
  const qsizetype Dash = Display.indexOf(QLatin1String(" - "));
  if (Dash > 0) {
    Item.PlaylistItemArtist = Display.left(Dash).trimmed();
    Item.PlaylistItemTitle = Display.mid(Dash + 3).trimmed();
  } else {
    Item.PlaylistItemTitle = Display.trimmed();
  }
}

// The leading integer of a length text ("-1", "215 tvg-id=..."); 0 when none.
int32_t ParseLength(const QString &Text) {
  const QString Trimmed = Text.trimmed();
  qsizetype End = 0;
  if (End < Trimmed.size() && Trimmed[End] == QLatin1Char('-')) ++End;
  while (End < Trimmed.size() && Trimmed[End].isDigit()) ++End;
  bool Ok = false;
  const int32_t Value = Trimmed.left(End).toInt(&Ok);
  return Ok ? Value : 0;
}

// Entries stop one past what a playlist holds: the host then knows that
// the list did not fit, and the rest of the file is not read. Each entry is
// written to the stream as soon as it is read, so reading a long list holds
// no more than its text and its records.
void ReadM3u(TPlaylistText &Text, const QString &Folder, TPlaylistStream &Out) {
  int Count = 0;
  bool HaveInfo = false;
  int32_t Length = 0;
  QString Display;
  ForEachLine(Text.Bytes(), [&](QByteArrayView Bytes) {
    const QString Line = Text.Decode(Bytes);
    const QStringView Trimmed = QStringView(Line).trimmed();
    if (Trimmed.isEmpty()) return true;
    if (Trimmed.startsWith(QLatin1Char('#'))) {
      if (Trimmed.startsWith(QLatin1String("#EXTINF:"), Qt::CaseInsensitive)) {
        const QStringView Rest = Trimmed.mid(8);
        const qsizetype Comma = Rest.indexOf(QLatin1Char(','));
        Length = ParseLength((Comma < 0 ? Rest : Rest.left(Comma)).toString());
        Display = Comma < 0 ? QString() : Rest.mid(Comma + 1).toString();
        HaveInfo = true;
      }
      return true;
    }
    TPlayListBoxItem Item = NewPlayListBoxItem(ResolveEntry(Trimmed.toString(), Folder));
    if (HaveInfo) {
      Item.PlaylistItemPlaybackLength = Length;
      SetDisplayTitle(Item, Display);
      HaveInfo = false;
    }
    WritePlayListBoxItem(Out, Item);
    return ++Count <= MaxPlaylistEntries;
  });
}

// One "FileN=", "TitleN=" or "LengthN=" line of a PLS file: its entry
// number, and where its value lies in the text (or the length it gives).
// The value's place also orders the lines of one entry as the file does.
enum TPlsKind : uint8_t { PlsFile, PlsTitle, PlsLength };
struct TPlsField {
  int32_t Number;
  uint32_t At, Size;
  int32_t Length;
  TPlsKind Kind;
};

// The entry numbers met so far, so that reading stops at the first new one
// past what a playlist holds: open addressing, never more than half full.
class TPlsNumbers {
public:
  bool Valid() const { return Slots.Valid(); }
  // False when Number is new and the list already holds one entry more than
  // a playlist does; else Number is known from now on.
  bool Meet(int Number) {
    const uint64_t Key = (uint64_t(1) << 32) | uint32_t(Number);  // 0 is a free slot
    size_t i = size_t((uint64_t(uint32_t(Number)) * 0x9E3779B97F4A7C15u) >> (64 - SlotBits));
    while (Slots[i] != 0 && Slots[i] != Key) i = (i + 1) & (SlotCount - 1);
    if (Slots[i] == Key) return true;
    if (Count > size_t(MaxPlaylistEntries)) return false;
    Slots[i] = Key;
    ++Count;
    return true;
  }

private:
  static constexpr int SlotBits = 19;
  static constexpr size_t SlotCount = size_t(1) << SlotBits;
  static_assert(SlotCount >= 2 * (size_t(MaxPlaylistEntries) + 1));
  TMappedArray<uint64_t> Slots{SlotCount};
  size_t Count = 0;
};

// False when the memory to read it is not to be had. The entries' texts
// stay where they lie in the text until their record is written, and the
// index of lines is sorted in place: a long list is held once, as its text,
// plus 20 bytes a line while it is read.
bool ReadPls(TPlaylistText &Text, const QString &Folder, TPlaylistStream &Out) {
  const QByteArrayView Bytes = Text.Bytes();
  // A field's line holds at least six bytes ("file1=").
  TMappedArray<TPlsField> Fields(size_t(Bytes.size()) / 6 + 1);
  TPlsNumbers Numbers;
  if (!Fields.Valid() || !Numbers.Valid()) return false;
  static const QLatin1String Names[] = {QLatin1String("file"), QLatin1String("title"), QLatin1String("length")};
  size_t Count = 0;
  ForEachLine(Bytes, [&](QByteArrayView Line) {
    const qsizetype Equals = Line.indexOf('=');
    if (Equals <= 0) return true;
    const QString Key = Text.Decode(Line.first(Equals));
    const QStringView Name = QStringView(Key).trimmed();
    const QByteArrayView Value = Line.sliced(Equals + 1);
    for (const TPlsKind Kind : {PlsFile, PlsTitle, PlsLength}) {
      if (!Name.startsWith(Names[Kind], Qt::CaseInsensitive)) continue;
      bool Ok = false;
      const int Number = Name.mid(Names[Kind].size()).toInt(&Ok);
      if (!Ok) continue;
      // One number past what a playlist holds is enough to tell it did not fit.
      if (!Numbers.Meet(Number)) return false;
      TPlsField &Field = Fields[Count++];
      Field = {Number, uint32_t(Value.data() - Bytes.data()), uint32_t(Value.size()), 0, Kind};
      if (Kind == PlsLength) Field.Length = ParseLength(Text.Decode(Value));
    }
    return true;
  });
  std::sort(Fields.Data(), Fields.Data() + Count, [](const TPlsField &A, const TPlsField &B) {
    return A.Number != B.Number ? A.Number < B.Number : A.At < B.At;
  });
  // Entry by entry in ascending number; the last line of a kind counts.
  for (size_t i = 0; i < Count;) {
    const TPlsField *Field[3] = {};
    const int32_t Number = Fields[i].Number;
    for (; i < Count && Fields[i].Number == Number; ++i) Field[Fields[i].Kind] = &Fields[i];
    const auto text = [&](const TPlsField *F) {
      return F ? Text.Decode(Bytes.sliced(F->At, F->Size)).trimmed() : QString();
    };
    const QString File = text(Field[PlsFile]);
    if (File.isEmpty()) continue;
    TPlayListBoxItem Item = NewPlayListBoxItem(ResolveEntry(File, Folder));
    if (Field[PlsLength]) Item.PlaylistItemPlaybackLength = Field[PlsLength]->Length;
    SetDisplayTitle(Item, text(Field[PlsTitle]));
    WritePlayListBoxItem(Out, Item);
  }
  return true;
}

bool HoldsLineBreak(const QString &Text) {
  return Text.contains(QLatin1Char('\n')) || Text.contains(QLatin1Char('\r'));
}

// A title is one line of the file: its line breaks become blanks, so a tag
// can never add a line of its own.
QString DisplayTitle(const TPlayListBoxItem &Item) {
  QString Title = Item.PlaylistItemArtist.isEmpty()
                      ? Item.PlaylistItemTitle
                      : Item.PlaylistItemArtist + QLatin1String(" - ") + Item.PlaylistItemTitle;
  Title.replace(QLatin1String("\r\n"), QLatin1String(" "));
  Title.replace(QLatin1Char('\r'), QLatin1Char(' '));
  Title.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return Title;
}

// The entries a text playlist can hold: a file name with a line break
// cannot be written as one line (the host leaves such entries out and says so).
QList<TPlayListBoxItem> WritableEntries(const QList<TPlayListBoxItem> &Entries) {
  QList<TPlayListBoxItem> Writable;
  for (const TPlayListBoxItem &Item : Entries)
    if (!HoldsLineBreak(Item.PlaylistItemFileName)) Writable.append(Item);
  return Writable;
}

QByteArray WriteM3u(const QList<TPlayListBoxItem> &Entries) {
  QString Text = QStringLiteral("#EXTM3U\n");
  for (const TPlayListBoxItem &Item : Entries) {
    Text += QStringLiteral("#EXTINF:%1,%2\n")
                .arg(Item.PlaylistItemPlaybackLength)
                .arg(DisplayTitle(Item));
    Text += Item.PlaylistItemFileName + QLatin1Char('\n');
  }
  return Text.toUtf8();
}

QByteArray WritePls(const QList<TPlayListBoxItem> &Entries) {
  QString Text = QStringLiteral("[playlist]\n");
  for (qsizetype i = 0; i < Entries.size(); ++i) {
    const TPlayListBoxItem &Item = Entries[i];
    Text += QStringLiteral("File%1=%2\n").arg(i + 1).arg(Item.PlaylistItemFileName);
    Text += QStringLiteral("Title%1=%2\n").arg(i + 1).arg(DisplayTitle(Item));
    Text += QStringLiteral("Length%1=%2\n").arg(i + 1).arg(Item.PlaylistItemPlaybackLength);
  }
  Text += QStringLiteral("NumberOfEntries=%1\nVersion=2\n").arg(Entries.size());
  return Text.toUtf8();
}

int32_t Begin() {
  Result.Clear();
  return 0;
}

int32_t OpenFile(const char *input_plugin_InputFileName) {
  Result.Clear();
  const QString FileName = QString::fromUtf8(input_plugin_InputFileName);
  // Only a regular file is opened: a pipe would hold the open for good.
  if (!QFileInfo(FileName).isFile()) return 1;
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly) || File.size() > MaxPlaylistBytes) return 1;
  // The file's bytes, in a block of their own (see TMappedArray).
  const qint64 Size = File.size();
  TMappedArray<char> Read{size_t(Size)};
  if (!Read.Valid()) return 1;
  qint64 Got = 0;
  for (qint64 Part; Got < Size && (Part = File.read(Read.Data() + Got, Size - Got)) > 0;) Got += Part;
  TPlaylistText Text(QByteArrayView(Read.Data(), qsizetype(Got)));
  const QByteArrayView Bytes = Text.Bytes();
  const QString Folder = QFileInfo(FileName).absolutePath();
  const bool Pls = FileName.endsWith(QLatin1String(".pls"), Qt::CaseInsensitive);
  // Room for every record at once: the host calls this on a worker thread,
  // whose heap would keep the memory of a buffer grown step by step there.
  // An entry's texts come from its lines (at most 3 UTF-8 bytes a byte),
  // plus the folder of a relative path and the record's fixed bytes.
  const qsizetype Lines = std::min<qsizetype>(std::count(Bytes.begin(), Bytes.end(), '\n') +
                                                   std::count(Bytes.begin(), Bytes.end(), '\r') + 1,
                                               MaxPlaylistEntries + 1);
  TPlaylistStream Records;
  Records.Data.reserve(3 * Bytes.size() + Lines * (PlaylistItemFixedBytes + 1 + Folder.toUtf8().size()));
  if (Pls) {
    if (!ReadPls(Text, Folder, Records)) return 1;
  } else {
    ReadM3u(Text, Folder, Records);
  }
  Result.SetRecordBytes(std::move(Records.Data));
  return 0;
}

// Saves the playlist the host handed over, in the format of the file's
// extension, through a temporary file and a rename.
int32_t ExtractFile(const char *input_plugin_OutputFileName, const char *) {
  const QString FileName = QString::fromUtf8(input_plugin_OutputFileName);
  const QList<TPlayListBoxItem> Entries = WritableEntries(Result.SaveRecords());
  const bool Pls = FileName.endsWith(QLatin1String(".pls"), Qt::CaseInsensitive);
  QSaveFile File(FileName);
  if (!File.open(QIODevice::WriteOnly)) return 1;
  File.write(Pls ? WritePls(Entries) : WriteM3u(Entries));
  return File.commit() ? 0 : 1;
}

void Finish() { Result.Clear(); }

Tvpinput_plugin_structure Plugin = {0, nullptr, &Result.Record, &Info,
                                    Begin, OpenFile, ExtractFile, Finish};

}  // namespace

VPINPUT_PLUGIN_EXPORT Tvpinput_plugin_structure *vpinput_Plugin_Interface(void) { return &Plugin; }
