#include "library/LibraryWindow.h"

#include "core/TestEventLog.h"
#include "core/CommonRoutines.h"
#include "core/IniFile.h"
#include "core/OwnFiles.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "engine/EngineApi.h"
#include "library/AlbumArtwork.h"
#include "library/LibraryActions.h"
#include "library/LibraryDialogs.h"
#include "playlist/PlaylistAdding.h"
#include "playlist/PlaylistBox.h"
#include "playlist/PlaylistEditor.h"
#include "deck/PlayerCommands.h"
#include "deck/DeckWindow.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinState.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QShowEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <malloc.h>

TVELMAP_DatabaseForm *LibraryForm = nullptr;

namespace {

// The album picture; a double click asks for the file information.
class TAlbumImage : public QLabel {
public:
  explicit TAlbumImage(std::function<void()> OnDoubleClick, QWidget *Parent)
      : QLabel(Parent), OnDoubleClick_(std::move(OnDoubleClick)) {
    setScaledContents(true);
  }

protected:
  void mouseDoubleClickEvent(QMouseEvent *) override { OnDoubleClick_(); }

private:
  std::function<void()> OnDoubleClick_;
};

}  // namespace

TVELMAP_DatabaseForm::TVELMAP_DatabaseForm(QWidget *parent) : TSkinUnitTemplateForm(parent) {
  setWindowTitle(QStringLiteral("VELMAP_Database"));
  DBScrollBox = new QWidget(this);
  CDDatabaseStringGrid = new TLibraryGridTable(DBScrollBox);
  GridHeader = new TLibraryHeaderView(CDDatabaseStringGrid);
  CDDatabaseStringGrid->setHorizontalHeader(GridHeader);
  CDDatabaseStringGrid->setItemDelegate(new TLibraryCellDelegate(CDDatabaseStringGrid));
  CDDatabaseStringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  CDDatabaseStringGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  CDDatabaseStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CDDatabaseStringGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CDDatabaseStringGrid->verticalHeader()->hide();
  // Fixed row heights: the view never measures 100,000 rows.
  CDDatabaseStringGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  CDDatabaseStringGrid->verticalHeader()->setDefaultSectionSize(18);
  CDDatabaseStringGrid->viewport()->installEventFilter(this);
  // The model reads an empty list until the show loads the library.
  SetModel(new TLibraryTableModel(EmptyItems_, LibraryRows, this));

  connect(GridHeader, &QHeaderView::sectionClicked, this, [this](int logical) { CDDatabaseStringGridHeaderClick(logical); });
  connect(GridHeader, &QHeaderView::sectionMoved, this, [this] {
    // Applied once the header has finished its own move.
    QMetaObject::invokeMethod(this, [this] { CDDatabaseStringGridColumnMoved(); }, Qt::QueuedConnection);
  });
  connect(GridHeader, &QHeaderView::sectionResized, this, [this] {
    if (ApplyingLayout_ || !LibraryItems) return;
    StoreLibraryColumnWidths(*CDDatabaseStringGrid);
    ShowLibraryItemArtwork(CurrentRow());
  });
  connect(CDDatabaseStringGrid, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex &index) { GridDoubleClick(index.row()); });
  connect(CDDatabaseStringGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    ShowLibraryItemArtwork(CurrentRow());
    ShowGridTopOnSlider();
  });

  AlbumArtworkPanel = new QWidget(CDDatabaseStringGrid->viewport());
  AlbumArtworkPanel->setAutoFillBackground(true);
  AlbumArtworkPanel->hide();
  AlbumImage = new TAlbumImage([this] { ShowSelectedLibrarySongInfo(); }, AlbumArtworkPanel);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->addAction(QStringLiteral("View File Info"), this, &TVELMAP_DatabaseForm::ShowSelectedLibrarySongInfo);
  PopupMenu1->addAction(QStringLiteral("Open Containing Folder"), this, &TVELMAP_DatabaseForm::OpenContainingFolder1Click);
  PopupMenu1->addSeparator();
  PopupMenu1->addAction(QStringLiteral("Add Selected To Playlist"), this, &TVELMAP_DatabaseForm::AddSelectedToPlaylistClick);
  PopupMenu1->addSeparator();
  PopupMenu1->addAction(QStringLiteral("Search Library"), this, &TVELMAP_DatabaseForm::Find1Click);
  PopupMenu1->addAction(QStringLiteral("Sort Library"), this, &TVELMAP_DatabaseForm::Sort1Click);
  PopupMenu1->addSeparator();
  PopupMenu1->addAction(QStringLiteral("Remove Selected"), this, &TVELMAP_DatabaseForm::Remove1Click);
  VisibleColumnsPopupMenu = new QMenu(this);
  VisibleColumnsPopupMenu->addAction(QStringLiteral("Select Visible Columns"), this,
                                     &TVELMAP_DatabaseForm::VisibleColumnsSelectClick);
  ListButtonPopupMenu = new QMenu(this);
  ListButtonPopupMenu->addAction(QStringLiteral("Import Local CDDB"), this, &TVELMAP_DatabaseForm::ImportLocalCDDBFilesClick);
  ListButtonPopupMenu->addSeparator();
  ListButtonPopupMenu->addAction(QStringLiteral("Remove All Items !!!!!!"), this, &TVELMAP_DatabaseForm::RemoveAllItemsClick);
  GridHeader->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(GridHeader, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    HideMenuPanel();
    VisibleColumnsPopupMenu->popup(GridHeader->mapToGlobal(at));
  });

  Timer1 = new QTimer(this);
  Timer1->setInterval(400);
  connect(Timer1, &QTimer::timeout, this, &TVELMAP_DatabaseForm::Timer1Timer);
  Timer1Rest = TRestingTimer(Timer1);
}

TVELMAP_DatabaseForm::~TVELMAP_DatabaseForm() {
  if (LibraryForm == this) LibraryForm = nullptr;
  if (SkinForms.Library == this) {
    SkinForms.Library = nullptr;
    SkinForms.LibraryScrollBox = nullptr;
    SkinForms.LibraryGrid = nullptr;
    SkinForms.LibraryArtworkPanel = nullptr;
  }
}

void TVELMAP_DatabaseForm::SetModel(TLibraryTableModel *Model) {
  TLibraryTableModel *Old = Model_;
  Model_ = Model;
  CDDatabaseStringGrid->setModel(Model_);
  delete Old;
  connect(CDDatabaseStringGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex &current) { ShowLibraryItemArtwork(current.row()); });
  // Every change of the list goes through the model (adds, removals, the
  // last entry's row, a reload after clearing), and so does a new list.
  const auto wake = [this] {
    Timer1Rest.Wake();
    if (LibraryItems && !ApplyingLayout_) {
      ListAsInFile_ = false;
      LibrarySave_.Changed();
      TestEventLog("library-changed");
    }
  };
  connect(Model_, &QAbstractItemModel::rowsInserted, this, wake);
  connect(Model_, &QAbstractItemModel::rowsRemoved, this, wake);
  connect(Model_, &QAbstractItemModel::modelReset, this, wake);
  connect(Model_, &QAbstractItemModel::dataChanged, this, wake);
  // A new list, or more or fewer rows, moves the grid's top on the slider's
  // scale; the slider follows once the grid has laid its rows out (one call
  // waiting at a time, however many rows an import adds).
  const auto follow = [this] {
    if (SliderFollowQueued_) return;
    SliderFollowQueued_ = true;
    QMetaObject::invokeMethod(this, [this] {
      SliderFollowQueued_ = false;
      ShowGridTopOnSlider();
    }, Qt::QueuedConnection);
  };
  connect(Model_, &QAbstractItemModel::rowsInserted, this, follow);
  connect(Model_, &QAbstractItemModel::rowsRemoved, this, follow);
  connect(Model_, &QAbstractItemModel::modelReset, this, follow);
  follow();
  Timer1Rest.Wake();
}

void TVELMAP_DatabaseForm::ApplyColumnLayout() {
  ApplyingLayout_ = true;
  Model_->SetColumnsOrder(Options_Lib_ColumnsOrderString.Value);
  // The order lives in the model: the header shows its columns unmoved.
  const QSignalBlocker Blocker(GridHeader);
  for (int Logical = 0; Logical < GridHeader->count(); ++Logical)
    if (GridHeader->visualIndex(Logical) != Logical) GridHeader->moveSection(GridHeader->visualIndex(Logical), Logical);
  SetLibraryColumnWidths(*CDDatabaseStringGrid);
  GridHeader->SortColumn = SortColumn;
  GridHeader->SortAscending = SortAscending;
  ApplyingLayout_ = false;
}

// Loads and removals of this many items give the freed heap back.
constexpr int ManyLibraryItems = 1000;

void TVELMAP_DatabaseForm::showEvent(QShowEvent *event) {
  if (event->spontaneous() && LibraryItems) {
    QWidget::showEvent(event);
    TSkinUnitTemplateForm::FormShow();
    return;
  }
  TSkinUnitTemplateForm::showEvent(event);
}

void TVELMAP_DatabaseForm::hideEvent(QHideEvent *event) {
  if (event->spontaneous()) {
    QWidget::hideEvent(event);
    TSkinUnitTemplateForm::FormHide();
    return;
  }
  TSkinUnitTemplateForm::hideEvent(event);
}

namespace {

// The program writes every setting at each save of the settings file, the
// library's column order among them, and every session that saved them also
// wrote the library file (each hide of the window does, the exit's too). So
// when the settings file holds that key, a missing library file has vanished
// and is told; without it (a first start, a settings file made by hand) the
// empty library says nothing.
bool LibraryFileWrittenBefore() {
  if (!QFileInfo::exists(SettingsFileName())) return false;
  TIniFile Ini(SettingsFileName());
  return Ini.Load() && Ini.KeyExists(Options_Lib_ColumnsOrderString.Section, Options_Lib_ColumnsOrderString.Key);
}

}  // namespace

void TVELMAP_DatabaseForm::FormShow() {
  TSkinUnitTemplateForm::FormShow();
  // Hidden and shown again while a long command ran: the list it works on
  // stays, and the hide that waited for it is called off.
  if (LibraryItems) {
    HideWaiting_ = false;
    return;
  }
  // Hidden and shown again while the file is read: the read under way fills it.
  if (LoadingLibrary_) return;
  if (!ParseLibraryColumnsOrder(Options_Lib_ColumnsOrderString.Value).Complete)
    Options_Lib_ColumnsOrderString.Value = QString::fromLatin1(DefaultLibraryColumnsOrder);
  SortAscending = false;
  SortColumn = -1;
  LastArtworkAlbum.clear();
  // Read into a list of its own while the events go on: the window shows no
  // library (and takes no adds) until the read is done.
  auto Loaded = std::make_unique<TLibraryItems>();
  LoadingLibrary_ = true;
  // A list an earlier hide handed to the writer is in the file before the
  // file is read again (a road out ends that wait as it ends the read).
  if (!LibraryWriter_.WaitWhileWaiting() || !isVisible()) {
    LoadingLibrary_ = false;
    return;
  }
  const TLibraryLoadResult Read = LoadLibraryFromFile(*Loaded, LibraryFileName(), LibraryFileWrittenBefore());
  LoadingLibrary_ = false;
  // A road out ended the read, or the window was hidden meanwhile: it holds
  // no list, so nothing is written back.
  if (Read.Cancelled || !isVisible()) return;
  LibraryItems = std::move(Loaded);
  ListAsInFile_ = Read.AsInFile;
  LibraryRows.Reset(LibraryItems->Count());
  SetModel(new TLibraryTableModel(*LibraryItems, LibraryRows, this));
  ApplyColumnLayout();
  ShowLibraryItemArtwork(-1);
  // Reading a large file leaves its bytes and parse buffers free inside the heap.
  if (LibraryItems->Count() >= ManyLibraryItems) malloc_trim(0);
}

void TVELMAP_DatabaseForm::SaveShownLibrary() {
  // A snapshot, nothing copied: a change meanwhile gives the list a copy of its own.
  if (LibraryItems) LibraryWriter_.Write(LibraryItems->Snapshot(), LibraryFileName());
}

bool TVELMAP_DatabaseForm::WriteLibraryFileIfMissing() {
  // A write under way makes the file (one of an empty list meanwhile would
  // make it look changed by another copy of the program).
  const bool onDisk = QFileInfo::exists(LibraryFileName());
  if (LibraryWriter_.Busy() || onDisk) return onDisk;
  // Never written (the window may not even have been opened): the library
  // is what the window shows, else empty.
  const bool failedBefore = FirstFileWriteStarted_;
  if (LibraryItems) {
    FirstFileWriteStarted_ = true;
    SaveShownLibrary();
    LibrarySave_.Cancel();
  } else {
    SaveLibraryToFile(TLibraryItems(), LibraryFileName());
  }
  return failedBefore || QFileInfo::exists(LibraryFileName());
}

void TVELMAP_DatabaseForm::FinishLibraryFile() {
  LibrarySave_.Flush();
  LibraryWriter_.Wait();
}

void TVELMAP_DatabaseForm::FormHide() {
  TSkinUnitTemplateForm::FormHide();
  if (LongCommandRunning_) {
    // The command works on the list and the model: it is asked to stop, and
    // they go once it has returned.
    HideWaiting_ = true;
    if (StopLongCommand_) *StopLongCommand_ = true;
  } else {
    SaveAndFreeLibrary();
  }
  AlbumArtworkPanel->hide();
  if (SkinForms.Deck)
    if (QWidget *deck = SkinForms.Deck->SkinFormWidget()) deck->update();
}

void TVELMAP_DatabaseForm::SaveAndFreeLibrary() {
  if (!LibraryItems) return;
  StoreLibraryColumnWidths(*CDDatabaseStringGrid);
  LibrarySave_.Cancel();
  // A list unchanged since its file was read whole, and a file as it was
  // then, are left as they are: a long library's write would hold the close
  // for nothing.
  const bool Write = !ListAsInFile_ || !OwnFileAsLeft(LibraryFileName());
  // The view goes back to an empty list before the library is freed.
  LibraryRows.Clear();
  SetModel(new TLibraryTableModel(EmptyItems_, LibraryRows, this));
  ApplyColumnLayout();
  const bool many = LibraryItems->Count() >= ManyLibraryItems;
  TLibraryFileWriter::TSnapshot Entries = LibraryItems->Snapshot();
  LibraryItems.reset();
  if (!Write) {
    Entries.reset();
    if (many) malloc_trim(0);  // the freed list goes back to the system
    return;
  }
  // Written on the writer's thread, after any list handed to it before;
  // holding the list's last snapshot, it frees the list once written.
  LibraryWriter_.Write(std::move(Entries), LibraryFileName(), many);
}

void TVELMAP_DatabaseForm::resizeEvent(QResizeEvent *event) {
  TSkinUnitTemplateForm::resizeEvent(event);
  FormResize();
}

void TVELMAP_DatabaseForm::FormResize() {
  if (!SkinLoaded) return;
  const int left = SkinControls[CDDatabaseForm_DBVerticalLeftImage].Width;
  const int top = SkinControls[CDDatabaseForm_DBTitleBarLeftImage].Height;
  const int width = std::max(0, this->width() - left - SkinControls[CDDatabaseForm_DBVerticalRightImage].Width);
  const int height = std::max(0, this->height() - top - SkinControls[CDDatabaseForm_DBBottomLeftImage].Height);
  DBScrollBox->setGeometry(left, top, width, height);
  // 20 pixels wider than the box: the grid's own scroll bar lies outside it;
  // the skin's slider scrolls the grid.
  CDDatabaseStringGrid->setGeometry(0, 0, width + 20, height);
  HideMenuPanel();
  InvalidateSkinForm();
}

void TVELMAP_DatabaseForm::Timer1Timer() {
  const QString Text = QStringLiteral("Total Songs: %1").arg(LibraryItems ? LibraryItems->Count() : 0);
  if (GetControlText(CDDatabaseForm_DBTextWindow) == Text) {
    Timer1Rest.Rest();
    return;
  }
  SetControlText(CDDatabaseForm_DBTextWindow, Text);
  InvalidateSkinForm();
}

void TVELMAP_DatabaseForm::CDDatabaseStringGridHeaderClick(int GridColumn) { SortByGridColumn(GridColumn); }

void TVELMAP_DatabaseForm::SortByGridColumn(int GridColumn) {
  SortAscending = !SortAscending;
  Model_->SortByGridColumn(GridColumn, SortAscending);
  SortColumn = GridColumn;
  GridHeader->SortColumn = SortColumn;
  GridHeader->SortAscending = SortAscending;
  GridHeader->viewport()->update();
  ShowLibraryItemArtwork(CurrentRow());
}

void TVELMAP_DatabaseForm::CDDatabaseStringGridColumnMoved() {
  // Widths first: they are kept by column, whatever its place.
  StoreLibraryColumnWidths(*CDDatabaseStringGrid);
  std::vector<int> Order;
  // The sorted column is followed by itself, not by its place: a column
  // dragged in front of Index lands behind it, and Index dragged away comes
  // back first, so the drag's places do not say where the columns end up.
  int SortedColumn = SortColumn == 0 ? 0 : -1;
  for (int Visual = 0; Visual < GridHeader->count(); ++Visual) {
    const int Logical = GridHeader->logicalIndex(Visual);
    const int Id = Model_->ColumnId(Logical);
    if (Id <= idLib_Index) continue;  // the Index column always stays first
    Order.push_back(Id);
    if (Logical == SortColumn) SortedColumn = int(Order.size());
  }
  Options_Lib_ColumnsOrderString.Value = LibraryColumnsOrderText(Order);
  SortColumn = SortedColumn;
  ApplyColumnLayout();
  ShowLibraryItemArtwork(CurrentRow());
}

int TVELMAP_DatabaseForm::CurrentRow() const {
  const QModelIndex Current = CDDatabaseStringGrid->currentIndex();
  return Current.isValid() ? Current.row() : -1;
}

void TVELMAP_DatabaseForm::SelectRows(int First, int Last) {
  const int Column = std::max(CDDatabaseStringGrid->currentIndex().column(), 0);
  QItemSelectionModel *Selection = CDDatabaseStringGrid->selectionModel();
  Selection->setCurrentIndex(Model_->index(First, Column), QItemSelectionModel::NoUpdate);
  Selection->select(QItemSelection(Model_->index(First, 0), Model_->index(Last, Model_->columnCount() - 1)),
                    QItemSelectionModel::ClearAndSelect);
}

void TVELMAP_DatabaseForm::GridRightPress(int Row) {
  int Top = -1, Bottom = -1;
  for (const QModelIndex &Selected : CDDatabaseStringGrid->selectionModel()->selectedRows()) {
    Top = Top < 0 ? Selected.row() : std::min(Top, Selected.row());
    Bottom = std::max(Bottom, Selected.row());
  }
  // The commands act on the row under the pointer unless it is part of the
  // selection the user made.
  if (Row >= 0 && (Top < 0 || Row < Top || Row > Bottom)) {
    SelectRows(Row, Row);
    Top = Bottom = Row;
  }
  SelectionTop = Top;
  SelectionBottom = Bottom;
}

bool TVELMAP_DatabaseForm::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched != CDDatabaseStringGrid->viewport()) return TSkinUnitTemplateForm::eventFilter(Watched, Event);
  if (Event->type() == QEvent::MouseButtonPress) {
    HideMenuPanel();
    auto *Mouse = static_cast<QMouseEvent *>(Event);
    if (Mouse->button() != Qt::RightButton) return false;
    GridRightPress(CDDatabaseStringGrid->rowAt(Mouse->position().toPoint().y()));
    return true;
  }
  if (Event->type() == QEvent::MouseButtonRelease) {
    auto *Mouse = static_cast<QMouseEvent *>(Event);
    if (Mouse->button() != Qt::RightButton) return false;
    if (CDDatabaseStringGrid->rowAt(Mouse->position().toPoint().y()) >= 0)
      PopupMenu1->popup(Mouse->globalPosition().toPoint());
    return true;
  }
  return false;
}

void TVELMAP_DatabaseForm::GridDoubleClick(int Row) {
  if (Row >= 0 && LibraryItems && !LibraryItems->IsEmpty()) AddLibraryRowToPlaylist(Row);
}

void TVELMAP_DatabaseForm::ShowSelectedLibrarySongInfo() {
  if (!LibraryItems) return;
  const int Index = LibraryRows.IndexOfRow(CurrentRow());
  if (Index < 0 || Index >= LibraryItems->Count()) {
    ShowLibraryIndexError();
    return;
  }
  const TLibraryEntry &Entry = LibraryItems->Entry(Index);
  const QString Path = Entry.FullPathAndFilename();
  TPlayListBoxItem Item = NewPlayListBoxItem(Path);
  // A CD entry names its disc: the stored entry, not the drive's disc.
  const std::optional<QString> DiscId = IsLibraryCDTrack(Entry) ? std::optional<QString>(Entry.CDDB_ID()) : std::nullopt;
  if (PlaylistEditorForm) PlaylistEditorForm->ShowFileInfo(Path, Item, true, DiscId);
  // The picture may have been installed from the tag dialog.
  LastArtworkAlbum.clear();
  ShowLibraryItemArtwork(CurrentRow());
}

void TVELMAP_DatabaseForm::OpenContainingFolder1Click() {
  if (!LibraryItems) return;
  const int Index = LibraryRows.IndexOfRow(CurrentRow());
  if (Index < 0 || Index >= LibraryItems->Count()) {
    ShowLibraryIndexError();
    return;
  }
  OpenLibraryEntryFolder(LibraryItems->Item(Index));
}

void TVELMAP_DatabaseForm::AddLibraryRowToPlaylist(int Row) {
  if (!LibraryItems) return;
  const QStringList Paths = LibraryAlbumPaths(*LibraryItems, LibraryRows.IndexOfRow(Row));
  if (!Paths.isEmpty()) ProccessAddedFiles(Paths, true);
}

void TVELMAP_DatabaseForm::AddSelectedToPlaylistClick() {
  if (!LibraryItems || SelectionTop < 0) return;
  const QStringList Paths = LibraryRowsPaths(*LibraryItems, LibraryRows, SelectionTop, SelectionBottom);
  if (!Paths.isEmpty()) ProccessAddedFiles(Paths, true);
}

void TVELMAP_DatabaseForm::Find1Click() {
  if (FindDialogForm1) RunLibraryDialog(*FindDialogForm1);
}

void TVELMAP_DatabaseForm::Sort1Click() {
  if (!SortDialogForm || RunLibraryDialog(*SortDialogForm) != QDialog::Accepted) return;
  if (SortDialogForm->ChosenGridColumn() >= 0) SortByGridColumn(SortDialogForm->ChosenGridColumn());
}

void TVELMAP_DatabaseForm::Remove1Click() {
  if (!LibraryItems || SelectionTop < 0) return;
  // No malloc_trim here: walking the heap would freeze the window longer than
  // the removal itself; the freed entries' memory serves the next adds.
  Model_->DeleteRows(SelectionTop, SelectionBottom);
  CDDatabaseStringGrid->selectionModel()->clearSelection();
  SelectionTop = SelectionBottom = -1;
  ShowLibraryItemArtwork(CurrentRow());
}

void TVELMAP_DatabaseForm::RemoveAllItemsClick() {
  if (!LibraryItems) return;
  const bool many = LibraryItems->Count() >= ManyLibraryItems;
  ClearLibraryItems(*LibraryItems, LibraryRows);
  Model_->Reload();
  if (many) malloc_trim(0);
  SelectionTop = SelectionBottom = -1;
  ShowLibraryItemArtwork(-1);
}

void TVELMAP_DatabaseForm::VisibleColumnsSelectClick() {
  if (LibraryDisplayItemsForm) RunLibraryDialog(*LibraryDisplayItemsForm);
  ShowLibraryItemArtwork(CurrentRow());
}

void TVELMAP_DatabaseForm::ImportLocalCDDBFilesClick() {
  // Its progress dialog lets events run: a second click may arrive inside it.
  if (!LibraryItems || LongCommandRunning_) return;
  TProgressDialogForm Progress(this);
  Progress.setWindowTitle(QStringLiteral("Loading local freedb CD Entries"));
  Progress.show();
  LongCommandRunning_ = true;
  StopLongCommand_ = &Progress.Cancelled;
  ImportLocalCDDBFiles(
      *Model_, ProgramFolderPath() + QStringLiteral("/localcddatabase"),
      [&Progress](int Step, const QString &Text) {
        Progress.UpdateProgressDialog(Step, Text);
        return Progress.Cancelled;
      },
      [&Progress] { return Progress.KeepAnswering(); });
  StopLongCommand_ = nullptr;
  LongCommandRunning_ = false;
  Progress.hide();
  // A hide that came meanwhile runs now; a show after it has called it off.
  if (HideWaiting_) {
    HideWaiting_ = false;
    if (!isVisible()) SaveAndFreeLibrary();
  }
}

void TVELMAP_DatabaseForm::ScrollGridToSlider() {
  const int Top = GridTopRowForSlider(CDDatabaseForm_DBScrollImage, Model_->rowCount()) - 1;
  const QModelIndex At = Model_->index(std::clamp(Top, 0, std::max(Model_->rowCount() - 1, 0)), 0);
  // The slider stays where the user holds it, not where the row it asked
  // for puts it back.
  ScrollingToSlider_ = true;
  CDDatabaseStringGrid->scrollTo(At, QAbstractItemView::PositionAtTop);
  ScrollingToSlider_ = false;
}

void TVELMAP_DatabaseForm::ShowGridTopOnSlider() {
  if (ScrollingToSlider_ || !SkinLoaded) return;
  const QScrollBar *Bar = CDDatabaseStringGrid->verticalScrollBar();
  const int Top = std::max(0, CDDatabaseStringGrid->rowAt(0));
  const int Value = SliderValueForGridTop(Top, Model_->rowCount(), Bar->value() >= Bar->maximum());
  if (GetControlValue(CDDatabaseForm_DBScrollImage) == Value) return;
  SetControlValue(CDDatabaseForm_DBScrollImage, Value);
  InvalidateSkinForm();
}

void TVELMAP_DatabaseForm::PopupListButtonMenu(const QPoint &ButtonTopLeft) {
  // Opened over the button, "Remove All Items" would lie under the pointer
  // that has just clicked it.
  ListButtonPopupMenu->popup(ButtonTopLeft - QPoint(0, ListButtonPopupMenu->sizeHint().height()));
}

bool TVELMAP_DatabaseForm::AddPlaylistItem(const TPlayListBoxItem &Item) {
  if (!LibraryItems) return false;
  QString DiscId;
  if (ExtractFileExtension(Item.PlaylistItemFileName).toUpper() == QLatin1String(".CDA") && VELMAP_AUDIOVIDEO_API_GetCDDiscID) {
    CDDiscIDFileName = Item.PlaylistItemFileName;
    VELMAP_AUDIOVIDEO_API_GetCDDiscID();
    DiscId = CDDBDiscID;
  }
  return Model_->AddSong(LibraryItemFromPlaylistItem(Item, DiscId));
}

void TVELMAP_DatabaseForm::ShowLibraryItemArtwork(int Row) {
  const int ArtworkColumn = Model_->GridColumnOf(idLib_DisplayArtWork);
  const bool Visible = ArtworkColumn >= 0 && !GridHeader->isSectionHidden(ArtworkColumn) && LibraryItems &&
                       !LibraryItems->IsEmpty();
  if (Visible && Row > -1) {
    const QRect Cell = CDDatabaseStringGrid->visualRect(Model_->index(Row, ArtworkColumn));
    const int Side = Cell.width();
    const int GridHeight = CDDatabaseStringGrid->viewport()->height();
    int Top = Cell.top();
    if (Top + Side > GridHeight) Top = Cell.height() + Side < GridHeight ? GridHeight - Side : 1;
    AlbumArtworkPanel->setGeometry(Cell.left(), Top, Side, Side);
    AlbumImage->setGeometry(0, 0, Side, Side);
  }
  const int Index = LibraryRows.IndexOfRow(Row);
  if (Visible && Index >= 0 && Index < LibraryItems->Count()) {
    const TLibraryEntry &Item = LibraryItems->Entry(Index);
    if (AsciiUpperCase(Item.AlbumName()) != AsciiUpperCase(LastArtworkAlbum) || AlbumImage->pixmap().isNull()) {
      const QString Reference =
          IsLibraryCDTrack(Item) ? ProgramFolderPath() + QStringLiteral("/cdartwork/") : Item.FullPathAndFilename();
      QImage Picture;
      ShowArtworkImage(Reference, Item.ArtistName(), Item.AlbumName(), Picture, NoArtworkPictureFile);
      AlbumImage->setPixmap(QPixmap::fromImage(Picture));
      LastArtworkAlbum = Item.AlbumName();
    }
  }
  AlbumArtworkPanel->setVisible(Visible && Row > -1);
}

void CreateDatabaseForm() {
  if (LibraryForm) return;
  LibraryForm = new TVELMAP_DatabaseForm();
  SkinForms.Library = LibraryForm;
  SkinForms.LibraryScrollBox = LibraryForm->DBScrollBox;
  SkinForms.LibraryGrid = LibraryForm->CDDatabaseStringGrid;
  SkinForms.LibraryArtworkPanel = LibraryForm->AlbumArtworkPanel;
  DeckHooks().EnableLibraryTimer = EnableLibraryTimer;
  DeckHooks().WriteLibraryFileIfMissing = [] { return !LibraryForm || LibraryForm->WriteLibraryFileIfMissing(); };
  TCommandHooks &Commands = CommandHooks();
  Commands.ScrollLibraryGridToSlider = [] { if (LibraryForm) LibraryForm->ScrollGridToSlider(); };
  Commands.ShowLibrarySearchDialog = [] { if (LibraryForm) LibraryForm->Find1Click(); };
  Commands.ShowLibrarySortDialog = [] { if (LibraryForm) LibraryForm->Sort1Click(); };
  Commands.ShowSelectedLibrarySongInfo = [] { if (LibraryForm) LibraryForm->ShowSelectedLibrarySongInfo(); };
  Commands.PopupLibraryListMenu = [](const QPoint &At) { if (LibraryForm) LibraryForm->PopupListButtonMenu(At); };
  PlaylistEditorHooks().ShowLibraryWindow = ShowLibraryWindowThroughToggle;
  PlaylistEditorHooks().AddSongToLibrary = [](const TPlayListBoxItem &Item) {
    if (LibraryForm) LibraryForm->AddPlaylistItem(Item);
  };
}

void CreateSortDialogForm() {
  if (!SortDialogForm && LibraryForm) SortDialogForm = new TSortDialogForm(LibraryForm->CDDatabaseStringGrid, LibraryForm);
}

void CreateLibraryDisplayItemsForm() {
  if (!LibraryDisplayItemsForm && LibraryForm)
    LibraryDisplayItemsForm = new TLibraryDisplayItemsForm(LibraryForm->CDDatabaseStringGrid, LibraryForm);
}

void CreateFindDialogForm1() {
  if (!FindDialogForm1 && LibraryForm) FindDialogForm1 = new TFindDialogForm1(LibraryForm->CDDatabaseStringGrid, LibraryForm);
}

void EnableLibraryTimer(bool Enabled) {
  if (LibraryForm) LibraryForm->Timer1Rest.Switch(Enabled);
}

void ShowLibraryWindowThroughToggle() {
  // The list is what an add needs; a minimised window still holds it.
  if (!LibraryForm || LibraryForm->LibraryItems) return;
  SetControlChecked(DeckForm_DBButton, true);
  DeckForm_DBButtonClick();
}
