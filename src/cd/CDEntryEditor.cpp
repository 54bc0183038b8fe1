/*
 * The "Edit CD" dialog and the "Multiple matches found" chooser, with the plain helpers they rely
 * on. FieldsOfEntry turns an entry into editor fields. The form shows them and Fields reads them
 * back. OKButtonClick accepts only when ValidateCDEntryFields returns an empty message, and
 * ShowEntryInEditForm then writes the fields into the entry. Artwork goes through CDArtworkHooks,
 * which the program must fill before the load button or a drop does anything; the picture is read
 * again on each show and after each successful install.
 */
#include "cd/CDEntryEditor.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QMimeData>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "core/CommonRoutines.h"
#include "core/ProgramPaths.h"
#include "core/UserPrompts.h"

// One hooks object for the whole program, built on first call; its functions stay empty until set,
// so every caller checks them before each use.
TCDArtworkHooks &CDArtworkHooks() {
  static TCDArtworkHooks hooks;
  return hooks;
}

TCDEntryFields FieldsOfEntry(const TCDDBEntry &Entry) {
  TCDEntryFields f;
  f.Artist = Entry.DiscArtist;
  f.Album = Entry.DiscTitle;
  // The category takes the list's own spelling when it matches ignoring case; with no match
  // f.Category stays empty, and validation then reports the category as invalid.
  for (const QString &category : FreedbCategories())
    if (category.compare(Entry.Category, Qt::CaseInsensitive) == 0) f.Category = category;
  f.Genre = Entry.DiscGenre;
  f.Year = Entry.DiscYear;
  f.DiscID = Entry.DiscID;
  f.SubmittedVia = Entry.SubmittedVia;
  f.Revision = Entry.Revision;
  f.TrackTitles = Entry.TrackTitles;
  // Each tab, line break or slash in the decoded text starts a memo line, so "Live/Remaster" shows
  // as the two lines "Live" and "Remaster".
  f.ExtendedCDInfo = ExtendedTextLines(Entry.ExtendedDiscData).join('\n');
  return f;
}

QStringList ExtendedTextLines(const QString &Encoded) {
  // Compiled once; the slash counts as a break alongside the whitespace characters.
  static const QRegularExpression breaks(QStringLiteral("[\t\n\r/]"));
  return DecodeXmcdText(Encoded).split(breaks, Qt::SkipEmptyParts);
}

QString ValidateCDEntryFields(const TCDEntryFields &Fields) {
  QString message;
  if (Fields.Category.isEmpty()) message += QStringLiteral("Category field is Invalid\r");
  if (Fields.DiscID.isEmpty()) message += QStringLiteral("DiscID field is Invalid\r");
  // These compare against the placeholders SetEntryToUnknown fills in, so an unchanged unknown
  // disc fails here.
  if (Fields.Album == QLatin1String("Unknown Title")) message += QStringLiteral("CD Title field is Invalid\r");
  if (Fields.Artist == QLatin1String("Unknown Artist")) message += QStringLiteral("CD Artist field is Invalid\r");
  // Row index i holds track i+1, so a third row still reading "Track 3" adds "Track 3 field is
  // Invalid".
  for (int i = 0; i < Fields.TrackTitles.size(); ++i)
    if (Fields.TrackTitles[i] == QStringLiteral("Track %1").arg(i + 1))
      message += QStringLiteral("Track %1 field is Invalid\r").arg(i + 1);
  return message;
}

// Puts the label in the given column and the edit one column to the right; readOnly edits are
// shown but cannot be typed into.
static QLineEdit *AddEdit(QGridLayout *grid, int row, int column, const QString &label, const QString &hint,
                          const QString &text, bool readOnly = false) {
  grid->addWidget(new QLabel(label), row, column);
  auto *edit = new QLineEdit(text);
  edit->setToolTip(hint);
  edit->setReadOnly(readOnly);
  grid->addWidget(edit, row, column + 1);
  return edit;
}

TCDEntryEditForm::TCDEntryEditForm(const TCDDBEntry &Entry, QWidget *Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Edit CD"));
  setToolTip(QStringLiteral("Editor for CD Data"));
  const TCDEntryFields f = FieldsOfEntry(Entry);
  auto *grid = new QGridLayout(this);
  ArtistTitleEdit = AddEdit(grid, 0, 0, QStringLiteral("Artist"), QStringLiteral("Artist"), f.Artist);
  grid->addWidget(new QLabel(QStringLiteral("Category")), 0, 2);
  ComboBox1 = new QComboBox;
  ComboBox1->setToolTip(QStringLiteral("CD freedb category"));
  ComboBox1->addItems(FreedbCategories());
  // indexOf gives -1 for an empty category, leaving nothing selected; Fields reads that as an
  // empty category.
  ComboBox1->setCurrentIndex(FreedbCategories().indexOf(f.Category));
  grid->addWidget(ComboBox1, 0, 3);
  CDGenreEdit = AddEdit(grid, 1, 0, QStringLiteral("Genre"), QStringLiteral("CD  Genre"), f.Genre);
  CDYearEdit = AddEdit(grid, 1, 2, QStringLiteral("Year"), QStringLiteral("CD Year"), f.Year);
  CDTitleEdit = AddEdit(grid, 2, 0, QStringLiteral("Album"), QStringLiteral("CD Title"), f.Album);
  DISCIDEdit = AddEdit(grid, 2, 2, QStringLiteral("DiscID"), QStringLiteral("Disk freedb ID"), f.DiscID, true);
  SubmittedViaEdit = AddEdit(grid, 3, 0, QStringLiteral("Submitted via"),
                             QStringLiteral("Application used to submit CD data"), f.SubmittedVia, true);
  RevisionEdit = AddEdit(grid, 3, 2, QStringLiteral("Rev."), QStringLiteral("CD freedb revision"), f.Revision, true);

  // One row per title, with column 0 the track number, which the loop makes non-editable.
  TracksGrid = new QTableWidget(f.TrackTitles.size(), 2);
  TracksGrid->setToolTip(QStringLiteral("Names of CD Tracks"));
  TracksGrid->setHorizontalHeaderLabels({QStringLiteral("Track"), QStringLiteral("Title")});
  TracksGrid->verticalHeader()->hide();
  TracksGrid->verticalHeader()->setDefaultSectionSize(18);
  TracksGrid->setColumnWidth(0, 35);
  TracksGrid->horizontalHeader()->setStretchLastSection(true);
  for (int i = 0; i < f.TrackTitles.size(); ++i) {
    auto *number = new QTableWidgetItem(QString::number(i + 1));
    number->setFlags(number->flags() & ~Qt::ItemIsEditable);
    TracksGrid->setItem(i, 0, number);
    TracksGrid->setItem(i, 1, new QTableWidgetItem(f.TrackTitles[i]));
  }
  grid->addWidget(TracksGrid, 4, 0, 1, 4);

  grid->addWidget(new QLabel(QStringLiteral("CD Ext Info")), 5, 0);
  ExtendedCDInfoMemo = new QPlainTextEdit(f.ExtendedCDInfo);
  ExtendedCDInfoMemo->setToolTip(QStringLiteral("CD Extended Information"));
  grid->addWidget(ExtendedCDInfoMemo, 6, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Ext Info")), 5, 2);
  ExtendedTracksDataMemo = new QPlainTextEdit;
  ExtendedTracksDataMemo->setToolTip(QStringLiteral("CD Track Extended Information"));
  ExtendedTracksDataMemo->setReadOnly(true);
  grid->addWidget(ExtendedTracksDataMemo, 6, 2, 1, 2);

  // The disc's artwork beside the fields, the freedb logo under it.
  ArtworkFolder = CDArtworkFolder.isEmpty() ? ProgramFolderPath() + QStringLiteral("/cdartwork/") : CDArtworkFolder;
  // A trailing slash lets file names be appended directly, as the fallback picture name is in
  // ShowArtwork.
  if (!ArtworkFolder.endsWith(QLatin1Char('/'))) ArtworkFolder += QLatin1Char('/');
  setAcceptDrops(true);
  Panel1 = new QFrame;
  Panel1->setFrameShape(QFrame::StyledPanel);
  auto *panel = new QVBoxLayout(Panel1);
  CDAlbumArtworkImage = new QLabel(Panel1);
  CDAlbumArtworkImage->setFixedSize(200, 200);
  CDAlbumArtworkImage->setAlignment(Qt::AlignCenter);
  panel->addWidget(CDAlbumArtworkImage, 0, Qt::AlignHCenter);
  LoadCDArtwork = new QPushButton(QStringLiteral("Load Artwork"), Panel1);
  LoadCDArtwork->setToolTip(QStringLiteral("Load CD Artwork"));
  panel->addWidget(LoadCDArtwork);
  Image1 = new QLabel(QStringLiteral("freedb"), Panel1);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold; color: #1f4e9c"));
  panel->addWidget(Image1);
  panel->addStretch();
  grid->addWidget(Panel1, 0, 4, 7, 1);
  connect(LoadCDArtwork, &QPushButton::clicked, this, [this] { LoadCDArtworkClick(); });

  // Holds one decoded text per track; rows beyond this list show an empty memo.
  for (const QString &text : Entry.ExtendedTrackData) ExtendedTrackLines << DecodeXmcdText(text);
  // Fills the memo for the first track before the signal is connected, so the dialog opens showing
  // track 1's text.
  TracksGridSelectCell(0);
  connect(TracksGrid, &QTableWidget::currentCellChanged, this, [this](int row) { TracksGridSelectCell(row); });

  OKButton = new QPushButton(QStringLiteral("Submit"));
  OKButton->setDefault(true);
  OKButton->setToolTip(QStringLiteral("Submit CD data to freedb"));
  // Despite its label this button rejects, so ShowEntryInEditForm returns false and the entry is
  // left unchanged.
  Button2 = new QPushButton(QStringLiteral("OK"));
  Button2->setToolTip(QStringLiteral("Leave data as it was"));
  grid->addWidget(OKButton, 7, 2);
  grid->addWidget(Button2, 7, 3);
  connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TCDEntryEditForm::TracksGridSelectCell(int Row) {
  // Clearing first keeps a row with no extended text from showing the previous row's text.
  ExtendedTracksDataMemo->clear();
  if (Row >= 0 && Row < ExtendedTrackLines.size())
    ExtendedTracksDataMemo->setPlainText(ExtendedTextLines(ExtendedTrackLines[Row]).join('\n'));
}

void TCDEntryEditForm::ShowArtwork() {
  if (DISCIDEdit->text().isEmpty()) return;
  QImage picture;
  LoadArtworkPicture(ArtworkFolder, ArtistTitleEdit->text(), CDTitleEdit->text(), picture,
                     ArtworkFolder + QStringLiteral("noartworkselected.bmp"));
  // With no picture loaded the label is emptied rather than keeping an earlier disc's picture.
  if (picture.isNull()) {
    CDAlbumArtworkImage->clear();
    return;
  }
  // Scaled to the label's fixed 200 by 200 size, keeping the aspect ratio.
  CDAlbumArtworkImage->setPixmap(QPixmap::fromImage(
      picture.scaled(CDAlbumArtworkImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TCDEntryEditForm::LoadCDArtworkClick() {
  // An unset ChooseFile hook makes the button do nothing; a cancelled choice returns an empty
  // name, which InstallArtwork ignores.
  if (DISCIDEdit->text().isEmpty() || !CDArtworkHooks().ChooseFile) return;
  InstallArtwork(CDArtworkHooks().ChooseFile(QDir(ArtworkFolder).absolutePath()));
}

void TCDEntryEditForm::InstallArtwork(const QString &Source) {
  if (DISCIDEdit->text().isEmpty() || Source.isEmpty() || !CDArtworkHooks().Install) return;
  // A fresh program folder has no artwork folder yet.
  QDir().mkpath(ArtworkFolder);
  // The picture is read again only when Install reports that it changed.
  if (CDArtworkHooks().Install(ArtworkFolder, ArtistTitleEdit->text(), CDTitleEdit->text(), Source)) ShowArtwork();
}

void TCDEntryEditForm::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  // Loading on show rather than in the constructor makes the artwork match the fields each time
  // the dialog appears.
  ShowArtwork();
}

void TCDEntryEditForm::dragEnterEvent(QDragEnterEvent *Event) {
  // Drags carrying no file names are refused; a drop installs only the first file.
  if (!DroppedFileNames(Event->mimeData()).isEmpty()) Event->acceptProposedAction();
}

void TCDEntryEditForm::dropEvent(QDropEvent *Event) {
  const QStringList files = DroppedFileNames(Event->mimeData());
  if (files.isEmpty()) return;
  Event->acceptProposedAction();
  InstallArtwork(files.first());
}

TCDEntryFields TCDEntryEditForm::Fields() const {
  TCDEntryFields f;
  f.Artist = ArtistTitleEdit->text();
  f.Album = CDTitleEdit->text();
  // Index -1 means no category was chosen, which maps to an empty string and fails validation.
  f.Category = ComboBox1->currentIndex() >= 0 ? ComboBox1->currentText() : QString();
  f.Genre = CDGenreEdit->text();
  f.Year = CDYearEdit->text();
  f.DiscID = DISCIDEdit->text();
  f.SubmittedVia = SubmittedViaEdit->text();
  f.Revision = RevisionEdit->text();
  for (int i = 0; i < TracksGrid->rowCount(); ++i)
    f.TrackTitles << (TracksGrid->item(i, 1) ? TracksGrid->item(i, 1)->text() : QString());
  f.ExtendedCDInfo = ExtendedCDInfoMemo->toPlainText();
  return f;
}

void TCDEntryEditForm::OKButtonClick() {
  const QString message = ValidateCDEntryFields(Fields());
  if (message.isEmpty()) {
    accept();
    return;
  }
  // The dialog stays open: what the user typed is there to correct.
  Prompts().message(PromptKind::Warning, windowTitle(), QStringLiteral("The following fields are Invalid:\r") + message);
}

static QString TrimmedEnd(QString text) {
  text.remove('\r');
  while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\n')) text.chop(1);
  return text;
}

bool ShowEntryInEditForm(TCDDBEntry &Entry) {
  TCDEntryEditForm form(Entry);
  if (form.exec() != QDialog::Accepted) return false;
  const TCDEntryFields f = form.Fields();
  Entry.DiscTitle = f.Album;
  Entry.DiscArtist = f.Artist;
  Entry.Revision = f.Revision;
  Entry.Category = f.Category;
  Entry.DiscYear = f.Year;
  Entry.DiscGenre = f.Genre;
  // The memo's lines are stored as typed, trimmed at the end, without re-encoding here.
  Entry.ExtendedDiscData = TrimmedEnd(f.ExtendedCDInfo);
  // Copies only up to the shorter list; the grid was built with one row per entry title.
  for (int i = 0; i < Entry.TrackTitles.size() && i < f.TrackTitles.size(); ++i) Entry.TrackTitles[i] = f.TrackTitles[i];
  for (int i = 0; i < Entry.ExtendedTrackData.size(); ++i)
    Entry.ExtendedTrackData[i] = TrimmedEnd(DecodeXmcdText(Entry.ExtendedTrackData[i]));
  return true;
}

TCDDBMultipleMatchesForm::TCDDBMultipleMatchesForm(const QStringList &Matches, QWidget *Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Multiple matches found"));
  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Select the correct CD (if any)")), 0, 0, 1, 2);
  MatchesList = new QListWidget;
  MatchesList->addItems(Matches);
  grid->addWidget(MatchesList, 1, 0, 1, 2);
  OKButton = new QPushButton(QStringLiteral("OK"));
  OKButton->setDefault(true);
  // OK stays disabled until an item is selected, so accepting always has a selection.
  OKButton->setEnabled(false);
  Button2 = new QPushButton(QStringLiteral("Cancel"));
  grid->addWidget(OKButton, 2, 0);
  grid->addWidget(Button2, 2, 1);
  connect(MatchesList, &QListWidget::itemSelectionChanged, this,
          [this] { OKButton->setEnabled(!MatchesList->selectedItems().isEmpty()); });
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

int ChooseMatchInDialog(const QStringList &Matches) {
  TCDDBMultipleMatchesForm form(Matches);
  if (form.exec() != QDialog::Accepted) return -1;
  // The current row indexes Matches; it is -1 when no row is current.
  return form.MatchesList->currentRow();
}
