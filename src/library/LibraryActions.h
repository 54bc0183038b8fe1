#pragma once
// What the library window's commands do, without the window: the paths a row
// or an album hands to the playlist, a library entry made from a playlist
// entry, the column width settings, and the import of the CD entries kept in
// the local CD database.
#include <QString>
#include <QStringList>
#include <functional>

#include "core/CommonRoutines.h"
#include "library/LibraryTableModel.h"

struct TPlayListBoxItem;

// True for a CD track entry (its file name ends in ".cda", any case).
bool IsLibraryCDTrack(const TLibraryForSongsItem &Item);
bool IsLibraryCDTrack(const TLibraryEntry &Entry);

// "Index Error" and the CD-track message, through the prompts.
void ShowLibraryIndexError();
void ShowLibraryCDTrackMessage();
// Tells that the folder of Path could not be opened (no program on this
// machine opens folders); a long path is cut.
void ShowFolderNotOpenedMessage(const QString &Path);
// "Open Containing Folder" for one entry: Open (the desktop's folder opener)
// with its path, and the message above when that fails. A CD track lies in
// no folder: it says so and opens nothing.
void OpenLibraryEntryFolder(const TLibraryForSongsItem &Item,
                            const std::function<bool(const QString &)> &Open = OpenFolderOfPath);

// The album of entry Index: every entry with its artist and album (ASCII
// case-insensitive), in list order, CD tracks left out. A bad index shows
// "Index Error" and a CD track the CD-track message; both give nothing.
QStringList LibraryAlbumPaths(const TLibraryItems &List, int Index);
// The paths of data rows First..Last in row order; a row naming no entry
// shows "Index Error" and a CD track the CD-track message, and both are skipped.
QStringList LibraryRowsPaths(const TLibraryItems &List, const TLibraryGridRows &Rows, int First, int Last);

// A library entry for a playlist entry: its texts, numbers and file name,
// rating 0 and the given disc id. A CD track becomes "TrackNN.cda" with its
// number from 1, as the import of the local CD database names it.
TLibraryForSongsItem LibraryItemFromPlaylistItem(const TPlayListBoxItem &Item, const QString &CddbId);

// The width setting of a column (enumeration value).
SettingsVariableIntegerRecord &LibraryColumnWidthSetting(int Column);

// Adds one entry per track of every disc stored in Folder (one xmcd file per
// disc, named by its disc id) below the local CD database DatabaseRoot: artist,
// album, genre and year from the disc, the track's title and number, the disc
// id and "TrackNN.cda". A file that holds no valid entry adds nothing. Each
// file is read from its own folder, once: the folder is listed once, and no
// other folder is looked through for it. After every disc Stop (when given)
// is asked and returns true to end the import there. Returns the number of
// entries added.
int ImportLocalCDDBFolder(TLibraryTableModel &Model, const QString &DatabaseRoot, const QString &Folder,
                          const std::function<bool()> &Stop = {});
// Every category folder in its fixed order; after each one Progress(i, text)
// is told "Accessing entry :<i>" and returns true to stop there; Stop as above,
// so a cancel ends the import within the current folder.
int ImportLocalCDDBFiles(TLibraryTableModel &Model, const QString &DatabaseRoot,
                         const std::function<bool(int, const QString &)> &Progress,
                         const std::function<bool()> &Stop = {});
