/*
 * Builds and fills the read-only tag dialog for one playlist entry. The caller sets Fields; each
 * show clears every page, picks a page from the source name (an address, a module file or any
 * other file), fills it, then shows the artwork. File tags and module texts come from engine calls
 * passed to QueueRead, and a result lands only if ShownRead still matches the show that asked for
 * it. Artwork installed from the button or a drop goes through InstallAlbumArtwork.
 * CreateTAGDialogForm also fills the CD editor's hooks and the playlist editor's hook, which runs
 * the dialog modally with Fields pointing at the caller's entry for that run only.
 */
#include "library/TagDialog.h"

#include "cd/CDEntryEditor.h"
#include "core/CommonRoutines.h"
#include "core/ReaderThread.h"
#include "engine/EngineApi.h"
#include "library/AlbumArtwork.h"
#include "library/LibraryForSongs.h"
#include "library/LibraryGridView.h"
#include "playlist/PlaylistEditor.h"
#include "deck/DeckWindow.h"
#include "remote/StatusBlock.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TTAGDialogForm *TAGDialogForm = nullptr;

namespace {

// The edit is made read-only and added under its Latin-1 label, and it is returned so the
// constructor can keep it in a member.
QLineEdit *AddEdit(QFormLayout *Form, const char *Label) {
  auto *Edit = new QLineEdit;
  // Values are shown, never written back into the file.
  Edit->setReadOnly(true);
  Form->addRow(QString::fromLatin1(Label), Edit);
  return Edit;
}

// The artwork filter in the form the file dialog takes ("a;;b").
QString ArtworkFilterForDialog() {
  // ArtworkOpenDialogFilter is split at '|' into alternating description and pattern parts, and
  // each pair becomes one QFileDialog filter. For an input such as "Pictures
  // (*.jpg;*.png)|*.jpg;*.png", the text before the first '(' is "Pictures " and the patterns
  // become "*.jpg *.png", giving "Pictures (*.jpg *.png)".
  const QStringList Parts = QString::fromLatin1(ArtworkOpenDialogFilter).split(QLatin1Char('|'));
  QStringList Filters;
  // The test i + 1 < size drops an unpaired trailing part, and an empty filter string yields no
  // filters, so the joined result is empty.
  for (int i = 0; i + 1 < Parts.size(); i += 2) {
    QString Patterns = Parts[i + 1];
    // section(..., 0, 0) keeps only the text before the first '(', and a description without '('
    // is kept whole.
    Filters << Parts[i].section(QLatin1Char('('), 0, 0) + QLatin1Char('(') + Patterns.replace(QLatin1Char(';'), QLatin1Char(' ')) +
                   QLatin1Char(')');
  }
  return Filters.join(QStringLiteral(";;"));
}

}  // namespace

// The chooser is a function-local static, so it is built on first use and can be replaced through
// the returned reference. The default opens over TAGDialogForm with the converted artwork filter.
std::function<QString(const QString &StartFolder)> &ArtworkFileChooser() {
  static std::function<QString(const QString &)> Chooser = [](const QString &StartFolder) {
    return QFileDialog::getOpenFileName(TAGDialogForm, QString(), StartFolder, ArtworkFilterForDialog());
  };
  return Chooser;
}

// Lays out three rows: the filename with its folder button, the tab pages beside a 200×200 artwork
// column, and the Update Playlist and Close buttons. setAcceptDrops lets a dropped picture reach
// dropEvent.
TTAGDialogForm::TTAGDialogForm(QWidget *Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Tag Editor"));
  setAcceptDrops(true);
  auto *Layout = new QVBoxLayout(this);

  auto *FilenamePanel = new QHBoxLayout;
  FilenamePanel->addWidget(new QLabel(QStringLiteral("Filename: ")));
  FilenameLabeledEdit = new QLineEdit;
  FilenameLabeledEdit->setReadOnly(true);
  FilenamePanel->addWidget(FilenameLabeledEdit, 1);
  OpenfilelocationSpeedButton = new QPushButton(QStringLiteral("..."));
  OpenfilelocationSpeedButton->setToolTip(QStringLiteral("Open Containing Folder"));
  // With auto-default off on the side buttons, Enter stays bound to Update Playlist, the one
  // default button.
  OpenfilelocationSpeedButton->setAutoDefault(false);
  FilenamePanel->addWidget(OpenfilelocationSpeedButton);
  Layout->addLayout(FilenamePanel);

  auto *Middle = new QHBoxLayout;
  PageControl1 = new QTabWidget;
  ID3TagTabSheet = new QWidget;
  auto *Tags = new QFormLayout(ID3TagTabSheet);
  TitleLabeledEdit = AddEdit(Tags, "Title:");
  ArtistLabeledEdit = AddEdit(Tags, "Artist:");
  AlbumLabeledEdit = AddEdit(Tags, "Album:");
  TrackLabeledEdit = AddEdit(Tags, "Track:");
  GenreLabeledEdit = AddEdit(Tags, "Genre:");
  YearLabeledEdit = AddEdit(Tags, "Year:");
  ComposerLabeledEdit = AddEdit(Tags, "Composer:");
  EncoderLabeledEdit = AddEdit(Tags, "Encoder:");
  CopyrightLabeledEdit = AddEdit(Tags, "Copyright:");
  LanguageLabeledEdit = AddEdit(Tags, "Language:");
  LinkLabeledEdit = AddEdit(Tags, "Link:");
  CommentLabeledEdit = AddEdit(Tags, "Comment:");
  PageControl1->addTab(ID3TagTabSheet, QStringLiteral("File Tags"));

  InputMusicTabSheet = new QWidget;
  auto *MusicLayout = new QVBoxLayout(InputMusicTabSheet);
  auto *Music = new QFormLayout;
  MusicLabeledEdit = AddEdit(Music, "Music Name:");
  MusicMessageLabeledEdit = AddEdit(Music, "Music Message:");
  MusicLayout->addLayout(Music);
  auto *Lists = new QHBoxLayout;
  auto *Samples = new QVBoxLayout;
  Samples->addWidget(new QLabel(QStringLiteral("Music Samples")));
  MusicSamplesListBox = new QListWidget;
  Samples->addWidget(MusicSamplesListBox);
  auto *Instruments = new QVBoxLayout;
  Instruments->addWidget(new QLabel(QStringLiteral("Music Instruments")));
  MusicInstrumentsListBox = new QListWidget;
  Instruments->addWidget(MusicInstrumentsListBox);
  Lists->addLayout(Samples);
  Lists->addLayout(Instruments);
  MusicLayout->addLayout(Lists);
  PageControl1->addTab(InputMusicTabSheet, QStringLiteral("Music Tags"));

  InputURLTabSheet = new QWidget;
  auto *Url = new QFormLayout(InputURLTabSheet);
  ServerNameLabeledEdit = AddEdit(Url, "Server Name:");
  ServerNotice1LabeledEdit = AddEdit(Url, "Server Notice1:");
  ServerNotice2LabeledEdit = AddEdit(Url, "Server Notice2:");
  ServerGenreLabeledEdit = AddEdit(Url, "Server Genre:");
  ServerURLLabeledEdit = AddEdit(Url, "Server URL:");
  ServerPublicOrPrivateLabeledEdit = AddEdit(Url, "Server Status:");
  ServerMetaintLabeledEdit = AddEdit(Url, "Metaint:");
  ServerBitrateLabeledEdit = AddEdit(Url, "Bitrate:");
  ServerICEAudioInfoLabeledEdit = AddEdit(Url, "Server Info:");
  ServerDescriptionLabeledEdit = AddEdit(Url, "Description:");
  ServerTypeLabeledEdit = AddEdit(Url, "Server Type:");
  PageControl1->addTab(InputURLTabSheet, QStringLiteral("URL Tags"));
  // Stretch factor 1 gives the tab pages all the width left beside the artwork column.
  Middle->addWidget(PageControl1, 1);

  auto *LoadArtWorkPanel = new QVBoxLayout;
  LoadArtWorkPanel->addWidget(new QLabel(QStringLiteral("Album Artwork")));
  TagDialogAlbumArtworkImage = new QLabel;
  TagDialogAlbumArtworkImage->setFixedSize(200, 200);
  TagDialogAlbumArtworkImage->setAlignment(Qt::AlignCenter);
  LoadArtWorkPanel->addWidget(TagDialogAlbumArtworkImage);
  LoadArtworkButton = new QPushButton(QStringLiteral("Load Artwork"));
  LoadArtworkButton->setAutoDefault(false);
  LoadArtWorkPanel->addWidget(LoadArtworkButton);
  LoadArtWorkPanel->addStretch();
  Middle->addLayout(LoadArtWorkPanel);
  Layout->addLayout(Middle, 1);

  auto *ChangesPanel = new QHBoxLayout;
  ChangesPanel->addStretch();
  UpdatePlaylistButton = new QPushButton(QStringLiteral("Update Playlist"));
  UpdatePlaylistButton->setDefault(true);
  CloseButton = new QPushButton(QStringLiteral("Close"));
  CloseButton->setAutoDefault(false);
  ChangesPanel->addWidget(UpdatePlaylistButton);
  ChangesPanel->addWidget(CloseButton);
  Layout->addLayout(ChangesPanel);

  // Update Playlist accepts, and the playlist editor's hook reads Accepted as "update". Close ends
  // with CloseResult (11), which is neither Accepted nor Rejected, so the caller's test sees no
  // update.
  connect(UpdatePlaylistButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CloseButton, &QPushButton::clicked, this, [this] { done(CloseResult); });
  connect(LoadArtworkButton, &QPushButton::clicked, this, &TTAGDialogForm::LoadArtworkButtonClick);
  connect(OpenfilelocationSpeedButton, &QPushButton::clicked, this, &TTAGDialogForm::OpenfilelocationSpeedButtonClick);
}

void TTAGDialogForm::showEvent(QShowEvent *Event) {
  // FormShow runs before the centring and the base show, so the pages hold the new file's values,
  // and ShownRead has moved on, before the dialog appears.
  FormShow();
  CentreDialogOnScreen(*this);
  QDialog::showEvent(Event);
}

void TTAGDialogForm::ClearFileTagFields() {
  for (QLineEdit *Edit : {TitleLabeledEdit, ArtistLabeledEdit, AlbumLabeledEdit, TrackLabeledEdit, GenreLabeledEdit,
                          YearLabeledEdit, ComposerLabeledEdit, EncoderLabeledEdit, CopyrightLabeledEdit,
                          LanguageLabeledEdit, LinkLabeledEdit, CommentLabeledEdit})
    Edit->clear();
}

void TTAGDialogForm::ClearStreamInfoFields() {
  for (QLineEdit *Edit : {ServerNameLabeledEdit, ServerNotice1LabeledEdit, ServerNotice2LabeledEdit,
                          ServerGenreLabeledEdit, ServerURLLabeledEdit, ServerPublicOrPrivateLabeledEdit,
                          ServerMetaintLabeledEdit, ServerBitrateLabeledEdit, ServerICEAudioInfoLabeledEdit,
                          ServerDescriptionLabeledEdit, ServerTypeLabeledEdit})
    Edit->clear();
}

void TTAGDialogForm::FormShow() {
  // Raising the count first makes any read still queued for the previous show drop its result when
  // it returns.
  ++ShownRead;
  FilenameLabeledEdit->setText(Fields.DisplayFileName);
  // Every page is cleared before the chosen one is filled, so no page keeps values from the last
  // file.
  ClearFileTagFields();
  ClearStreamInfoFields();
  MusicLabeledEdit->clear();
  MusicMessageLabeledEdit->clear();
  MusicSamplesListBox->clear();
  MusicInstrumentsListBox->clear();
  // An address gets the stream page, any name IsModuleFileName rejects gets the file-tag page, and
  // the rest get the module page.
  if (IsUrl(Fields.SourceFileName)) {
    PageControl1->setCurrentWidget(InputURLTabSheet);
    ShowStreamInfo();
  } else if (!IsModuleFileName(Fields.SourceFileName)) {
    PageControl1->setCurrentWidget(ID3TagTabSheet);
    ShowFileTags();
  } else {
    PageControl1->setCurrentWidget(InputMusicTabSheet);
    ShowModuleInfo();
  }
  // At this point the Show* routine has cleared ArtworkArtist and ArtworkAlbum, so this first
  // lookup has no album; ShowFileTags shows the artwork again once its tags arrive.
  ShowArtwork();
}

// The file's tags and a module's texts are read on the reader thread: the
// page fills in when they come back, unless the dialog shows another file by
// then (ShownRead counts the shows).
void TTAGDialogForm::ShowFileTags() {
  // The artwork key is cleared at once, so the artwork shown before the tags return is not tied to
  // the previous file's album.
  ArtworkArtist.clear();
  ArtworkAlbum.clear();
  // The engine entry is taken once here, and the read uses that copy on the reader thread. An
  // empty source name or a missing entry leaves the page empty.
  const auto GetFileTags = VELMAP_AUDIOVIDEO_API_GetFileTags;
  if (Fields.SourceFileName.isEmpty() || !GetFileTags) return;
  const QString Source = Fields.SourceFileName;
  // Tags is shared by both callbacks, so it outlives this call: the read fills it on the reader
  // thread and the show copies it into the edits. Encoder, Language and Link are not set here and
  // stay empty.
  auto Tags = std::make_shared<TVELMAP_AUDIOVIDEO_API_AudioFileTags>();
  QueueShownRead([Source, Tags, GetFileTags] { *Tags = GetFileTags(Source); },
                 [this, Tags] {
                   TitleLabeledEdit->setText(Tags->Title);
                   ArtistLabeledEdit->setText(Tags->Artist);
                   AlbumLabeledEdit->setText(Tags->Album);
                   GenreLabeledEdit->setText(Tags->Genre);
                   YearLabeledEdit->setText(Tags->Year);
                   CommentLabeledEdit->setText(Tags->Comment);
                   TrackLabeledEdit->setText(Tags->Track);
                   ComposerLabeledEdit->setText(Tags->Composer);
                   CopyrightLabeledEdit->setText(Tags->Copyright);
                   // The file's artist and album become the artwork key, and ShowArtwork runs
                   // again to look up that album's picture.
                   ArtworkArtist = Tags->Artist;
                   ArtworkAlbum = Tags->Album;
                   ShowArtwork();
                 });
}

void TTAGDialogForm::ShowModuleInfo() {
  ArtworkArtist.clear();
  ArtworkAlbum.clear();
  const auto GetModuleInfo = VELMAP_AUDIOVIDEO_API_GetModuleInfo;
  if (Fields.SourceFileName.isEmpty() || !GetModuleInfo) return;
  // The module texts are gathered in one shared struct, for the same reason as the file tags.
  struct TModuleTexts {
    QString Name, Message;
    QStringList Instruments, Samples;
  };
  const QString Source = Fields.SourceFileName;
  auto Texts = std::make_shared<TModuleTexts>();
  QueueShownRead(
      [Source, Texts, GetModuleInfo] {
        // A source that does not exist is not passed to the engine, so the show fills empty texts
        // and lists.
        if (QFileInfo::exists(Source)) GetModuleInfo(Source, Texts->Name, Texts->Message, Texts->Instruments, Texts->Samples);
      },
      [this, Texts] {
        MusicLabeledEdit->setText(Texts->Name);
        MusicMessageLabeledEdit->setText(Texts->Message);
        // addItems appends, which is correct here because FormShow cleared both lists and only a
        // show whose count still matches gets this far.
        MusicInstrumentsListBox->addItems(Texts->Instruments);
        MusicSamplesListBox->addItems(Texts->Samples);
      });
}

void TTAGDialogForm::QueueShownRead(std::function<void()> Read, std::function<void()> Show) {
  // Shown is the show count at queuing time, and the QPointer goes null if the dialog is deleted.
  // Example: show A raises ShownRead to 3 and queues a read; show B raises it to 4; A's result
  // then arrives with 3 ≠ 4 and is discarded.
  const unsigned Shown = ShownRead;
  QPointer<TTAGDialogForm> Dialog(this);
  QueueRead(std::move(Read), [Dialog, Shown, Show = std::move(Show)] {
    if (Dialog && Dialog->ShownRead == Shown) Show();
  });
}

void TTAGDialogForm::ShowStreamInfo() {
  ArtworkArtist.clear();
  ArtworkAlbum.clear();
  const ShoutcastStationNameType Station = ShoutcastStationNameSnapshot();
  // Only the connected station is known; any other address stays empty.
  if (Station.URL.isEmpty() || AsciiUpperCase(Station.URL) != AsciiUpperCase(Fields.SourceFileName)) return;
  ServerNameLabeledEdit->setText(Station.Name);
  ServerNotice1LabeledEdit->setText(Station.Notice1);
  ServerNotice2LabeledEdit->setText(Station.Notice2);
  ServerGenreLabeledEdit->setText(Station.Genre);
  ServerURLLabeledEdit->setText(Station.StationURL);
  ServerPublicOrPrivateLabeledEdit->setText(Station.ServerType);
  ServerMetaintLabeledEdit->setText(Station.MetaInterval);
  ServerBitrateLabeledEdit->setText(Station.BitRate);
  ServerICEAudioInfoLabeledEdit->setText(Station.AudioInfo);
  ServerDescriptionLabeledEdit->setText(Station.Description);
  ServerTypeLabeledEdit->setText(Station.ServerSoftware);
}

void TTAGDialogForm::ShowArtwork() {
  QImage Picture;
  // Addresses get no artwork lookup, so Picture stays null and the label is cleared.
  if (!Fields.SourceFileName.isEmpty() && !IsUrl(Fields.SourceFileName))
    ShowArtworkImage(Fields.SourceFileName, ArtworkArtist, ArtworkAlbum, Picture, NoArtworkPictureFile);
  if (Picture.isNull()) {
    TagDialogAlbumArtworkImage->clear();
    return;
  }
  // The picture is scaled to fit the fixed 200×200 label with its aspect ratio kept; for example,
  // 400×200 becomes 200×100.
  TagDialogAlbumArtworkImage->setPixmap(
      QPixmap::fromImage(Picture.scaled(TagDialogAlbumArtworkImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TTAGDialogForm::InstallArtwork(const QString &Source) {
  // Nothing is installed for an address or an empty source name.
  if (Fields.SourceFileName.isEmpty() || IsUrl(Fields.SourceFileName)) return;
  const TArtworkInstall Install = InstallAlbumArtwork(Fields.SourceFileName, ArtworkArtist, ArtworkAlbum, Source);
  // The artwork is shown again and ApiMappingFirstWrite is set only when the install result asks
  // for the display to be refreshed.
  if (!Install.RefreshDisplay()) return;
  ShowArtwork();
  ApiMappingFirstWrite = true;
}

void TTAGDialogForm::LoadArtworkButtonClick() {
  // The chooser starts in the folder where this file's artwork base name resolves as a local path.
  const QString Base = StoredPathToLocal(BuildArtworkBaseName(Fields.SourceFileName, ArtworkArtist, ArtworkAlbum));
  InstallArtwork(ArtworkFileChooser()(QFileInfo(Base).absolutePath()));
}

void TTAGDialogForm::dragEnterEvent(QDragEnterEvent *Event) {
  // The drag is accepted only when DroppedFileNames finds file names in it.
  if (!DroppedFileNames(Event->mimeData()).isEmpty()) Event->acceptProposedAction();
}

void TTAGDialogForm::dropEvent(QDropEvent *Event) {
  const QStringList Names = DroppedFileNames(Event->mimeData());
  if (Names.isEmpty()) return;
  Event->acceptProposedAction();
  // Only the first dropped name is installed.
  InstallArtwork(Names.first());
}

void TTAGDialogForm::OpenfilelocationSpeedButtonClick() {
  // The dialog ends with CloseResult before the folder opens, so the caller makes no update; the
  // path is the shown display file name.
  done(CloseResult);
  OpenFolderOfPath(FilenameLabeledEdit->text());
}

void TTAGDialogForm::UpdatePlaylistItemFromFile() {
  // Without a playlist entry there is nothing to refresh.
  if (!Fields.PlaylistItem) return;
  const std::optional<TPlayListBoxItem> Read =
      ItemRefreshedFromFile(Fields.DisplayFileName, Fields.SourceFileName, *Fields.PlaylistItem);
  // The pointer is tested again after the read because events run during the wait, and the entry
  // is replaced only when a refreshed item came back.
  if (Read && Fields.PlaylistItem) *Fields.PlaylistItem = *Read;
}

void CreateTAGDialogForm() {
  // An existing dialog returns at once, so the hooks are filled only once.
  if (TAGDialogForm) return;
  TAGDialogForm = new TTAGDialogForm();
  // The CD entry editor installs its disc's artwork as this dialog does.
  CDArtworkHooks().Install = [](const QString &Folder, const QString &Artist, const QString &Album,
                                const QString &Source) {
    // The CD editor's install reports whether the display needs refreshing and sets
    // ApiMappingFirstWrite in that case, as InstallArtwork does.
    const TArtworkInstall Install = InstallAlbumArtwork(Folder, Artist, Album, Source);
    if (Install.RefreshDisplay()) ApiMappingFirstWrite = true;
    return Install.RefreshDisplay();
  };
  CDArtworkHooks().ChooseFile = [](const QString &StartFolder) {
    // The CD editor's chooser opens over the active modal widget rather than over this dialog.
    return QFileDialog::getOpenFileName(QApplication::activeModalWidget(), QString(), StartFolder,
                                        ArtworkFilterForDialog());
  };
  PlaylistEditorHooks().ShowTagDialog = [](const QString &DisplayFileName, const QString &SourceFileName,
                                           TPlayListBoxItem &Item) {
    // The hook returns false while no dialog exists; otherwise it points Fields at the caller's
    // entry and reports Accepted as true.
    if (!TAGDialogForm) return false;
    TAGDialogForm->Fields = {DisplayFileName, SourceFileName, &Item};
    const bool Update = RunLibraryDialog(*TAGDialogForm) == QDialog::Accepted;
    // The entry pointer is reset after the modal run, so it is not kept past the caller's call.
    TAGDialogForm->Fields.PlaylistItem = nullptr;
    return Update;
  };
}
