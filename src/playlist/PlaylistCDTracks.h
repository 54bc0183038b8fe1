#pragma once
// The names of CD tracks in the playlist. A "TrackNN.CDA" line carries no
// tags: its artist, title, album, genre and year come from the disc's freedb
// entry, read from the local CD database or looked up through the freedb
// window, and the line keeps the texts of its file name when neither knows
// the disc. Failures of the look-up never reach the playlist.
// Main thread only.
#include <QString>
#include <optional>

class TPlayListBox;
struct TPlayListBoxItem;

// A "TrackNN.CDA" name (the extension in any case).
bool IsCDTrackFileName(const QString &FileName);
// True when a ".CDA" line not yet filled is in the list; Folder: the folder
// of the last such line, with a trailing "/".
bool FindCDFolderInList(const TPlayListBox &List, QString &Folder);
// Looks the disc of that folder up (the local database first, then, with
// AskFreedb and the freedb option on, the e-mail login and the freedb
// window; a cancelled login asks nothing more) and fills its lines.
void FillCDTracksFromCDDB(TPlayListBox &List, bool AskFreedb);
// Fills the ".CDA" lines of Folder from the shared entry and marks every CD
// line as filled; with Reset the marks are cleared first, so all are filled
// again.
void FillCDTrackTags(TPlayListBox &List, const QString &Folder, bool Reset);
// One CD line's texts from the shared entry (file-name texts where it has
// none), its track number (from 1, as a file's track tag) and its length.
void FillCDTrackEntry(TPlayListBoxItem &Record);
// The file information of a CD track: the entry editor for a disc stored
// locally (and its submission when confirmed), else, with AskFreedb and the
// freedb option on, the freedb window; a found disc refills the lines.
// StoredDiscId (a library entry's) names the disc instead of the drive: its
// stored entry is edited whatever disc the drive holds.
void ShowCDTrackFileInfo(TPlayListBox &List, const QString &FileName, bool AskFreedb,
                         const std::optional<QString> &StoredDiscId = std::nullopt);
