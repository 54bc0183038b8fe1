/*
 * Implements the library window's commands apart from the window itself. Path lookups turn rows or
 * an album into file paths for the playlist, leaving out CD tracks (".cda" names) and reporting
 * bad indexes through the prompts. Library entries made from playlist entries and those imported
 * from the local CD database both name a CD track "TrackNN.cda", numbered from 1, together with
 * its disc id, so one disc gets the same entries either way. The import walks each category
 * folder, reads every file as one disc, and polls Stop and Progress so a cancel can end it early.
 */
#include "library/LibraryActions.h"

#include "cd/CDDBEntry.h"
#include "core/CommonRoutines.h"
#include "core/UserPrompts.h"
#include "skin/SkinControlValues.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {
// The extension is upper-cased before comparing, so ".cda", ".Cda" and ".CDA" all count as CD
// tracks.
bool IsCDTrackPath(const QString &Path) { return AsciiUpperCase(ExtractFileExtension(Path)) == QLatin1String(".CDA"); }
}  // namespace

bool IsLibraryCDTrack(const TLibraryForSongsItem &Item) { return IsCDTrackPath(Item.FullPathAndFilename); }
bool IsLibraryCDTrack(const TLibraryEntry &Entry) { return IsCDTrackPath(Entry.FullPathAndFilename()); }

void ShowLibraryIndexError() { ShowMessage(QStringLiteral("Index Error")); }

void ShowLibraryCDTrackMessage() {
  ShowMessage(QStringLiteral("This is a CD track.\rInsert CD and add files with ADD Dir instead"));
}

void ShowFolderNotOpenedMessage(const QString &Path) {
  constexpr int MaxShown = 300;
  // Folder is the path up to and including its last slash or backslash: "/m/a/x.mp3" gives
  // "/m/a/". With neither separator, both searches give -1, so Folder is empty.
  QString Folder = Path.left(std::max(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\'))) + 1);
  // A folder name over 300 characters is cut to its first 300 and followed by "...".
  if (Folder.size() > MaxShown) Folder = Folder.left(MaxShown) + QStringLiteral("...");
  Prompts().message(PromptKind::Warning, QStringLiteral("Open Containing Folder"),
                    QStringLiteral("The folder \"%1\" could not be opened: no program that opens folders "
                                   "(such as xdg-open) was found on this computer.")
                        .arg(Folder));
}

void OpenLibraryEntryFolder(const TLibraryForSongsItem &Item, const std::function<bool(const QString &)> &Open) {
  if (IsLibraryCDTrack(Item)) {
    Prompts().message(PromptKind::Warning, QStringLiteral("Open Containing Folder"),
                      QStringLiteral("This is a CD track: it lies in no folder that could be opened."));
    return;
  }
  // An empty Open function counts as a failure, so the message is still shown.
  if (!Open || !Open(Item.FullPathAndFilename)) ShowFolderNotOpenedMessage(Item.FullPathAndFilename);
}

QStringList LibraryAlbumPaths(const TLibraryItems &List, int Index) {
  if (Index < 0 || Index >= List.Count()) {
    ShowLibraryIndexError();
    return {};
  }
  const TLibraryEntry &Chosen = List.Entry(Index);
  if (IsLibraryCDTrack(Chosen)) {
    ShowLibraryCDTrackMessage();
    return {};
  }
  // The chosen entry matches its own upper-cased artist and album, so it is always among the paths
  // returned.
  const QString Artist = AsciiUpperCase(Chosen.ArtistName());
  const QString Album = AsciiUpperCase(Chosen.AlbumName());
  QStringList Paths;
  for (const TLibraryEntry &Entry : List.Entries())
    if (AsciiUpperCase(Entry.ArtistName()) == Artist && AsciiUpperCase(Entry.AlbumName()) == Album &&
        !IsLibraryCDTrack(Entry))
      Paths << Entry.FullPathAndFilename();
  return Paths;
}

QStringList LibraryRowsPaths(const TLibraryItems &List, const TLibraryGridRows &Rows, int First, int Last) {
  QStringList Paths;
  for (int Row = First; Row <= Last; ++Row) {
    // IndexOfRow turns a grid row into a list index. Each bad row or CD track is reported on its
    // own, so a range with three of them shows three messages.
    const int Index = Rows.IndexOfRow(Row);
    if (Index < 0 || Index >= List.Count()) {
      ShowLibraryIndexError();
      continue;
    }
    if (IsLibraryCDTrack(List.Entry(Index))) {
      ShowLibraryCDTrackMessage();
      continue;
    }
    Paths << List.Entry(Index).FullPathAndFilename();
  }
  return Paths;
}

TLibraryForSongsItem LibraryItemFromPlaylistItem(const TPlayListBoxItem &Item, const QString &CddbId) {
  TLibraryForSongsItem Entry;
  Entry.ArtistName = Item.PlaylistItemArtist;
  Entry.AlbumName = Item.PlaylistItemAlbum;
  Entry.TitleName = Item.PlaylistItemTitle;
  Entry.TitleAlbumGenre = Item.PlaylistItemGenre;
  Entry.TitleAlbumYear = Item.PlaylistItemYear;
  Entry.TitleCDIndex = Item.PlaylistItemTrack;
  Entry.SectionStart = Item.PlaylistItemSectionStart;
  Entry.SectionEnd = Item.PlaylistItemSectionEnd;
  Entry.FilePlaybackLength = Item.PlaylistItemPlaybackLength;
  // The whole 64-bit size: files over 2 GiB keep their size.
  Entry.FileSize = Item.PlaylistItemFileSize;
  Entry.FileDate = Item.PlaylistItemFileDate;
  Entry.CDDB_ID = CddbId;
  Entry.FullPathAndFilename = Item.PlaylistItemFileName;
  // A CD track is its disc id and number, wherever the disc was played: the
  // name and number the import of the local CD database gives it, so one
  // disc is in the library once.
  if (const std::optional<int> Track = GetCDTrackNumberFromFileName(Item.PlaylistItemFileName);
      Track && IsLibraryCDTrack(Entry)) {
    Entry.TitleCDIndex = *Track + 1;
    Entry.FullPathAndFilename = QStringLiteral("Track%1.cda").arg(*Track + 1, 2, 10, QLatin1Char('0'));
  }
  return Entry;
}

SettingsVariableIntegerRecord &LibraryColumnWidthSetting(int Column) {
  static SettingsVariableIntegerRecord *const Settings[LibraryColumnCount] = {
      &Options_Lib_IndexColRecWidth,          &Options_Lib_ArtistNameColRecWidth,
      &Options_Lib_AlbumNameColRecWidth,      &Options_Lib_TitleNameColRecWidth,
      &Options_Lib_TitleAlbumGenreColRecWidth, &Options_Lib_TitleAlbumYearColRecWidth,
      &Options_Lib_TitleCDIndexColRecWidth,   &Options_Lib_FilenameColRecWidth,
      &Options_Lib_FileExtensionColRecWidth,  &Options_Lib_FilePlaybackLengthColRecWidth,
      &Options_Lib_FileSizeColRecWidth,       &Options_Lib_FileDateColRecWidth,
      &Options_Lib_TitleRatingColRecWidth,    &Options_Lib_CDDB_IDColRecWidth,
      &Options_Lib_DisplayArtWorkColRecWidth, &Options_Lib_FullPathAndFilenameColRecWidth};
  // Column is clamped, so a value below 0 gets the first setting and one past the end gets the
  // last, rather than reading outside the table.
  return *Settings[std::clamp(Column, 0, LibraryColumnCount - 1)];
}

int ImportLocalCDDBFolder(TLibraryTableModel &Model, const QString &DatabaseRoot, const QString &Folder,
                          const std::function<bool()> &Stop) {
  TLocalCDDB Database;
  Database.LocalCDDBPath = DatabaseRoot;
  // The folder's last name is its category, and entries are loaded from that category only.
  const QString Category = QFileInfo(Folder).fileName();
  int Added = 0;
  // Hidden and system files are listed too, and each file name is taken as a disc id.
  const QStringList Files = QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString &DiscId : Files) {
    // Stop is asked before each file, so a cancel takes effect between discs and a disc already
    // begun is added whole.
    if (Stop && Stop()) break;
    // A fresh entry per file: a damaged file cannot lend it the tracks of the
    // disc read before it.
    TCDDBEntry Entry;
    Entry.DiscID = DiscId;
    if (!Database.LoadCDEntryFromCategory(Entry, Category)) continue;
    for (int i = 0; i < Entry.TrackTitles.size(); ++i) {
      TLibraryForSongsItem Item;
      Item.ArtistName = Entry.DiscArtist;
      Item.AlbumName = Entry.DiscTitle;
      Item.TitleName = Entry.TrackTitles[i];
      Item.TitleAlbumGenre = Entry.DiscGenre;
      Item.TitleAlbumYear = Entry.DiscYear;
      // Tracks are numbered from 1: index 0 becomes track 1 and "Track01.cda", the same name
      // LibraryItemFromPlaylistItem gives.
      Item.TitleCDIndex = i + 1;
      Item.CDDB_ID = DiscId;
      Item.FullPathAndFilename = QStringLiteral("Track%1.cda").arg(i + 1, 2, 10, QLatin1Char('0'));
      // Only entries the model accepts are counted.
      if (Model.AddSong(std::move(Item))) ++Added;
    }
  }
  return Added;
}

int ImportLocalCDDBFiles(TLibraryTableModel &Model, const QString &DatabaseRoot,
                         const std::function<bool(int, const QString &)> &Progress,
                         const std::function<bool()> &Stop) {
  int Added = 0;
  const QStringList &Categories = FreedbCategories();
  for (int i = 0; i < Categories.size(); ++i) {
    Added += ImportLocalCDDBFolder(Model, DatabaseRoot, DatabaseRoot + QLatin1Char('/') + Categories[i], Stop);
    // Stop is checked again after each folder, so a cancel inside a folder ends the loop before
    // Progress is told about it.
    if (Stop && Stop()) break;
    // Progress is given the index of the folder just finished, so the first folder reports 0.
    if (Progress && Progress(i, QStringLiteral("Accessing entry :%1").arg(i))) break;
  }
  return Added;
}
