// xmcd entries (TCDDBEntry) as the local CD database keeps them: any stored
// file loads; the entry written for a well-formed query string is stored,
// gives that query string back, and parses to the same titles, year and
// genre (values trimmed, as written).
#include "FuzzSupport.h"
#include "cd/CDDBEntry.h"

#include <QDir>

namespace {
const QString DiscId = QStringLiteral("7a0b9c0a");

QString WellFormedQuery(int tracks) {
  QStringList words{DiscId, QString::number(tracks)};
  for (int i = 0; i < tracks; ++i) words << QString::number(150 + 1000 * i);
  words << QString::number(60 + 13 * tracks);
  return words.join(QLatin1Char(' '));
}
}  // namespace

QList<QByteArray> FuzzSeeds() {
  return {QByteArray("# xmcd\n#\n# Track frame offsets:\n# 150\n# 21052\n#\n# Disc length: 645 seconds\n#\n"
                     "# Revision: 3\n# Submitted via: someone 1.0\n#\nDISCID=7a0b9c0a\n"
                     "DTITLE=Various / Best Of\nDYEAR=1999\nDGENRE=Folk\nTTITLE0=One\nTTITLE1=Two / Three\n"
                     "EXTD=Notes\\nmore\nEXTT0=\nEXTT1=a\\\\b\nPLAYORDER=\n"),
          QByteArray("# xmcd\r\nDTITLE=Live\r\nTTITLE0=A\r\nTTITLE2=C\r\ndtitle=second\r\nEXTD=x\r\nEXTD=y\r\n")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  QDir(FuzzScratchFolder()).removeRecursively();
  QDir().mkpath(FuzzScratchFolder() + QStringLiteral("/cddb/rock"));
  FuzzWriteScratchFile(QStringLiteral("cddb/rock/") + DiscId,
                       QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
  TLocalCDDB database;
  database.LocalCDDBPath = FuzzScratchFolder() + QStringLiteral("/cddb");
  TCDDBEntry entry;
  entry.DiscID = DiscId;
  FUZZ_CHECK(database.LoadCDEntryFromLocalDatabase(entry, false));
  FUZZ_CHECK(entry.Category == QLatin1String("rock"));
  FUZZ_CHECK(entry.ExtendedTrackData.size() == entry.TrackTitles.size());
  TLocalCDDB::GetCDDBQueryStringFromFile(database.LocalCDDBPath + QStringLiteral("/rock/") + DiscId);

  // Written for a well-formed query string and stored beside it.
  entry.QueryString = WellFormedQuery(int(entry.TrackTitles.size()));
  const std::optional<QStringList> lines = BuildXmcdLines(entry, QStringLiteral("Velmora"), QStringLiteral("5.0"));
  FUZZ_CHECK(lines.has_value());
  TCDDBEntry written = entry;
  written.Category = QStringLiteral("jazz");
  written.EntryLines = QStringList{QStringLiteral("200 jazz ") + DiscId} + *lines + QStringList{QStringLiteral(".")};
  FUZZ_CHECK(database.SaveCDEntryToLocalDatabase(written));
  const QString stored = database.LocalCDDBPath + QStringLiteral("/jazz/") + DiscId;
  FUZZ_CHECK(TLocalCDDB::GetCDDBQueryStringFromFile(stored) == entry.QueryString);

  // "rock" comes first in the category order, so the copy is read from "jazz"
  // only once the fuzzed file is gone.
  QFile::remove(database.LocalCDDBPath + QStringLiteral("/rock/") + DiscId);
  TCDDBEntry again;
  again.DiscID = DiscId;
  FUZZ_CHECK(database.LoadCDEntryFromLocalDatabase(again, false));
  FUZZ_CHECK(again.Category == QLatin1String("jazz"));
  FUZZ_CHECK(again.TrackTitles.size() == entry.TrackTitles.size());
  for (qsizetype i = 0; i < entry.TrackTitles.size(); ++i)
    FUZZ_CHECK(again.TrackTitles[i] == entry.TrackTitles[i].trimmed());
  FUZZ_CHECK(again.DiscYear == entry.DiscYear.trimmed() && again.DiscGenre == entry.DiscGenre.trimmed());
  // The first "/" splits artist from title, so an artist holding one cannot
  // come back as it was.
  if (!entry.DiscArtist.contains(QLatin1Char('/')))
    FUZZ_CHECK(again.DiscArtist == entry.DiscArtist.trimmed() && again.DiscTitle == entry.DiscTitle.trimmed());
  return 0;
}
