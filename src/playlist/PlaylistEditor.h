#pragma once
// The skinned playlist window. It shows the program's playlist (PlayListBox)
// inside the skin's frame, draws each line in the skin's playlist colours,
// reads a line's tags the first time the line is drawn, lets the user move
// the selected lines by dragging with the right mouse button, and offers the
// playlist's three pop-up menus. Its 400 ms timer shows the entry count and
// the total playing time in the window's two text windows.
//
// Tags are never read inside a paint event: drawing only queues the unread
// lines it drew, and the queue is worked off one line per event-loop turn.
#include "engine/EngineApi.h"
#include "plugins/PlaylistEntry.h"
#include "core/RestingTimer.h"
#include "skin/SkinWindow.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QMenu;
class QMimeData;
class QTimer;
class TPlaylistEditorForm;

// Globals of the playlist editor.
extern bool TagFillingBusy;            // a line's tags are being read
extern int32_t PlaylistDragIndex;      // line under the right button during a drag; -1 none
extern int32_t PlaylistRightPressIndex;  // line where the right button went down

// What the window asks of parts built elsewhere; an empty hook does nothing.
struct TPlaylistEditorHooks {
  // The tag dialog shown modally for a line; true when it closed with
  // "Update Playlist". Empty: the entry is refreshed and its tags shown in a
  // message box.
  std::function<bool(const QString &DisplayFileName, const QString &SourceFileName, TPlayListBoxItem &Item)>
      ShowTagDialog;
  // The media library: shows its window, adds one entry.
  std::function<void()> ShowLibraryWindow;
  std::function<void(const TPlayListBoxItem &Item)> AddSongToLibrary;
};
TPlaylistEditorHooks &PlaylistEditorHooks();

// The owner-drawn list of the window (the list box of the playlist): draws
// the visible lines of PlayListBox and passes mouse, key and drop events to
// the window.
class TPlaylistListBox : public QWidget {
  Q_OBJECT
public:
  TPlaylistListBox(TPlaylistEditorForm *form, QWidget *parent);
  // The line at a point of the list; -1 below the last line.
  int LineAt(int y) const;
  int ItemHeight() const;
  // Width of the lines: the last 20 pixels stand for the list's own scroll
  // bar, which lies outside the visible part of the scroll box.
  int LineWidth() const;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  TPlaylistEditorForm *form_;
};

class TPlaylistEditorForm : public TSkinUnitTemplateForm {
  Q_OBJECT
public:
  explicit TPlaylistEditorForm(QWidget *parent = nullptr);
  ~TPlaylistEditorForm() override;

  QTimer *Timer1 = nullptr;  // 400 ms: the count and total time texts; rests while they stand
  TRestingTimer Timer1Rest;
  QWidget *PLScrollBox = nullptr;
  TPlaylistListBox *PlayListBoxView = nullptr;
  QMenu *ClickFilePopupMenu = nullptr;
  QMenu *SortPlaylistBoxPopupMenu = nullptr;
  QMenu *DisplayMethodPopupMenu = nullptr;

  // ---- Events ----
  void FormShow() override;
  void FormHide() override;
  // How many lines of the list the window shows whole (at least one).
  int WholeLinesShown() const;
  void SkinLoadFinished() override { Timer1Rest.Wake(); }
  void FormResize();
  void FormDropFiles(const QStringList &FileNames);
  // Shows the count and total time (or that tags are being read); a tick
  // that changes neither text lets the timer rest until the playlist changes.
  void Timer1Timer();
  void PlayListBoxDrawItem(QPainter &Canvas, int Index, const QRect &Rect);
  void PlayListBoxMouseDown(Qt::MouseButton Button, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers,
                            const QPoint &Point);
  void PlayListBoxMouseMove(Qt::MouseButtons Buttons, const QPoint &Point);
  void PlayListBoxMouseUp(Qt::MouseButton Button, const QPoint &Point, const QPoint &GlobalPoint);
  // Enter plays, Delete removes, Ctrl+A selects all; Up, Down, Home, End,
  // Page Up and Page Down focus and select a line and the view follows it.
  void PlayListBoxKeyDown(int Key, Qt::KeyboardModifiers Shift);
  // Scrolls the list (and its skin slider) the least that shows Line.
  void ShowListLine(int Line);
  void PlayListBoxDblClick();

  // ---- Tags on first drawing ----
  // Queued by the drawing; read on the reader thread one line at a time,
  // the line showing its file name until its read comes back.
  void QueueLineTags(int Index);
  // Reads a line now, the main thread waiting in its event loop.
  void FillPlaylistLineTags(int Index);
  // A background read came back (main thread).
  void LineReadDone(int Index, const TPlayListBoxItem &Item);
  // Reads every queued line now, the one on the reader thread included
  // (tests and shut-down).
  void FillQueuedLineTags();

  // ---- Menu handlers and operations ----
  void ShowPlaylistFileInfo(bool AskFreedb);
  // DiscId: a library CD entry's stored disc, used instead of the drive's.
  void ShowFileInfo(const QString &FileName, TPlayListBoxItem &Item, bool AskFreedb,
                    const std::optional<QString> &DiscId = std::nullopt);
  void OpenContainingFolder1Click();
  void AddFileToLibraryOfSongs(int Index);
  void AddSelectedFilesToLibraryOfSongs();
  void AddURLToFavourites(int Index);
  void AddSelectedURLsToFavourites();
  void ConvertSelectedFile(int Index);
  void SortBy(uint8_t SortMode);
  void SetDrawMethod(int Method);
  void SetShowCounter(bool Show);
  // The list changed or looks different: scroll bar and repaint.
  void PlaylistChanged();

  void PopupSortMenu(const QPoint &GlobalPoint);
  void PopupDisplayMethodMenu(const QPoint &GlobalPoint);

  // The two add dialogs and the load and save commands (controls 125, 126).
  void AddFilesToPlayListWithOpenDialog();
  void AddDirToPlayList();
  void LoadPlaylistCommand();
  void SavePlaylistCommand();
  void ProccessAddedFiles(const QStringList &List, bool AskFreedb);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  void BuildMenus();
  void ScheduleTagFilling();
  void StartNextLineRead();
  QSet<int> pendingTagLines_;
  bool tagFillingScheduled_ = false;
  // A line's read is on the reader thread, queued in its generation (a stop
  // of the reader drops it).
  bool lineReadRunning_ = false;
  // A member line's extraction is waited for: the events of its wait start
  // no other line's read (the same line, drawn again, would nest for ever).
  bool memberLineReading_ = false;
  unsigned lineReadGeneration_ = 0;
};

extern TPlaylistEditorForm *PlaylistEditorForm;
// Creates the window, registers it with the skin engine and connects it to
// the playlist and the adding operations.
void CreatePlaylistEditorForm();
// The window's timer, switched with the other windows' timers.
void EnablePlaylistEditorTimer(bool Enabled);
// Reads the tags, length, size and date of line Index once (as its first
// drawing does), with or without the window; read lines, CD tracks and
// lines out of range are left alone.
void FillPlaylistEntryTags(int Index);


// The output name of a converted CD track: the CD track format filled from
// the record. A tag's "/" or "\" becomes "_", so only the format's own
// delimiters make folders.
QString ConvertedCDTrackName(const TPlayListBoxItem &Item, const QString &Format);
// The encoder's tag record of a line; its track is the line's own number.
TVELMAP_AUDIOVIDEO_API_AudioFileTags ConversionTags(const TPlayListBoxItem &Item);
