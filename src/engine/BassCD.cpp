/*
 * Maps the sound library's CD drives and added CUE images to track file names and back, and builds
 * drive reports and disc IDs. CDTrackNames builds names under a drive's folder, and
 * ParseCDTrackFileName finds the drive again by comparing the name's folder with each drive's
 * CDDriveFolder, so both sides must strip slashes the same way. The BASSAPI operations read their
 * input from the engine's shared variables and write their results there.
 */
#include "engine/BassCD.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "core/UserPrompts.h"
#include "engine/EngineApi.h"

// Drops every trailing '/' but keeps a lone root: "/dev/sr0//" gives "/dev/sr0", and "/" stays
// "/".
static QString WithoutTrailingSlash(QString path) {
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path;
}

// A negative drive, or one the library has no source for, gives an empty folder, which no parsed
// name's folder can equal.
QString CDDriveFolder(int Drive) {
  if (Drive < 0) return {};
  const char *source = BASS_CD_GetDriveSource(DWORD(Drive));
  if (!source) return {};
  const QString path = QString::fromUtf8(source);
  // An image's tracks sit beside its CUE sheet; a drive's below its node.
  if (path.endsWith(QLatin1String(".cue"), Qt::CaseInsensitive)) return QFileInfo(path).absolutePath();
  return WithoutTrailingSlash(path);
}

bool ParseCDTrackFileName(const QString &FileName, int &Drive, int &Track) {
  Drive = -1;
  Track = -1;
  const int slash = FileName.lastIndexOf('/');
  // "Track" counts in the file's own name only, never in a folder's.
  const QString name = FileName.mid(slash + 1);
  if (!name.startsWith(QLatin1String("Track"), Qt::CaseInsensitive) ||
      !name.endsWith(QLatin1String(".CDA"), Qt::CaseInsensitive))
    return false;
  // The characters between the five letters of "Track" and the four of ".CDA": "Track07.CDA" gives
  // "07" and so Track 6, while "Track7.CDA" and "Track1234.CDA" are refused.
  const QString digits = name.mid(5, name.size() - 5 - 4);
  if (digits.size() < 2 || digits.size() > 3) return false;
  for (const QChar c : digits)
    if (c < '0' || c > '9') return false;
  Track = digits.toInt() - 1;
  // A name with no folder, or one directly under the root, takes "/" as its folder.
  const QString folder = slash > 0 ? WithoutTrailingSlash(FileName.left(slash)) : QStringLiteral("/");
  BASS_CD_INFO info;
  // Drives are tried from 0 until the library reports no more. The name still counts as a track
  // name when no drive matches, with Drive left at -1.
  for (int i = 0; BASS_CD_GetInfo(DWORD(i), &info); ++i) {
    if (CDDriveFolder(i) == folder) {
      Drive = i;
      break;
    }
  }
  return true;
}

QStringList CDTrackNames(int Drive, const QString &Folder, bool *DataTrack) {
  QStringList names;
  *DataTrack = false;
  if (Drive < 0) return names;
  const DWORD count = BASS_CD_GetTracks(DWORD(Drive));
  if (count == DWORD(-1)) return names;
  const QString folder = Folder.endsWith('/') ? Folder : Folder + '/';
  // Numbering follows the disc's track positions, so a skipped data track leaves a gap: a data
  // track first and then two audio tracks give Track02.CDA and Track03.CDA. The two-digit padding
  // matches the 2 or 3 digits the parser accepts.
  for (DWORD i = 0; i < count; ++i) {
    if (BASS_CD_GetTrackLength(DWORD(Drive), i) == DWORD(-1)) {
      *DataTrack = true;
      continue;
    }
    names << folder + QStringLiteral("Track%1.CDA").arg(i + 1, 2, 10, QLatin1Char('0'));
  }
  return names;
}

QStringList CueImageTrackNames(const QString &CueSheet, QString &Why) {
  Why.clear();
  // The absolute path lets CDDriveFolder, which takes the folder of a .cue source, place the
  // image's tracks beside the sheet.
  const QByteArray sheet = QFile::encodeName(QFileInfo(CueSheet).absoluteFilePath());
  const DWORD drive = BASS_CD_AddImage(sheet.constData());
  if (drive == DWORD(-1)) {
    Why = QStringLiteral("CD images cannot be read here (the CD library, libcdio, is missing)");
    return {};
  }
  if (BASS_CD_GetTracks(drive) == DWORD(-1)) {
    Why = BASS_ErrorGetCode() == BASS_ERROR_FILEOPEN
              ? QStringLiteral("the sheet or its data file is not a regular file")
              : QStringLiteral("it could not be read as a CD image, or the data file it names (its BIN file) is "
                               "missing");
    return {};
  }
  bool dataTrack = false;
  const QStringList names = CDTrackNames(int(drive), CDDriveFolder(int(drive)), &dataTrack);
  if (names.isEmpty()) Why = QStringLiteral("its image holds no audio track");
  return names;
}

QString CDDriveReportText(int Drive, const BASS_CD_INFO &Info) {
  struct Capability {
    int bit;
    const char *set;
    const char *notSet;
  };
  static const Capability capabilities[] = {
      {0, "The drive can read CD-R media.", "The drive CANNOT read CD-R media."},
      {1, "The drive can read CD-RW media.", "The drive CANNOT read CD-RW media."},
      {2, "The drive can read CD-R/RW media where the addressing type is \"method 2\".",
       "The drive CANNOT read CD-R/RW media where the addressing type is \"method 2\"."},
      {3, "The drive can read DVD-ROM media.", "The drive CANNOT read DVD-ROM media."},
      {4, "The drive can read DVD-R media.", "The drive CANNOT read DVD-R media."},
      {5, "The drive can read DVD-RAM media.", "The drive CANNOT read DVD-RAM media."},
      {20, "The drive can read in \"mode 2 form 1\" format.", "The drive CANNOT read in \"mode 2 form 1\" format."},
      {21, "The drive can read in \"mode 2 form 2\" format.", "The drive CANNOT read in \"mode 2 form 2\" format."},
      {22, "The drive can read multi-session discs.", "The drive CANNOT read multi-session discs."},
      {24, "The drive can read CD audio.", "The drive CANNOT read CD audio."},
      {25, "The drive supports \"stream is accurate\".", "The drive doesn't support \"stream is accurate\"."},
      {26, "The drive can read sub-channel data.", "The drive CANNOT read sub-channel data."},
      {27, "The drive can read sub-channel data, and de-interleave it.",
       "The drive CANNOT read sub-channel data, and de-interleave it."},
      {30, "The drive can read UPC numbers.", "The drive CANNOT read UPC numbers."},
      {16, "The drive is capable of analog playback.", "The drive is NOT capable of analog playback."},
  };
  QString r;
  r += QStringLiteral("CD/DVD Drive %1\r").arg(Drive + 1);
  r += QStringLiteral("Vendor: ") + QString::fromUtf8(Info.vendor ? Info.vendor : "") + '\r';
  r += QStringLiteral("Product: ") + QString::fromUtf8(Info.product ? Info.product : "") + '\r';
  r += QStringLiteral("Revision: ") + QString::fromUtf8(Info.rev ? Info.rev : "") + '\r';
  for (const Capability &c : capabilities)
    r += QString::fromLatin1((Info.rwflags >> c.bit) & 1 ? c.set : c.notSet) + '\r';
  // 176.4 KB/s counts as 1x, the rate of CD audio (176400 bytes a second). A maxspeed of 7056
  // therefore shows as 40x.
  r += QStringLiteral("Maximum Read Speed: %1 (KB/s), (%2x speed)\r")
           .arg(Info.maxspeed)
           .arg(std::nearbyint(Info.maxspeed / 176.4));
  r += QStringLiteral("CD Drive Cache Size: %1 KB\r").arg(Info.cache);
  r += QStringLiteral("Can the CD Drive read CD-TEXT: ") + (Info.cdtext ? "True" : "False") + '\r';
  return r;
}

void BASSAPI_GetCDDriveReport() {
  BASS_CD_INFO info;
  for (int i = 0; BASS_CD_GetInfo(DWORD(i), &info); ++i) {
    // Each drive gets its own message, so after the loop CDDriveReport holds only the last drive's
    // text.
    CDDriveReport = CDDriveReportText(i, info);
    Prompts().message(PromptKind::Information, QStringLiteral("BASS CD Drives INFO"), CDDriveReport);
  }
}

void BASSAPI_GetCDDiscID() {
  CDDBQueryString.clear();
  CDDBDiscID.clear();
  int drive = -1, track = -1;
  // A name whose folder matches no drive leaves both results empty, and so does a failed ID read.
  if (!ParseCDTrackFileName(CDDiscIDFileName, drive, track) || drive < 0) return;
  const char *id = BASS_CD_GetID(DWORD(drive), BASS_CDID_CDDB);
  if (!id) return;
  CDDBQueryString = QString::fromLatin1(id);
  const int blank = CDDBQueryString.indexOf(' ');
  // The disc ID is the query string's first word. left(blank + 1) keeps the blank, which trimmed()
  // then removes; without a blank the ID stays empty.
  if (blank >= 0) CDDBDiscID = CDDBQueryString.left(blank + 1).trimmed();
}

bool BASSAPI_GetCDTrackList() {
  CDTrackList.clear();
  int drive = -1, track = -1;
  if (!ParseCDTrackFileName(CDTrackListDrive, drive, track)) return false;
  const int slash = CDTrackListDrive.lastIndexOf('/');
  bool dataTrack = false;
  // The folder part of the track name, with its trailing '/', becomes the folder of every listed
  // name. An unmatched drive (-1) gives an empty list.
  CDTrackList = CDTrackNames(drive, CDTrackListDrive.left(slash + 1), &dataTrack);
  // True only when the disc holds a data track. A name that is not a track name gives false and an
  // empty list.
  return dataTrack;
}
