#pragma once
// A CD's freedb data (one xmcd entry), its xmcd text as read and as written,
// and the local CD database: one xmcd file per disc, named by the disc id,
// in a folder per freedb category.
//
// Threads. Main thread only.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The freedb categories, in their fixed order (folder names, editor list).
const QStringList &FreedbCategories();
bool IsFreedbCategory(const QString &Category);

class TCDDBEntry {
 public:
  virtual ~TCDDBEntry() = default;
  QString DiscTitle;
  QString DiscArtist;
  QStringList EntryLines;         // the lines the entry was last parsed from
  QStringList TrackTitles;        // track 1 first
  QString ExtendedDiscData;       // EXTD, escapes kept
  QStringList ExtendedTrackData;  // EXTT per track, escapes kept
  QString Revision;
  QString SubmittedVia;
  QString Category;
  QString DiscYear;
  QString DiscGenre;
  QString DiscID;
  QString QueryString;  // disc id, track count, offsets, length in seconds

  virtual QStringList &GetEntryLines() { return EntryLines; }
  virtual QStringList &GetTrackTitles() { return TrackTitles; }
  virtual QStringList &GetExtendedTrackData() { return ExtendedTrackData; }
};

// Word n of a line (words end at a blank); with RestOfLine the whole rest
// from word n on. A last word with no blank after it is empty unless
// RestOfLine.
QString GetWordFromEntryLine(const QString &Line, int N, bool RestOfLine);
// The text after Key to the end of each line holding it, joined; only the
// first such line with FirstOnly.
QString GetXmcdCommentValue(const QString &Key, const QStringList &Lines, bool FirstOnly);
// The extended-data escapes: "\n" line feed, "\t" tab, "\\" a slash.
QString DecodeXmcdText(const QString &Text);
QString EncodeXmcdText(const QString &Text);

// Reads an entry's lines, each once: the first DTITLE, DYEAR, DGENRE and
// TTITLEn values (names without regard to case), titles from TTITLE0 up to
// the first missing one and at most 99 (a disc's most), the EXTTn texts of
// those tracks joined, EXTD joined, revision and submitter.
void ParseXmcdEntry(TCDDBEntry &Entry, const QStringList &Lines, const QString &DiscId);
// The state of a disc freedb does not know: "Unknown Title" by "Unknown
// Artist" and tracks "Track 1"...; false (entry untouched) when the query
// string's track count is not a number.
bool SetEntryToUnknown(TCDDBEntry &Entry);
// The xmcd lines of the entry as sent and stored. Revision goes up by one
// ("0" when it isn't a number) and SubmittedVia becomes the client's name and
// version first. nullopt (entry untouched) when the query string's track count
// is not a number or the entry has fewer titles or extended texts than tracks.
std::optional<QStringList> BuildXmcdLines(TCDDBEntry &Entry, const QString &ClientName,
                                          const QString &ClientVersion);

// The local CD database below a folder.
class TLocalCDDB {
 public:
  QString LocalCDDBPath = QStringLiteral("Undefined");
  QString LocalCDArtWorkPath = QStringLiteral("Undefined");
  std::function<void(const QString &)> OnReceiveData;

  // The category whose folder holds the disc's file, in the fixed order.
  bool FindEntryInLocalCDDB(const QString &DiscId, QString &Category) const;
  bool LoadCDEntryFromLocalDatabase(TCDDBEntry &Entry, bool ResetFirst);
  // Writes EntryLines without their first (status) and last (".") line,
  // whole through a temporary file; the entry's lines stay as they are.
  bool SaveCDEntryToLocalDatabase(const TCDDBEntry &Entry) const;
  static QString GetCDDBQueryStringFromFile(const QString &FileName);
  // Reads the disc's file from one category folder straight, without looking
  // through the others: for a caller that walks the folders itself.
  bool LoadCDEntryFromCategory(TCDDBEntry &Entry, const QString &Category);
};

// The artwork folder of the last local load (the entry editor's).
extern QString CDArtworkFolder;
