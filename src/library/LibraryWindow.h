#pragma once
// The media library window: a skinned window whose grid is a Qt table view
// over the library model. The library lives from the window's show (the file
// is read on a thread of ours while the window waits, painting) to its hide
// (the list goes to the writer's thread, which writes the file back and
// frees it).
// After a load, a hide or a "Remove All" of many entries the freed heap goes
// back to the system (malloc_trim), as it does for the playlist.
#include <QPointer>
#include <memory>

#include "core/DelayedSave.h"
#include "library/LibraryFileWriter.h"
#include "library/LibraryGridView.h"
#include "library/LibraryTableModel.h"
#include "core/RestingTimer.h"
#include "skin/SkinWindow.h"

class QLabel;
class QMenu;
class QTableView;
class QTimer;
struct TPlayListBoxItem;

class TVELMAP_DatabaseForm : public TSkinUnitTemplateForm {
  Q_OBJECT
public:
  explicit TVELMAP_DatabaseForm(QWidget *parent = nullptr);
  ~TVELMAP_DatabaseForm() override;

  QWidget *DBScrollBox = nullptr;
  QTableView *CDDatabaseStringGrid = nullptr;
  TLibraryHeaderView *GridHeader = nullptr;
  QWidget *AlbumArtworkPanel = nullptr;
  QLabel *AlbumImage = nullptr;  // double click: file information
  QTimer *Timer1 = nullptr;      // 400 ms, created stopped; rests while its text stands
  TRestingTimer Timer1Rest;
  QMenu *PopupMenu1 = nullptr;               // rows
  QMenu *VisibleColumnsPopupMenu = nullptr;  // header
  QMenu *ListButtonPopupMenu = nullptr;      // the skin's list button

  // The list and its rows exist only while the window is shown.
  std::unique_ptr<TLibraryItems> LibraryItems;
  TLibraryGridRows LibraryRows;
  TLibraryTableModel *Model() const { return Model_; }

  bool SortAscending = false;  // direction of the last sort, one flag for all columns
  int SortColumn = -1;         // grid column of the last sort
  // The selected data rows at the last right-button press.
  int SelectionTop = -1;
  int SelectionBottom = -1;
  QString LastArtworkAlbum;  // album the artwork panel shows

  void FormShow() override;
  void FormHide() override;
  // Writes the library file when it was never written: the settings file,
  // once the program wrote it, says that the library file exists too.
  // Whether the file is on disk now (not while the writer's thread makes it).
  bool WriteLibraryFileIfMissing();
  // The program ends without hiding this window: a change that waits is
  // handed to the writer, and this returns once the file is on disk and the
  // writer's thread joined.
  void FinishLibraryFile();
  void SkinLoadFinished() override { Timer1Rest.Wake(); }
  void FormResize();
  // "Total Songs: N"; a tick that leaves the text as it was lets the timer
  // rest until the grid's model reports a change of its rows.
  void Timer1Timer();
  void CDDatabaseStringGridHeaderClick(int GridColumn);
  // Sorts by a grid column, reversing the one direction flag.
  void SortByGridColumn(int GridColumn);
  // A header was dragged to a new place: the order setting takes the
  // header's order and the sort marker stays on the column it sorted.
  void CDDatabaseStringGridColumnMoved();
  // A press of the right button on a data row: the row under the pointer
  // becomes the selection unless it is already part of it.
  void GridRightPress(int Row);
  void GridDoubleClick(int Row);

  // The commands of the menus.
  void ShowSelectedLibrarySongInfo();
  void OpenContainingFolder1Click();
  void AddLibraryRowToPlaylist(int Row);
  void AddSelectedToPlaylistClick();
  void Find1Click();
  void Sort1Click();
  void Remove1Click();
  void VisibleColumnsSelectClick();
  void ImportLocalCDDBFilesClick();
  void RemoveAllItemsClick();
  void ScrollGridToSlider();
  // The skin's slider follows the grid moved by keys or the wheel.
  void ShowGridTopOnSlider();
  // The list button's menu, opened above the button whose top left is given.
  void PopupListButtonMenu(const QPoint &ButtonTopLeft);

  // Adds a playlist entry (the disc id of a CD track asked from the engine);
  // false for a duplicate or while no library is loaded.
  bool AddPlaylistItem(const TPlayListBoxItem &Item);
  // Places the artwork panel over the ArtWork cell of a data row and shows
  // the album's picture in it.
  void ShowLibraryItemArtwork(int Row);
  int CurrentRow() const;

  // True while a command that lets events run as it works (the local CD
  // import, whose progress dialog keeps Cancel answering) is under way.
  bool LongCommandRunning() const { return LongCommandRunning_; }

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  // Only the program's own shows and hides open and close the library: a
  // window the window manager minimised keeps its list (and its sort), so an
  // add to it still lands.
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  void SetModel(TLibraryTableModel *Model);
  void ApplyColumnLayout();
  void SelectRows(int First, int Last);
  // Stores the widths, hands the list to the writer (which frees it once
  // written) and lets go of it.
  void SaveAndFreeLibrary();

  TLibraryTableModel *Model_ = nullptr;
  TLibraryItems EmptyItems_;  // what the model reads while no library is loaded
  bool ApplyingLayout_ = false;
  bool ScrollingToSlider_ = false;
  bool SliderFollowQueued_ = false;
  // A hide during a long command asks it to stop and waits for it to return
  // before the list goes; a show before then keeps the list; the command
  // does not start a second time inside itself.
  bool LongCommandRunning_ = false;
  bool HideWaiting_ = false;
  bool *StopLongCommand_ = nullptr;
  // The show's read of the file runs (its wait processes events).
  bool LoadingLibrary_ = false;
  // The never-written library file was handed to the writer once: after a
  // write that failed (and said so) the next try no longer holds the
  // settings' delayed save back, which would try again every second.
  bool FirstFileWriteStarted_ = false;
  // The list holds the file as the show read it, unchanged since.
  bool ListAsInFile_ = false;
  // Changes of the shown library reach its file a moment later, not only at
  // the window's hide: a crash meanwhile keeps them. The file is written on
  // the writer's thread, the hide's last write too (after those before it);
  // the next show waits for it before it reads the file.
  void SaveShownLibrary();
  TLibraryFileWriter LibraryWriter_;
  TDelayedSave LibrarySave_{[this] { SaveShownLibrary(); }};
};

extern TVELMAP_DatabaseForm *LibraryForm;

// Creates the window, registers it and its grid with the skin engine and
// fills the hooks of the deck, the commands and the playlist editor.
void CreateDatabaseForm();
// The dialogs of the library, created after the window (they work on its grid).
void CreateSortDialogForm();
void CreateLibraryDisplayItemsForm();
void CreateFindDialogForm1();
void EnableLibraryTimer(bool Enabled);
// Shows the window through the deck's library toggle when it is hidden.
void ShowLibraryWindowThroughToggle();
