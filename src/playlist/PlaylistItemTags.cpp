/*
 * Fills a playlist entry's tags, playback length, file size and date from its file.
 * UpdatePlaylistItemFromFile is the common path: it reads tags except for URLs and module files,
 * then always asks the engine for the length and reads the size and date. ItemRefreshedFromFile
 * runs the same path on a copy of the entry through ReadAndWait and returns that copy. Each step
 * writes only through Fields.PlaylistItem and leaves the entry alone when that pointer is null. A
 * missing title or artist falls back first to the entry's own text, then to the parts split from
 * the file name.
 */
#include "playlist/PlaylistItemTags.h"

#include "core/CommonRoutines.h"
#include "core/ReaderThread.h"
#include "engine/EngineApi.h"

#include <QFileInfo>

namespace {

// IsModuleFileName upper-cases the extension before comparing, so the case of the file name does
// not matter.
const char *const ModuleExtensions[] = {".XM", ".MOD", ".S3M", ".IT", ".MO3", ".MTM", ".UMX"};

void ReadPlaybackLengthIntoItem(TTAGDialogFields &Fields) {
  // Without the engine's length function, the entry keeps its old length; the returned seconds are
  // narrowed to 32 bits.
  if (!Fields.PlaylistItem || !VELMAP_AUDIOVIDEO_API_GetFileLength) return;
  const int64_t seconds = VELMAP_AUDIOVIDEO_API_GetFileLength(Fields.SourceFileName);
  Fields.PlaylistItem->PlaylistItemPlaybackLength = int32_t(seconds);
}

void ReadFileSizeAndDateIntoItem(TTAGDialogFields &Fields) {
  if (!Fields.PlaylistItem) return;
  const QFileInfo info(Fields.SourceFileName);
  // A size of -1 marks a path that is not a regular file, for example a missing file, a folder or
  // a URL.
  Fields.PlaylistItem->PlaylistItemFileSize = info.isFile() ? info.size() : -1;
  Fields.PlaylistItem->PlaylistItemFileDate = GetFileDateByName(Fields.SourceFileName);
}

}  // namespace

bool IsModuleFileName(const QString &FileName) {
  const QString extension = ExtractFileExtension(FileName).toUpper();
  for (const char *module : ModuleExtensions)
    if (extension == QLatin1String(module)) return true;
  return false;
}

void FillEmptyArtistAndTitleFromFileName(TPlayListBoxItem &Item, const QString &FileName) {
  // Only blank parts are replaced: artist "X" with a blank title keeps "X" and takes just the
  // title from the name.
  if (!Item.PlaylistItemArtist.trimmed().isEmpty() && !Item.PlaylistItemTitle.trimmed().isEmpty()) return;
  QString nameArtist, nameTitle;
  SplitArtistAndTitleFromFileName(FileName, nameArtist, nameTitle);
  if (Item.PlaylistItemArtist.trimmed().isEmpty()) Item.PlaylistItemArtist = nameArtist;
  if (Item.PlaylistItemTitle.trimmed().isEmpty()) Item.PlaylistItemTitle = nameTitle;
}

void ReadTagsIntoPlaylistItem(TTAGDialogFields &Fields) {
  // A file that cannot be read keeps what its entry says; an entry that says
  // nothing (a bare line of a playlist file) shows the parts of its name
  // rather than a lone " - ".
  if (Fields.SourceFileName.isEmpty() || !QFileInfo::exists(Fields.SourceFileName) ||
      !VELMAP_AUDIOVIDEO_API_GetFileTags) {
    if (Fields.PlaylistItem)
      FillEmptyArtistAndTitleFromFileName(*Fields.PlaylistItem, Fields.DisplayFileName.isEmpty()
                                                                    ? Fields.SourceFileName
                                                                    : Fields.DisplayFileName);
    return;
  }
  // The tags are read even with no entry to write to, and are then dropped.
  const TVELMAP_AUDIOVIDEO_API_AudioFileTags tags = VELMAP_AUDIOVIDEO_API_GetFileTags(Fields.SourceFileName);
  if (!Fields.PlaylistItem) return;
  // A file without a title or artist tag keeps the text the entry already
  // has (a playlist file's #EXTINF or TitleN line); only an entry without one
  // takes the parts of its file name.
  QString nameArtist, nameTitle;
  SplitArtistAndTitleFromFileName(Fields.SourceFileName, nameArtist, nameTitle);
  PutTagsIntoPlaylistItem(tags, nameArtist, nameTitle, *Fields.PlaylistItem);
}

void PutTagsIntoPlaylistItem(const TVELMAP_AUDIOVIDEO_API_AudioFileTags &Tags, const QString &NameArtist,
                             const QString &NameTitle, TPlayListBoxItem &Item) {
  // Example: an empty title tag with an entry title of "Live" keeps "Live"; if both are empty, the
  // title taken from the name is used.
  QString title = Tags.Title.trimmed();
  if (title.isEmpty()) title = Item.PlaylistItemTitle.trimmed();
  if (title.isEmpty()) title = NameTitle;
  QString artist = Tags.Artist.trimmed();
  if (artist.isEmpty()) artist = Item.PlaylistItemArtist.trimmed();
  if (artist.isEmpty()) artist = NameArtist;
  Item.PlaylistItemTitle = title;
  Item.PlaylistItemArtist = artist;
  // Unlike title and artist, album, genre and year take the tag value even when it is empty.
  Item.PlaylistItemAlbum = Tags.Album.trimmed();
  Item.PlaylistItemGenre = Tags.Genre.trimmed();
  Item.PlaylistItemYear = Tags.Year.trimmed();
  bool isNumber = false;
  // A track that is not a plain number, such as "3/12", fails toInt and is stored as 0.
  const int track = Tags.Track.trimmed().toInt(&isNumber);
  Item.PlaylistItemTrack = isNumber ? track : 0;
}

void UpdatePlaylistItemFromFile(TTAGDialogFields &Fields) {
  // Modules and URLs skip the tag read but still get their length, size and date read.
  if (!IsUrl(Fields.SourceFileName) && !IsModuleFileName(Fields.SourceFileName)) ReadTagsIntoPlaylistItem(Fields);
  ReadPlaybackLengthIntoItem(Fields);
  ReadFileSizeAndDateIntoItem(Fields);
}

std::optional<TPlayListBoxItem> ItemRefreshedFromFile(const QString &DisplayFileName, const QString &SourceFileName,
                                                      const TPlayListBoxItem &Item) {
  // The lambda captures copies of both names and of Item, so the read changes only its own copy;
  // the caller's entry changes only when it assigns the returned value.
  return ReadAndWait<TPlayListBoxItem>([DisplayFileName, SourceFileName, Item]() {
    TPlayListBoxItem read = Item;
    TTAGDialogFields fields;
    fields.DisplayFileName = DisplayFileName;
    fields.SourceFileName = SourceFileName;
    fields.PlaylistItem = &read;
    UpdatePlaylistItemFromFile(fields);
    return read;
  });
}
