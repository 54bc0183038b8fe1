/*
 * Keeps the favourite stream URLs in the global URLFavourites, whose Entries this file uses from 1
 * up to Count, and shows them in an editable dialog. Each favourite is one file line of the form
 * URLLink=url;URLDescription=text; that ParseURLFavouriteLine reads and URLFavouriteLine writes.
 * Showing the dialog reads the file into the table and fills the grid; hiding it writes the table
 * back. After every fill the grid ends with one empty row for a new favourite, and edits go
 * through SetURLFavouriteCell into the table before the grid is rebuilt from it.
 */
#include "playlist/OpenURLDialog.h"

#include "core/CommonRoutines.h"
#include "core/OwnFiles.h"
#include "core/ProgramPaths.h"
#include "core/UserPrompts.h"
#include "playlist/PlaylistAdding.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

URLFavouritesStructure URLFavourites;
TOpenURLDialogForm *OpenURLDialogForm = nullptr;

namespace {
const QString LinkKey = QStringLiteral("URLLink=");
const QString DescriptionKey = QStringLiteral("URLDescription=");

// The text before the last ";" of Text; empty when there is none.
QString UpToLastTerminator(const QString &Text) {
  // For "a;b;" this gives "a;b", so a value may itself hold ";".
  const int end = int(Text.lastIndexOf(QLatin1Char(';')));
  return end < 0 ? QString() : Text.left(end);
}
}  // namespace

QString URLFavouritesFileName() { return ProgramFolderPath() + QStringLiteral("/velmap5urlfavourites.ini"); }

void ParseURLFavouriteLine(const QString &Line, QString &URL, QString &Description) {
  // Both outputs start empty, so a line with neither key gives two empty strings.
  URL.clear();
  Description.clear();
  QString rest = Line;
  if (rest.startsWith(LinkKey, Qt::CaseInsensitive)) {
    rest = rest.mid(LinkKey.size());
    const int split = int(rest.lastIndexOf(QLatin1Char(';') + DescriptionKey, -1, Qt::CaseInsensitive));
    if (split >= 0) {
      URL = rest.left(split);
      rest = rest.mid(split + 1);
    } else {
      // Without a description key the URL runs to the last ";": "URLLink=x;" gives "x", and text
      // with no ";" gives an empty URL.
      URL = UpToLastTerminator(rest);
      rest.clear();
    }
  }
  // A line holding only the description key reaches here whole and sets just Description.
  if (rest.startsWith(DescriptionKey, Qt::CaseInsensitive)) Description = UpToLastTerminator(rest.mid(DescriptionKey.size()));
}

QString URLFavouriteLine(const URLFavouriteStructure &Favourite) {
  // Writes the form ParseURLFavouriteLine reads, with both fields ended by ";".
  return LinkKey + Favourite.URL + QLatin1Char(';') + DescriptionKey + Favourite.Description + QLatin1Char(';');
}

void FillURLFavouritesTable(const QStringList &Lines, URLFavouritesStructure &Table) {
  // Lines past URLFavouritesLimit are dropped; Count counts every line read, so a line matching
  // neither key becomes an empty favourite.
  Table = URLFavouritesStructure();
  for (int i = 0; i < Lines.size() && i < URLFavouritesLimit; ++i) {
    ParseURLFavouriteLine(Lines[i], Table.Entries[size_t(i + 1)].URL, Table.Entries[size_t(i + 1)].Description);
    Table.Count = i + 1;
  }
}

bool ReadURLFavouritesFile(const QString &FileName, URLFavouritesStructure &Table) {
  Table = URLFavouritesStructure();
  // Until the first favourite is saved there is no file: that is an empty
  // list, not a fault.
  const QString own = OwnFileName(FileName);
  // A dangling symbolic link counts as present, so it goes on to the checks below rather than
  // being taken as no file.
  if (!QFileInfo(own).exists() && !QFileInfo(own).isSymLink()) {
    NoteOwnFileRead(FileName, nullptr);
    return true;
  }
  QString oversized;
  QString movedTo;
  // An oversized file is set aside without being read; the table stays empty and false is
  // returned.
  if (SetAsideOversizedOwnFile(own, MaxOwnTextFileBytes, QStringLiteral("favourites"), oversized, &movedTo)) {
    if (!movedTo.isEmpty()) NoteOwnFileRead(FileName, nullptr);
    ShowStartUpMessage(oversized);
    return false;
  }
  QFile file(own);
  // A file that exists but cannot be opened leaves the empty table and returns false, which the
  // dialog reports as a damaged file.
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  file.close();
  NoteOwnFileRead(FileName, &bytes);
  QString text = DecodeFileText(bytes);
  // Carriage returns are dropped so lines ending in CR LF split the same way as lines ending in LF
  // alone.
  text.remove(QLatin1Char('\r'));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // the final line break
  FillURLFavouritesTable(lines, Table);
  // No favourite at all in it (binary or other text): the next hide would
  // write empty lines over it, so its bytes are kept first.
  const bool anyFavourite = std::any_of(lines.begin(), lines.end(), [](const QString &line) {
    return line.startsWith(LinkKey, Qt::CaseInsensitive) || line.startsWith(DescriptionKey, Qt::CaseInsensitive);
  });
  // A NUL byte, or lines none of which starts with a key, marks the file damaged: a copy is kept
  // and the table emptied. An empty file gives no lines and passes.
  if (bytes.contains('\0') || (!lines.isEmpty() && !anyFavourite)) {
    QString backup;
    KeepDamagedFileCopy(FileName, backup);
    Table = URLFavouritesStructure();
    return false;
  }
  return true;
}

bool WriteURLFavouritesFile(const QString &FileName, const URLFavouritesStructure &Table) {
  QByteArray bytes;
  // Entries 1 to Count, one line each with a final line break; with Count 0 an empty byte array is
  // written.
  for (int i = 1; i <= Table.Count; ++i) bytes += (URLFavouriteLine(Table.Entries[size_t(i)]) + QLatin1Char('\n')).toUtf8();
  return WriteOwnFile(FileName, bytes, QStringLiteral("list of URL favourites"));
}

void SetURLFavouriteCell(URLFavouritesStructure &Table, int Col, int Row, const QString &Value) {
  // Row may be Count + 1, the grid's empty editing row, which a write turns into a new favourite:
  // with Count 3, Row 4 sets entry 4 and Count becomes 4, while Row 5 is ignored.
  if (Row < 1 || Row > URLFavouritesLimit || Row > Table.Count + 1) return;
  // Column 1 is the URL and column 2 the description; column 0, the index, changes nothing.
  if (Col == 1) Table.Entries[size_t(Row)].URL = Value;
  else if (Col == 2) Table.Entries[size_t(Row)].Description = Value;
  else return;
  if (Row > Table.Count) Table.Count = Row;
}

void RemoveURLFavourite(URLFavouritesStructure &Table, int Row) {
  // Row 0 (no grid selection) and the editing row are ignored.
  if (Row < 1 || Row > Table.Count) return;
  // Later entries move up one: removing row 2 of 3 copies entry 3 into 2, clears entry 3 and
  // leaves Count at 2.
  for (int r = Row; r < Table.Count; ++r) Table.Entries[size_t(r)] = Table.Entries[size_t(r + 1)];
  Table.Entries[size_t(Table.Count)] = URLFavouriteStructure();
  --Table.Count;
}

// ---- The window ----------------------------------------------------------------------

TOpenURLDialogForm::TOpenURLDialogForm(QWidget *parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Add URL to Playlist"));
  auto *layout = new QVBoxLayout(this);

  auto *favouritesGroup = new QGroupBox(QStringLiteral("Favourite URLs:"), this);
  auto *favouritesLayout = new QVBoxLayout(favouritesGroup);
  // The row count here is replaced by FillURLFavouritesGrid at the end of the constructor.
  FavouriteURLsStringGrid = new QTableWidget(2, 3, favouritesGroup);
  FavouriteURLsStringGrid->setHorizontalHeaderLabels(
      {QStringLiteral("Index"), QStringLiteral("URL of Internet Station"), QStringLiteral("Description")});
  FavouriteURLsStringGrid->verticalHeader()->hide();
  FavouriteURLsStringGrid->verticalHeader()->setDefaultSectionSize(18);
  // 32, 293 and 178 pixels, each widened where the font needs more room for
  // its header text ("Index" does not fit in 32 pixels of most fonts).
  const int widths[3] = {32, 293, 178};
  int gridWidth = 24;  // the frame and the vertical scroll bar
  for (int column = 0; column < 3; ++column) {
    const int width = std::max(widths[column], FavouriteURLsStringGrid->horizontalHeader()->sectionSizeHint(column));
    FavouriteURLsStringGrid->setColumnWidth(column, width);
    gridWidth += width;
  }
  FavouriteURLsStringGrid->setMinimumWidth(gridWidth);
  favouritesLayout->addWidget(FavouriteURLsStringGrid);
  auto *gridButtons = new QHBoxLayout();
  auto *addNewButton = new QPushButton(QStringLiteral("Add New URL to favourites"), favouritesGroup);
  auto *removeButton = new QPushButton(QStringLiteral("Remove URL from favourites"), favouritesGroup);
  removeButton->setToolTip(QStringLiteral("Remove selected from favourites"));
  auto *addToPlaylistButton = new QPushButton(QStringLiteral("Add Selected To Playlist"), favouritesGroup);
  addToPlaylistButton->setToolTip(QStringLiteral("Add Selected To Playlist"));
  gridButtons->addWidget(addNewButton);
  gridButtons->addWidget(removeButton);
  gridButtons->addWidget(addToPlaylistButton);
  favouritesLayout->addLayout(gridButtons);
  layout->addWidget(favouritesGroup);

  auto *newGroup = new QGroupBox(QStringLiteral("ADD New URL to Playlist"), this);
  auto *newLayout = new QHBoxLayout(newGroup);
  newLayout->addWidget(new QLabel(QStringLiteral("Enter new URL:"), newGroup));
  ADDNewURLtoPLLabeledEdit = new QLineEdit(newGroup);
  newLayout->addWidget(ADDNewURLtoPLLabeledEdit);
  auto *addNewToPlaylistButton = new QPushButton(QStringLiteral("ADD to Playlist"), newGroup);
  newLayout->addWidget(addNewToPlaylistButton);
  layout->addWidget(newGroup);

  layout->addWidget(new QLabel(QStringLiteral("URL Examples:"), this));
  layout->addWidget(new QLabel(QStringLiteral("http://www.example.com/music/song.mp3"), this));
  layout->addWidget(new QLabel(QStringLiteral("http://radio.example.com:8000/listen.pls"), this));

  // With auto-default off, Enter in the URL edit is left to its returnPressed connection rather
  // than pressing one of these buttons.
  for (QPushButton *button : {addNewButton, removeButton, addToPlaylistButton, addNewToPlaylistButton})
    button->setAutoDefault(false);
  connect(addNewButton, &QPushButton::clicked, this, &TOpenURLDialogForm::AddNewURLButtonClick);
  connect(removeButton, &QPushButton::clicked, this, &TOpenURLDialogForm::RemoveURLButtonClick);
  connect(addToPlaylistButton, &QPushButton::clicked, this, &TOpenURLDialogForm::AddToPlaylistButtonClick);
  connect(addNewToPlaylistButton, &QPushButton::clicked, this, &TOpenURLDialogForm::ADDNEWURLTOPlaylistButtonClick);
  connect(ADDNewURLtoPLLabeledEdit, &QLineEdit::returnPressed, this, &TOpenURLDialogForm::ADDNEWURLTOPlaylistButtonClick);
  connect(FavouriteURLsStringGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
    // Changes made while FillURLFavouritesGrid sets the items come from the table itself, not the
    // user, and are skipped.
    if (filling_) return;
    // The grid is rebuilt after the edit has finished: the edited cell's item
    // is still in use while this signal runs.
    SetURLFavouriteCell(URLFavourites, item->column(), item->row() + 1, item->text());
    QMetaObject::invokeMethod(this, &TOpenURLDialogForm::FillURLFavouritesGrid, Qt::QueuedConnection);
  });
  // A double click adds the current row's URL to the playlist.
  connect(FavouriteURLsStringGrid, &QTableWidget::cellDoubleClicked, this, [this] { AddToPlaylistButtonClick(); });

  // The menu is a child of the dialog and is reused for every right-click.
  auto *menu = new QMenu(this);
  menu->addAction(QStringLiteral("Add Selected to Playlist"), this, &TOpenURLDialogForm::AddToPlaylistButtonClick);
  menu->addSeparator();
  menu->addAction(QStringLiteral("Remove Selected from favourites"), this, &TOpenURLDialogForm::RemoveURLButtonClick);
  menu->addSeparator();
  menu->addAction(QStringLiteral("Add New URL to favourites"), this, &TOpenURLDialogForm::AddNewURLButtonClick);
  FavouriteURLsStringGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FavouriteURLsStringGrid, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint &point) { menu->popup(FavouriteURLsStringGrid->viewport()->mapToGlobal(point)); });
  // The first fill shows the table as it stands; each show then reloads it from the file.
  FillURLFavouritesGrid();
}

void TOpenURLDialogForm::LoadURLFavourites() {
  // A failed read leaves the table empty, so the grid then shows only the editing row.
  if (!ReadURLFavouritesFile(URLFavouritesFileName(), URLFavourites))
    ShowMessage(QStringLiteral("File with URL Favourites (velmap5urlfavourites.ini) is damaged"));
  FillURLFavouritesGrid();
}

void TOpenURLDialogForm::SaveURLFavourites() {
  if (!WriteURLFavouritesFile(URLFavouritesFileName(), URLFavourites))
    ShowMessage(QStringLiteral("Error While Saving velmap5urlfavourites.ini"));
}

void TOpenURLDialogForm::FillURLFavouritesGrid() {
  filling_ = true;
  QTableWidget *grid = FavouriteURLsStringGrid;
  grid->setRowCount(URLFavourites.Count + 1);  // the header row is the grid's own
  for (int r = 1; r <= URLFavourites.Count + 1; ++r) {
    // The row after the last favourite is the editing row: a blank index and empty cells.
    const bool editingRow = r > URLFavourites.Count;
    const URLFavouriteStructure favourite = editingRow ? URLFavouriteStructure() : URLFavourites.Entries[size_t(r)];
    auto *number = new QTableWidgetItem(editingRow ? QString() : QString::number(r));
    // The index cell is not editable, so user edits reach only columns 1 and 2.
    number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid->setItem(r - 1, 0, number);
    grid->setItem(r - 1, 1, new QTableWidgetItem(favourite.URL));
    grid->setItem(r - 1, 2, new QTableWidgetItem(favourite.Description));
  }
  filling_ = false;
}

void TOpenURLDialogForm::FavouriteURLsStringGridSetEditText(int Col, int Row, const QString &Value) {
  // Grid rows count from 0 here; favourites from 1.
  SetURLFavouriteCell(URLFavourites, Col, Row + 1, Value);
  // This path rebuilds the grid at once, not through the queued call the itemChanged handler uses.
  FillURLFavouritesGrid();
}

void TOpenURLDialogForm::AddFavourite(const QString &URL, const QString &Description) {
  // Both calls pass the same grid row: with Count 2, row 2 is entry 3; the URL write makes Count
  // 3, so the description lands in entry 3 as well.
  const int row = URLFavourites.Count;  // the empty editing row
  FavouriteURLsStringGridSetEditText(1, row, URL);
  FavouriteURLsStringGridSetEditText(2, row, Description);
}

void TOpenURLDialogForm::AddNewURLButtonClick() {
  // Grid row Count is the editing row, and column 1 is its URL cell.
  FavouriteURLsStringGrid->setCurrentCell(URLFavourites.Count, 1);
  FavouriteURLsStringGrid->setFocus();
}

void TOpenURLDialogForm::RemoveURLButtonClick() {
  // With no current row, currentRow gives -1, so row 0 is passed, which RemoveURLFavourite
  // ignores.
  RemoveURLFavourite(URLFavourites, FavouriteURLsStringGrid->currentRow() + 1);
  FillURLFavouritesGrid();
}

void TOpenURLDialogForm::AddToPlaylistButtonClick() {
  const int row = FavouriteURLsStringGrid->currentRow() + 1;
  // With no selection, or with the editing row selected, nothing is added.
  if (row < 1 || row > URLFavourites.Count) return;
  const QString url = URLFavourites.Entries[size_t(row)].URL;
  if (IsUrl(url)) AddURLToPlayList(url);
  else ShowMessage(url + QStringLiteral(" is not a valid URL"));
}

void TOpenURLDialogForm::ADDNEWURLTOPlaylistButtonClick() {
  const QString text = ADDNewURLtoPLLabeledEdit->text();
  // The edit is cleared and the dialog hidden whether or not the text was a URL; hiding also saves
  // the favourites.
  ADDNewURLtoPLLabeledEdit->clear();
  if (IsUrl(text)) AddURLToPlayList(text);
  else ShowMessage(text + QStringLiteral(" is not a valid URL"));
  hide();
}

void TOpenURLDialogForm::showEvent(QShowEvent *event) {
  // Each show rereads the file before the dialog appears.
  LoadURLFavourites();
  QDialog::showEvent(event);
}

void TOpenURLDialogForm::hideEvent(QHideEvent *event) {
  // Each hide writes the table, including any edit made in the grid.
  SaveURLFavourites();
  QDialog::hideEvent(event);
}

void CreateOpenURLDialogForm() {
  // One dialog for the program, made on first use.
  if (!OpenURLDialogForm) OpenURLDialogForm = new TOpenURLDialogForm();
}

void ShowOpenURLDialog() {
  CreateOpenURLDialogForm();
  OpenURLDialogForm->show();
  // Raised as well, so a dialog that is already open comes to the front.
  OpenURLDialogForm->raise();
}

void HideOpenURLDialogForm() {
  // Only a visible dialog is hidden, and hiding it saves its favourites through hideEvent.
  if (OpenURLDialogForm && OpenURLDialogForm->isVisible()) OpenURLDialogForm->hide();
}
