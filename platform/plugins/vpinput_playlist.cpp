// Playlist input plug-in: reads and writes M3U, M3U8 (with #EXTINF lengths
// and titles) and PLS playlists. Entries come back as playlist records; paths
// relative to the playlist are made absolute, URLs are kept as they are.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <map>

#include "InputPluginCommon.h"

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

// Text of a playlist: UTF-8 with or without a byte-order mark, else the
// Windows-1252 code page older M3U files were written in.
QString DecodePlaylistText(QByteArray Bytes) {
  if (Bytes.startsWith("\xEF\xBB\xBF")) Bytes.remove(0, 3);
  return DecodeUtf8OrWindows1252(Bytes);
}

// Calls Line(text) for each line of Text (ended by "\r\n", "\n" or "\r")
// until it returns false. Lines are views into Text: a list of millions of
// lines is never copied line by line before it is read.
template <typename F>
void ForEachLine(QStringView Text, F Line) {
  qsizetype Start = 0;
  const qsizetype Size = Text.size();
  while (Start < Size) {
    qsizetype End = Start;
    while (End < Size && Text[End] != QLatin1Char('\n') && Text[End] != QLatin1Char('\r')) ++End;
    if (!Line(Text.mid(Start, End - Start))) return;
    if (End + 1 < Size && Text[End] == QLatin1Char('\r') && Text[End + 1] == QLatin1Char('\n')) ++End;
    Start = End + 1;
  }
}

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
void ReadM3u(QStringView Text, const QString &Folder, TPlaylistStream &Out) {
  int Count = 0;
  bool HaveInfo = false;
  int32_t Length = 0;
  QString Display;
  ForEachLine(Text, [&](QStringView Line) {
    const QStringView Trimmed = Line.trimmed();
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

void ReadPls(QStringView Text, const QString &Folder, TPlaylistStream &Out) {
  // The texts stay views into Text until their record is written: a copy of
  // each would cost the list's texts a second time while it is read.
  struct PlsEntry {
    QStringView File, Title;
    int32_t Length = 0;
    bool HaveLength = false;
  };
  std::map<int, PlsEntry> Numbered;  // by entry number, in ascending order
  ForEachLine(Text, [&](QStringView Line) {
    const qsizetype Equals = Line.indexOf(QLatin1Char('='));
    if (Equals <= 0) return true;
    const QStringView Key = Line.left(Equals).trimmed();
    const QStringView Value = Line.mid(Equals + 1).trimmed();
    for (const char *Field : {"file", "title", "length"}) {
      const QLatin1String Name(Field);
      if (!Key.startsWith(Name, Qt::CaseInsensitive)) continue;
      bool Ok = false;
      const int Number = Key.mid(Name.size()).toInt(&Ok);
      if (!Ok) continue;
      // One number past what a playlist holds is enough to tell it did not fit.
      if (Numbered.size() > size_t(MaxPlaylistEntries) && !Numbered.count(Number)) return false;
      PlsEntry &Entry = Numbered[Number];
      if (Name == QLatin1String("file")) Entry.File = Value;
      if (Name == QLatin1String("title")) Entry.Title = Value;
      if (Name == QLatin1String("length")) {
        Entry.Length = ParseLength(Value.toString());
        Entry.HaveLength = true;
      }
    }
    return true;
  });
  for (const auto &[Number, Entry] : Numbered) {
    if (Entry.File.isEmpty()) continue;
    TPlayListBoxItem Item = NewPlayListBoxItem(ResolveEntry(Entry.File.toString(), Folder));
    if (Entry.HaveLength) Item.PlaylistItemPlaybackLength = Entry.Length;
    SetDisplayTitle(Item, Entry.Title.toString());
    WritePlayListBoxItem(Out, Item);
  }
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
  const QString Text = DecodePlaylistText(File.readAll());
  const QString Folder = QFileInfo(FileName).absolutePath();
  const bool Pls = FileName.endsWith(QLatin1String(".pls"), Qt::CaseInsensitive);
  // Room for every record at once: the host calls this on a worker thread,
  // whose heap would keep the memory of a buffer grown step by step there.
  // An entry's texts come from its lines (at most 3 UTF-8 bytes a character),
  // plus the folder of a relative path and the record's fixed bytes.
  const qsizetype Lines = std::min<qsizetype>(Text.count(QLatin1Char('\n')) + Text.count(QLatin1Char('\r')) + 1,
                                              MaxPlaylistEntries + 1);
  TPlaylistStream Records;
  Records.Data.reserve(3 * Text.size() + Lines * (PlaylistItemFixedBytes + 1 + Folder.toUtf8().size()));
  if (Pls) ReadPls(Text, Folder, Records);
  else ReadM3u(Text, Folder, Records);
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
