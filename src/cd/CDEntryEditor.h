#pragma once
// The CD entry editor ("Edit CD") and the match chooser ("Multiple matches
// found"). The field checks and the display of extended texts are plain
// functions; the dialogs only show and collect the fields.
//
// Threads. Main thread only.
#include <QDialog>
#include <QStringList>
#include <functional>

#include "cd/CDDBEntry.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// The editor's fields as the user sees them.
struct TCDEntryFields {
  QString Artist, Album, Category, Genre, Year, DiscID, SubmittedVia, Revision;
  QStringList TrackTitles;
  QString ExtendedCDInfo;  // decoded, one piece a line
};

TCDEntryFields FieldsOfEntry(const TCDDBEntry &Entry);
// The lines of an extended text: decoded, split at tabs, line breaks and
// slashes, empty pieces dropped.
QStringList ExtendedTextLines(const QString &Encoded);
// One "... field is Invalid\r" line per failed check, in field order; empty
// when every field passes.
QString ValidateCDEntryFields(const TCDEntryFields &Fields);

// How the editor installs a disc's album artwork: the artwork routines every
// album uses (names, replacing, messages), reached through these because
// they live with the library. The program sets them at start-up.
struct TCDArtworkHooks {
  // Installs Source as the album's artwork below Folder; true when the
  // picture shown must be read again.
  std::function<bool(const QString &Folder, const QString &Artist, const QString &Album, const QString &Source)>
      Install;
  // The picture file the user chooses, the dialog opened in StartFolder;
  // empty when the user cancels.
  std::function<QString(const QString &StartFolder)> ChooseFile;
};
TCDArtworkHooks &CDArtworkHooks();

class TCDEntryEditForm : public QDialog {
 public:
  explicit TCDEntryEditForm(const TCDDBEntry &Entry, QWidget *Parent = nullptr);
  TCDEntryFields Fields() const;
  // Submit: closes with OK when the fields pass; otherwise says which fail
  // and stays open with everything the user typed.
  void OKButtonClick();
  void TracksGridSelectCell(int Row);
  // The disc's artwork, named after the artist and album as they stand in
  // the editor; nothing without a disc id.
  void ShowArtwork();
  void LoadCDArtworkClick();
  void InstallArtwork(const QString &Source);

  QComboBox *ComboBox1 = nullptr;
  QLineEdit *ArtistTitleEdit = nullptr, *CDTitleEdit = nullptr, *CDGenreEdit = nullptr, *CDYearEdit = nullptr;
  QLineEdit *DISCIDEdit = nullptr, *SubmittedViaEdit = nullptr, *RevisionEdit = nullptr;
  QTableWidget *TracksGrid = nullptr;
  QPlainTextEdit *ExtendedCDInfoMemo = nullptr, *ExtendedTracksDataMemo = nullptr;
  QPushButton *OKButton = nullptr, *Button2 = nullptr;
  QFrame *Panel1 = nullptr;
  QLabel *CDAlbumArtworkImage = nullptr, *Image1 = nullptr;
  QPushButton *LoadCDArtwork = nullptr;
  QString ArtworkFolder;  // the CD artwork folder, with a trailing "/"

 protected:
  void showEvent(QShowEvent *Event) override;
  void dragEnterEvent(QDragEnterEvent *Event) override;
  void dropEvent(QDropEvent *Event) override;

 private:
  QStringList ExtendedTrackLines;
};

// Shows the editor; true (and the entry updated) when the user submits
// valid fields.
bool ShowEntryInEditForm(TCDDBEntry &Entry);

class TCDDBMultipleMatchesForm : public QDialog {
 public:
  explicit TCDDBMultipleMatchesForm(const QStringList &Matches, QWidget *Parent = nullptr);
  QListWidget *MatchesList = nullptr;
  QPushButton *OKButton = nullptr, *Button2 = nullptr;
};

// The chosen match's index, -1 when the user cancels or chooses none.
int ChooseMatchInDialog(const QStringList &Matches);
