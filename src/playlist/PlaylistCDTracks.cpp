#include "playlist/PlaylistCDTracks.h"

#include <QFileInfo>

#include "cd/FreedbWindow.h"
#include "core/CommonRoutines.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "engine/EngineApi.h"
#include "playlist/PlaylistBox.h"
#include "skin/SkinControlValues.h"

bool IsCDTrackFileName(const QString &FileName) {
  return ExtractFileExtension(FileName).toUpper() == QLatin1String(".CDA");
}

namespace {

QString FolderWithDelimiter(const QString &FileName) {
  QString folder = QFileInfo(FileName).path();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

// The engine's disc id and query string of the disc a CD file name is on.
bool ReadDiscId(const QString &FileName) {
  CDDBDiscID.clear();
  CDDBQueryString.clear();
  if (!VELMAP_AUDIOVIDEO_API_GetCDDiscID) return false;
  CDDiscIDFileName = FileName;
  VELMAP_AUDIOVIDEO_API_GetCDDiscID();
  return !CDDBDiscID.isEmpty();
}

}  // namespace

bool FindCDFolderInList(const TPlayListBox &List, QString &Folder) {
  bool found = false;
  for (int i = 0; i < List.Count(); ++i) {
    if (!IsCDTrackFileName(List.Text(i)) || List.Item(i).PlaylistItemTagsRead != 0) continue;
    Folder = FolderWithDelimiter(List.Text(i));
    found = true;
  }
  return found;
}

void FillCDTracksFromCDDB(TPlayListBox &List, bool AskFreedb) {
  QString folder;
  if (!FindCDFolderInList(List, folder)) return;
  const bool ask = AskFreedb && Options_UsefreedbSupportState.Value;
  if (ReadDiscId(folder + QStringLiteral("Track00.CDA"))) {
    PrepareCDLookup(CDDBDiscID, CDDBQueryString);
    // A disc found nowhere shows as the unknown entry the load reset it to.
    // The e-mail is asked for only when a server will really be asked.
    TCDDBConnect &client = *FreeDBInterfaceForm->CDDBClient;
    if (!client.LoadCDEntryFromLocalDatabase(*CurrentCDDBEntry, true) && ask && LoginForfreedbRequest())
      ShowFreeDBInterfaceModally()();
  } else {
    // A disc the engine cannot read: the lines keep their file-name texts,
    // never the texts of an earlier disc.
    CreateFreeDBInterfaceForm();
    *CurrentCDDBEntry = TCDDBEntry();
  }
  FillCDTrackTags(List, folder, false);
}

void FillCDTrackTags(TPlayListBox &List, const QString &Folder, bool Reset) {
  const QString folder = Folder.toUpper();
  List.BeginUpdate();
  for (int i = 0; i < List.Count(); ++i) {
    if (!IsCDTrackFileName(List.Text(i))) continue;
    TPlayListBoxItem item = List.Item(i);
    if (Reset) item.PlaylistItemTagsRead = 0;
    if (item.PlaylistItemTagsRead != 0) continue;
    if (FolderWithDelimiter(List.Text(i)).toUpper() == folder) FillCDTrackEntry(item);
    item.PlaylistItemTagsRead = 1;
    SetPlaylistEntry(List, i, item);
  }
  List.EndUpdate();
}

void FillCDTrackEntry(TPlayListBoxItem &Record) {
  const QString &name = Record.PlaylistItemFileName;
  const std::optional<int> number = GetCDTrackNumberFromFileName(name);
  const int track = number.value_or(0);
  QString fileArtist, fileTitle;
  SplitArtistAndTitleFromFileName(name, fileArtist, fileTitle);
  const TCDDBEntry empty;
  const TCDDBEntry &entry = CurrentCDDBEntry ? *CurrentCDDBEntry : empty;
  const QString title = entry.TrackTitles.value(track);
  Record.PlaylistItemArtist = entry.DiscArtist.isEmpty() ? fileArtist : entry.DiscArtist;
  Record.PlaylistItemTitle = title.isEmpty() ? fileTitle : title;
  Record.PlaylistItemAlbum = entry.DiscTitle;
  Record.PlaylistItemGenre = entry.DiscGenre;
  Record.PlaylistItemYear = entry.DiscYear;
  // Numbered from 1 like the track tag of a file: converted files and
  // library entries carry the number as it stands.
  Record.PlaylistItemTrack = number ? track + 1 : 0;
  if (VELMAP_AUDIOVIDEO_API_GetFileLength)
    Record.PlaylistItemPlaybackLength = int32_t(VELMAP_AUDIOVIDEO_API_GetFileLength(name));
}

void ShowCDTrackFileInfo(TPlayListBox &List, const QString &FileName, bool AskFreedb,
                         const std::optional<QString> &StoredDiscId) {
  const bool ask = AskFreedb && Options_UsefreedbSupportState.Value;
  // A stored disc has no table of contents here: its query string comes from
  // its stored file, and it cannot be looked up on a server.
  const bool fromLibrary = StoredDiscId.has_value();
  if (fromLibrary ? StoredDiscId->isEmpty() : !ReadDiscId(FileName)) {
    ShowMessage(QStringLiteral("NO CD in Drive"));
    return;
  }
  PrepareCDLookup(fromLibrary ? *StoredDiscId : CDDBDiscID, fromLibrary ? QString() : CDDBQueryString);
  TCDDBConnect &client = *FreeDBInterfaceForm->CDDBClient;
  if (client.LoadCDEntryFromLocalDatabase(*CurrentCDDBEntry, true)) {
    if (!client.EditEntry || !client.EditEntry(*CurrentCDDBEntry)) return;
    const QString stored = client.LocalCDDBPath + QLatin1Char('/') + CurrentCDDBEntry->Category + QLatin1Char('/') +
                           CurrentCDDBEntry->DiscID;
    CurrentCDDBEntry->QueryString = TLocalCDDB::GetCDDBQueryStringFromFile(stored);
    // A cancelled login sends nothing; the edit still shows.
    if (LoginForfreedbRequest()) client.SubmitCDEntry(*CurrentCDDBEntry);
    // The edited texts show at once, sent or not (a stored disc's entry names
    // no lines of the playlist).
    if (!fromLibrary) FillCDTrackTags(List, FolderWithDelimiter(FileName), true);
    return;
  }
  if (fromLibrary) {
    if (ask) ShowMessage(QStringLiteral("NO CD in Drive"));
    return;
  }
  if (ask && LoginForfreedbRequest() && ShowFreeDBInterfaceModally()()) FillCDTrackTags(List, FolderWithDelimiter(FileName), true);
}
