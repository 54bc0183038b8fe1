/*
 * Finds and installs album artwork pictures. ShowArtworkImage passes the lookup to
 * LoadArtworkPicture and hands the caller only the finished image. InstallAlbumArtwork checks the
 * picture type, then builds the destination from the album's artwork base name and the pictures
 * already stored with the same extension. It asks before replacing one, copies through
 * CopyPicture, and after a successful copy removes the other case spellings of that picture. The
 * returned TArtworkInstall tells the caller the outcome and the destination.
 */
#include "library/AlbumArtwork.h"

#include "core/CommonRoutines.h"
#include "core/UserPrompts.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

const char *const ArtworkOpenDialogFilter =
    "All supported image files (*.jpg;*.png;*.bmp)|*.jpg;*.JPG;*.png;*.PNG;*.bmp;*.BMP|"
    "Joint Photographic Experts Group Image (*.jpg)|*.jpg;*.JPG|"
    "Portable Network Graphics Image (*.png)|*.png;*.PNG|Bitmap Files (*.bmp)|*.bmp;*.BMP";

bool ShowArtworkImage(const QString &ReferencePath, const QString &Artist, const QString &Album,
                      QImage &Picture, const QString &FallbackPicture) {
  // Picture is cleared before the load and is given only the finished result, whatever
  // LoadArtworkPicture returns.
  Picture = QImage();
  QImage Loaded;
  const bool Found = LoadArtworkPicture(ReferencePath, Artist, Album, Loaded, FallbackPicture);
  Picture = Loaded;
  return Found;
}

namespace {

// Whole or not at all: a failed copy leaves an older picture as it was.
bool CopyPicture(const QString &Source, const QString &Destination, bool KeepTime) {
  QFile In(Source);
  if (!In.open(QIODevice::ReadOnly)) return false;
  const QByteArray Bytes = In.readAll();
  if (In.error() != QFileDevice::NoError) return false;
  // QSaveFile writes to a temporary file and replaces Destination only on commit, and
  // cancelWriting throws that temporary away, so every failure path leaves the existing file
  // untouched.
  QSaveFile Out(Destination);
  if (!Out.open(QIODevice::WriteOnly) || Out.write(Bytes) != Bytes.size()) {
    Out.cancelWriting();
    return false;
  }
  if (!Out.commit()) return false;
  // Failing to set the time does not fail the copy: the picture is already committed by then.
  if (KeepTime) {
    QFile Copied(Destination);
    if (Copied.open(QIODevice::ReadWrite))
      Copied.setFileTime(QFileInfo(Source).lastModified(), QFileDevice::FileModificationTime);
  }
  return true;
}

}  // namespace

TArtworkInstall InstallAlbumArtwork(const QString &ReferencePath, const QString &Artist,
                                    const QString &Album, const QString &Source) {
  TArtworkInstall Install;
  if (Source.isEmpty()) return Install;
  if (!IsArtworkFile(Source)) {
    ShowMessage(QStringLiteral("Unsupported artwork file type"));
    Install.Result = TArtworkInstallResult::Unsupported;
    return Install;
  }
  const QString Base = StoredPathToLocal(BuildArtworkBaseName(ReferencePath, Artist, Album));
  const QString Extension = ExtractFileExtension(Source);
  // The album's picture of this type, whatever the case of its extension,
  // is the one replaced: an install never leaves "A - B.jpg" beside
  // "A - B.JPG".
  const QStringList Existing = ArtworkFilesWithExtension(Base, Extension);
  // Example: Base "X/A - B", Extension ".JPG", Existing only "X/A - B.jpg". The list lacks "X/A -
  // B.JPG" and is not empty, so the existing "X/A - B.jpg" is overwritten rather than a second
  // spelling created.
  Install.Destination = Existing.contains(Base + Extension) ? Base + Extension
                        : Existing.isEmpty()                ? Base + Extension
                                                            : Existing.first();
  bool Copy = true;
  const bool Exists = !Existing.isEmpty();
  if (Exists)
    Copy = AskYesNo(QStringLiteral("Confirm"), QStringLiteral("Artwork File ") + Install.Destination +
                                                   QStringLiteral(" exists") + QLatin1Char('\r') +
                                                   QStringLiteral("Would you like to replace it?"));
  if (!Copy) {
    Install.Result = TArtworkInstallResult::Declined;
    return Install;
  }
  // Only a brand-new picture keeps Source's modification time; a replaced one gets the time of the
  // copy.
  if (CopyPicture(Source, Install.Destination, !Exists)) {
    Install.Result = TArtworkInstallResult::Installed;
    const QString SourcePath = QFileInfo(Source).absoluteFilePath();
    // The source file is spared, so installing one of the album's own spellings does not delete
    // the file it was just copied from.
    for (const QString &Other : Existing)
      if (Other != Install.Destination && QFileInfo(Other).absoluteFilePath() != SourcePath) QFile::remove(Other);
  } else {
    ShowMessage(QStringLiteral("Installation of Artwork Image:\r") + Source + QLatin1Char('\r') +
                QStringLiteral("Failed"));
    Install.Result = TArtworkInstallResult::Failed;
  }
  return Install;
}
