#include "cd/CDDBEntry.h"

#include "core/CommonRoutines.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <array>

QString CDArtworkFolder;

const QStringList &FreedbCategories() {
  static const QStringList categories{"blues", "classical", "country", "data",       "folk", "jazz",
                                      "newage", "reggae",   "rock",    "soundtrack", "misc"};
  return categories;
}

bool IsFreedbCategory(const QString &Category) { return FreedbCategories().contains(Category); }

QString GetWordFromEntryLine(const QString &Line, int N, bool RestOfLine) {
  QString rest = Line;
  for (int i = 0; i < N; ++i) {
    const int blank = rest.indexOf(' ');
    if (blank < 0) break;
    rest = rest.mid(blank + 1);
  }
  if (RestOfLine) return rest;
  const int blank = rest.indexOf(' ');
  return blank < 0 ? QString() : rest.left(blank);
}

QString GetXmcdCommentValue(const QString &Key, const QStringList &Lines, bool FirstOnly) {
  QString value;
  for (const QString &line : Lines) {
    const int at = line.indexOf(Key);
    if (at < 0) continue;
    value += line.mid(at + Key.size());
    if (FirstOnly) break;
  }
  return value;
}

QString DecodeXmcdText(const QString &Text) {
  QString s = Text;
  s.replace(QLatin1String("\\n"), QLatin1String("\n"));
  s.replace(QLatin1String("\\t"), QLatin1String("\t"));
  s.replace(QLatin1String("\\\\"), QLatin1String("/"));
  return s;
}

QString EncodeXmcdText(const QString &Text) {
  QString s = Text;
  s.replace(QLatin1String("\n"), QLatin1String("\\n"));
  s.replace(QLatin1String("\t"), QLatin1String("\\t"));
  s.replace(QLatin1String("/"), QLatin1String("\\\\"));
  return s;
}

// The value of the first line named Name (the text before "="), compared
// without case; nullopt when no line has that name.
static std::optional<QString> KeywordValue(const QStringList &Lines, const QString &Name) {
  for (const QString &line : Lines) {
    const int equals = line.indexOf('=');
    if (equals >= 0 && line.left(equals).compare(Name, Qt::CaseInsensitive) == 0) return line.mid(equals + 1);
  }
  return std::nullopt;
}

namespace {
// A disc holds at most 99 tracks: TTITLE0 to TTITLE98.
constexpr int MaxDiscTracks = 99;

// The number a keyword ends with, written as this program writes it (decimal,
// no leading zero); -1 when Digits is not such a number or names no track.
int TrackNumber(QStringView Digits) {
  if (Digits.isEmpty() || Digits.size() > 2 || (Digits.size() > 1 && Digits[0] == u'0')) return -1;
  int n = 0;
  for (const QChar c : Digits) {
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + (c.unicode() - u'0');
  }
  return n < MaxDiscTracks ? n : -1;
}

// The keyword lines of an entry, read in one pass: the first value of each
// disc keyword and track title, and the joined EXTT texts per track. Every
// line is looked at once, whatever the size of the entry.
struct TXmcdKeywords {
  std::optional<QString> DiscGenre, DiscYear, DiscTitle;
  std::array<std::optional<QString>, MaxDiscTracks> TrackTitles;
  std::array<QString, MaxDiscTracks> ExtendedTrackData;

  explicit TXmcdKeywords(const QStringList &Lines) {
    for (const QString &line : Lines) {
      TakeKeyword(line);
      TakeExtendedTrackData(line);
    }
  }

 private:
  // The first line named Name (the text before "="), compared without case.
  void TakeKeyword(const QString &Line) {
    const int equals = Line.indexOf('=');
    if (equals < 0) return;
    const QStringView name = QStringView(Line).left(equals);
    std::optional<QString> *slot = nullptr;
    if (name.compare(u"DGENRE", Qt::CaseInsensitive) == 0) slot = &DiscGenre;
    else if (name.compare(u"DYEAR", Qt::CaseInsensitive) == 0) slot = &DiscYear;
    else if (name.compare(u"DTITLE", Qt::CaseInsensitive) == 0) slot = &DiscTitle;
    else if (name.size() > 6 && name.left(6).compare(u"TTITLE", Qt::CaseInsensitive) == 0) {
      const int track = TrackNumber(name.mid(6));
      if (track >= 0) slot = &TrackTitles[size_t(track)];
    }
    if (slot && !*slot) *slot = Line.mid(equals + 1);
  }

  // Every "EXTTn=" anywhere in a line adds the rest of the line to track n;
  // a line counts once per track, at its first "EXTTn=".
  void TakeExtendedTrackData(const QString &Line) {
    std::array<bool, MaxDiscTracks> taken{};
    for (int at = Line.indexOf(QLatin1String("EXTT")); at >= 0; at = Line.indexOf(QLatin1String("EXTT"), at + 4)) {
      int end = at + 4;
      while (end < Line.size() && Line[end].isDigit() && Line[end].unicode() < 0x80) ++end;
      if (end >= Line.size() || Line[end] != u'=') continue;
      const int track = TrackNumber(QStringView(Line).mid(at + 4, end - at - 4));
      if (track < 0 || taken[size_t(track)]) continue;
      taken[size_t(track)] = true;
      ExtendedTrackData[size_t(track)] += Line.mid(end + 1);
    }
  }
};
}  // namespace

void ParseXmcdEntry(TCDDBEntry &Entry, const QStringList &Lines, const QString &DiscId) {
  const TXmcdKeywords keywords(Lines);
  Entry.EntryLines = Lines;
  Entry.Category = Lines.isEmpty() ? QString() : GetWordFromEntryLine(Lines[0], 1, false);
  Entry.Revision = GetXmcdCommentValue(QStringLiteral("# Revision: "), Lines, true);
  Entry.SubmittedVia = GetXmcdCommentValue(QStringLiteral("# Submitted via: "), Lines, true);
  Entry.DiscID = DiscId;
  Entry.DiscGenre = keywords.DiscGenre.value_or(QString());
  Entry.DiscYear = keywords.DiscYear.value_or(QString());
  const QString title = keywords.DiscTitle.value_or(QString());
  const int slash = title.indexOf('/');
  if (slash < 0) {
    Entry.DiscTitle = Entry.DiscArtist = title;
  } else {
    Entry.DiscArtist = title.left(slash).trimmed();
    Entry.DiscTitle = title.mid(slash + 1).trimmed();
  }
  // Titles run to the first missing keyword: an untitled track in the middle
  // of a disc keeps the ones after it.
  Entry.TrackTitles.clear();
  for (int i = 0; i < MaxDiscTracks && keywords.TrackTitles[size_t(i)]; ++i)
    Entry.TrackTitles << *keywords.TrackTitles[size_t(i)];
  Entry.ExtendedDiscData = GetXmcdCommentValue(QStringLiteral("EXTD="), Lines, false);
  Entry.ExtendedTrackData.clear();
  for (int i = 0; i < Entry.TrackTitles.size(); ++i) Entry.ExtendedTrackData << keywords.ExtendedTrackData[size_t(i)];
}

// The track count of a query string (word 1); nullopt when not a number.
static std::optional<int> QueryTrackCount(const QString &QueryString) {
  bool ok = false;
  const int n = GetWordFromEntryLine(QueryString, 1, false).toInt(&ok);
  if (!ok || n < 0) return std::nullopt;
  return n;
}

bool SetEntryToUnknown(TCDDBEntry &Entry) {
  const std::optional<int> n = QueryTrackCount(Entry.QueryString);
  if (!n) return false;
  Entry.DiscTitle = QStringLiteral("Unknown Title");
  Entry.DiscArtist = QStringLiteral("Unknown Artist");
  Entry.TrackTitles.clear();
  Entry.ExtendedTrackData.clear();
  for (int i = 1; i <= *n; ++i) {
    Entry.TrackTitles << QStringLiteral("Track %1").arg(i);
    Entry.ExtendedTrackData << QString();
  }
  return true;
}

std::optional<QStringList> BuildXmcdLines(TCDDBEntry &Entry, const QString &ClientName,
                                          const QString &ClientVersion) {
  const std::optional<int> count = QueryTrackCount(Entry.QueryString);
  if (!count || Entry.TrackTitles.size() < *count || Entry.ExtendedTrackData.size() < *count) return std::nullopt;
  const int n = *count;
  bool numeric = false;
  const int revision = Entry.Revision.trimmed().toInt(&numeric);
  Entry.Revision = numeric ? QString::number(revision + 1) : QStringLiteral("0");
  Entry.SubmittedVia = ClientName + ' ' + ClientVersion;
  const QString &q = Entry.QueryString;
  QStringList lines{"# xmcd", "#", "# Track frame offsets:"};
  for (int i = 0; i < n; ++i) lines << "# " + GetWordFromEntryLine(q, i + 2, false).trimmed();
  lines << "#" << "# Disc length: " + GetWordFromEntryLine(q, n + 2, true).trimmed() + " seconds" << "#";
  lines << "# Revision: " + Entry.Revision.trimmed() << "# Submitted via: " + Entry.SubmittedVia.trimmed() << "#";
  lines << "DISCID=" + GetWordFromEntryLine(q, 0, false).trimmed();
  lines << "DTITLE=" + Entry.DiscArtist.trimmed() + " / " + Entry.DiscTitle.trimmed();
  lines << "DYEAR=" + Entry.DiscYear.trimmed() << "DGENRE=" + Entry.DiscGenre.trimmed() << QString();
  for (int i = 0; i < n; ++i) lines << QStringLiteral("TTITLE%1=").arg(i) + Entry.TrackTitles[i].trimmed();
  lines << EncodeXmcdText("EXTD=" + Entry.ExtendedDiscData.trimmed());
  for (int i = 0; i < n; ++i)
    lines << EncodeXmcdText(QStringLiteral("EXTT%1=").arg(i) + Entry.ExtendedTrackData[i].trimmed());
  lines << "PLAYORDER=" << QString();
  return lines;
}

// The lines of a text file (line feeds, with or without a carriage return);
// nullopt when it can't be read.
static std::optional<QStringList> ReadLines(const QString &FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Files of older versions and other programs may be 8-bit.
  QString text = DecodeFileText(file.readAll());
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QStringList lines = text.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// A disc id names a file: eight hexadecimal digits, nothing else.
static bool IsDiscId(const QString &DiscId) {
  static const QRegularExpression id(QStringLiteral("^[0-9A-Fa-f]{8}$"));
  return id.match(DiscId).hasMatch();
}

// The stored file of a disc: the first category folder holding a file of
// that name (letter case aside); empty when none does.
static QString FindStoredFile(const QString &Root, const QString &DiscId, QString &Category) {
  for (const QString &category : FreedbCategories()) {
    const QDir folder(Root + '/' + category);
    for (const QString &file : folder.entryList(QDir::Files)) {
      if (file.compare(DiscId, Qt::CaseInsensitive) == 0) {
        Category = category;
        return folder.filePath(file);
      }
    }
  }
  return {};
}

bool TLocalCDDB::FindEntryInLocalCDDB(const QString &DiscId, QString &Category) const {
  return !FindStoredFile(LocalCDDBPath, DiscId, Category).isEmpty();
}

bool TLocalCDDB::LoadCDEntryFromLocalDatabase(TCDDBEntry &Entry, bool ResetFirst) {
  CDArtworkFolder = LocalCDArtWorkPath;
  if (ResetFirst) SetEntryToUnknown(Entry);
  QString category;
  const QString file = Entry.DiscID.isEmpty() ? QString() : FindStoredFile(LocalCDDBPath, Entry.DiscID, category);
  if (file.isEmpty()) return false;
  const std::optional<QStringList> lines = ReadLines(file);
  if (!lines) return false;
  ParseXmcdEntry(Entry, *lines, Entry.DiscID);
  Entry.Category = category;
  if (OnReceiveData) OnReceiveData(lines->join('\n'));
  return true;
}

bool TLocalCDDB::SaveCDEntryToLocalDatabase(const TCDDBEntry &Entry) const {
  // Both become path parts: nothing from a server answer may lead elsewhere.
  if (!IsFreedbCategory(Entry.Category) || !IsDiscId(Entry.DiscID) || Entry.EntryLines.size() < 2) return false;
  const QString folder = LocalCDDBPath + '/' + Entry.Category;
  if (!QDir().mkpath(folder)) return false;
  QSaveFile file(folder + '/' + Entry.DiscID);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray text;
  for (int i = 1; i < Entry.EntryLines.size() - 1; ++i) text += Entry.EntryLines[i].toUtf8() + '\n';
  if (file.write(text) != text.size()) return false;
  return file.commit();
}

QString TLocalCDDB::GetCDDBQueryStringFromFile(const QString &FileName) {
  const std::optional<QStringList> read = ReadLines(FileName);
  if (!read) return {};
  const QStringList &lines = *read;
  if (lines.size() < 3 || !lines[0].contains(QLatin1String("XMCD"), Qt::CaseInsensitive) ||
      !lines[2].contains(QLatin1String("Track frame offsets:"), Qt::CaseInsensitive))
    return {};
  QStringList offsets;
  int i = 3;
  for (; i < lines.size(); ++i) {
    const QString offset = lines[i].mid(lines[i].indexOf('#') + 1).trimmed();
    if (offset.isEmpty()) break;
    offsets << offset;
  }
  QString length;
  if (i + 1 < lines.size()) {
    length = lines[i + 1].mid(lines[i + 1].indexOf(':') + 1);
    length.remove(QLatin1String("seconds"));
    length = length.trimmed();
  }
  const QString id = KeywordValue(lines, QStringLiteral("DISCID")).value_or(QString()).trimmed();
  QStringList parts{id, QString::number(offsets.size())};
  parts += offsets;
  parts << length;
  return parts.join(' ');
}

bool TLocalCDDB::LoadCDEntryFromCategory(TCDDBEntry &Entry, const QString &Category) {
  CDArtworkFolder = LocalCDArtWorkPath;
  // Both become path parts; a name with a delimiter would lead elsewhere.
  if (!IsFreedbCategory(Category) || Entry.DiscID.isEmpty() || Entry.DiscID.contains('/')) return false;
  const std::optional<QStringList> lines = ReadLines(LocalCDDBPath + '/' + Category + '/' + Entry.DiscID);
  if (!lines) return false;
  ParseXmcdEntry(Entry, *lines, Entry.DiscID);
  Entry.Category = Category;
  if (OnReceiveData) OnReceiveData(lines->join('\n'));
  return true;
}
