#pragma once
// The tag dialog: what the program knows about one file or stream (the
// file's tags, a tracker module's texts, or the connected station's
// information, read on the reader thread and shown when it comes) with the album artwork, which can be installed from here. It
// shows values only and writes nothing into the file; "Update Playlist" has
// the entry read again from its file (UpdatePlaylistItemFromFile).
#include <QDialog>
#include <functional>

#include "playlist/PlaylistItemTags.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

class TTAGDialogForm : public QDialog {
  Q_OBJECT
public:
  // The modal result of "Close" and of the folder button.
  static constexpr int CloseResult = 11;

  explicit TTAGDialogForm(QWidget *Parent = nullptr);

  // Set by the caller before use.
  TTAGDialogFields Fields;
  // The album the artwork is shown and installed under; set by the show.
  QString ArtworkArtist, ArtworkAlbum;

  QLineEdit *FilenameLabeledEdit = nullptr;
  QPushButton *OpenfilelocationSpeedButton = nullptr;
  QTabWidget *PageControl1 = nullptr;
  QWidget *ID3TagTabSheet = nullptr, *InputMusicTabSheet = nullptr, *InputURLTabSheet = nullptr;
  QLineEdit *TitleLabeledEdit, *ArtistLabeledEdit, *AlbumLabeledEdit, *TrackLabeledEdit, *GenreLabeledEdit,
      *YearLabeledEdit, *ComposerLabeledEdit, *EncoderLabeledEdit, *CopyrightLabeledEdit, *LanguageLabeledEdit,
      *LinkLabeledEdit, *CommentLabeledEdit;
  QLineEdit *MusicLabeledEdit, *MusicMessageLabeledEdit;
  QListWidget *MusicSamplesListBox, *MusicInstrumentsListBox;
  QLineEdit *ServerNameLabeledEdit, *ServerNotice1LabeledEdit, *ServerNotice2LabeledEdit, *ServerGenreLabeledEdit,
      *ServerURLLabeledEdit, *ServerPublicOrPrivateLabeledEdit, *ServerMetaintLabeledEdit, *ServerBitrateLabeledEdit,
      *ServerICEAudioInfoLabeledEdit, *ServerDescriptionLabeledEdit, *ServerTypeLabeledEdit;
  QLabel *TagDialogAlbumArtworkImage = nullptr;
  QPushButton *LoadArtworkButton = nullptr, *UpdatePlaylistButton = nullptr, *CloseButton = nullptr;

  // Fills every page for the fields; run by every show.
  void FormShow();
  void LoadArtworkButtonClick();
  // Installs a chosen or dropped picture as the album's artwork.
  void InstallArtwork(const QString &Source);
  void OpenfilelocationSpeedButtonClick();
  // Refreshes Fields.PlaylistItem from Fields.SourceFileName (the main
  // thread waits in its event loop; nothing changes when the wait is ended).
  void UpdatePlaylistItemFromFile();

protected:
  void showEvent(QShowEvent *Event) override;
  void dragEnterEvent(QDragEnterEvent *Event) override;
  void dropEvent(QDropEvent *Event) override;

private:
  void ClearFileTagFields();
  void ClearStreamInfoFields();
  void ShowFileTags();
  void ShowModuleInfo();
  void ShowStreamInfo();
  void ShowArtwork();
  // Read runs on the reader thread; Show follows on this one, unless the
  // dialog was shown again (for another file) in between.
  void QueueShownRead(std::function<void()> Read, std::function<void()> Show);
  unsigned ShownRead = 0;
};

extern TTAGDialogForm *TAGDialogForm;
// Creates the dialog and lets the playlist editor's file information open it.
void CreateTAGDialogForm();
// Chooses an artwork picture (open dialog with the artwork filter, starting
// in a folder); empty when cancelled. Tests replace it.
std::function<QString(const QString &StartFolder)> &ArtworkFileChooser();
