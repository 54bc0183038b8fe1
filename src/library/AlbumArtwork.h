#pragma once
// Album artwork: an image named "<artist> - <album>" beside the music file
// (for CD tracks in the program's "cdartwork" folder), found and named by the
// shared helpers of CommonRoutines, whose names never leave their folder.
// Installing copies a chosen or dropped picture under that name.
#include <QString>

class QImage;

// The open-dialog filter for choosing an artwork picture.
extern const char *const ArtworkOpenDialogFilter;

// Loads the album's artwork into Picture, or FallbackPicture when there is
// none; true when an artwork file was found. Picture is emptied first.
bool ShowArtworkImage(const QString &ReferencePath, const QString &Artist, const QString &Album,
                      QImage &Picture, const QString &FallbackPicture);

enum class TArtworkInstallResult {
  NoSource,     // nothing was chosen or dropped
  Unsupported,  // "Unsupported artwork file type"
  Installed,    // the picture now lies under the artwork name
  Declined,     // the user kept the existing artwork
  Failed,       // the copy failed; the old artwork stays
};
struct TArtworkInstall {
  TArtworkInstallResult Result = TArtworkInstallResult::NoSource;
  QString Destination;  // set once the destination is known
  // True when the display must be refreshed (every case that reached the
  // destination, the declined and failed ones included).
  bool RefreshDisplay() const {
    return Result == TArtworkInstallResult::Installed || Result == TArtworkInstallResult::Declined ||
           Result == TArtworkInstallResult::Failed;
  }
};
// Installs Source as the album's artwork: artwork name + Source's extension
// as Source spells it, or the album's existing picture of that type whatever
// the case of its extension (replaced, and other spellings of it removed).
// An existing picture is replaced only when the user says so; a new one
// keeps Source's modification time. Messages go through the prompts.
TArtworkInstall InstallAlbumArtwork(const QString &ReferencePath, const QString &Artist,
                                    const QString &Album, const QString &Source);
