#pragma once
// The part of the tag dialog that works without its window: refreshing a
// playlist entry from its file (tags, playback length, size and date). The
// playlist editor calls it when a line is first drawn, and the tag dialog
// after "Update Playlist".
//
// The caller stores the refreshed record back with SetPlaylistEntry, which
// replaces the entry's old length in the playlist's total: a record refreshed
// twice is counted once.
#include "engine/EngineApi.h"
#include "plugins/PlaylistEntry.h"

#include <QString>

#include <optional>

// The fields the callers of the tag dialog set before use.
struct TTAGDialogFields {
  QString DisplayFileName;                  // the name shown (the playlist's name of an archive member)
  QString SourceFileName;                   // the file actually read
  TPlayListBoxItem *PlaylistItem = nullptr;  // the entry to refresh, or none
};

// True for the tracker-module extensions (".XM", ".MOD", ...), any case.
bool IsModuleFileName(const QString &FileName);

// Title, artist and album from the tags, genre, year and track number into
// the entry. An empty title or artist tag keeps the entry's own text (from a
// playlist file); only where the entry has none either does the file name
// stand in. A missing file changes only an empty artist or title (from the
// file name).
void ReadTagsIntoPlaylistItem(TTAGDialogFields &Fields);
// Tags into Item as above: an empty title or artist tag keeps Item's text,
// and where that is empty too the name part stands in.
void PutTagsIntoPlaylistItem(const TVELMAP_AUDIOVIDEO_API_AudioFileTags &Tags, const QString &NameArtist,
                             const QString &NameTitle, TPlayListBoxItem &Item);
// An empty (or blank) artist or title of Item becomes that part of FileName
// (SplitArtistAndTitleFromFileName); texts it has stay.
void FillEmptyArtistAndTitleFromFileName(TPlayListBoxItem &Item, const QString &FileName);
// Tags (not for addresses and modules), length, size and date.
void UpdatePlaylistItemFromFile(TTAGDialogFields &Fields);
// The same for a copy of Item, on the reader thread (core/ReaderThread) while
// the main thread waits in its event loop: nothing when the wait was ended.
std::optional<TPlayListBoxItem> ItemRefreshedFromFile(const QString &DisplayFileName, const QString &SourceFileName,
                                                      const TPlayListBoxItem &Item);
