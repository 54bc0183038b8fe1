#include "playlist/PlaylistEditor.h"

#include "core/CommonRoutines.h"
#include "core/ReaderThread.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "engine/BassRecording.h"
#include "engine/EncoderList.h"
#include "engine/EngineApi.h"
#include "playlist/OpenURLDialog.h"
#include "playlist/PlaylistAdding.h"
#include "playlist/PlaylistBox.h"
#include "playlist/PlaylistCDTracks.h"
#include "playlist/PlaylistFindDialog.h"
#include "playlist/PlaylistItemTags.h"
#include "playlist/PlaylistLengthCount.h"
#include "dialogs/ConversionProgressDialog.h"
#include "core/TestEventLog.h"
#include "plugins/InputPluginHost.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinFiles.h"
#include "skin/SkinTextWindows.h"
#include "skin/SkinState.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>

bool TagFillingBusy = false;
// Reads of FillPlaylistEntryTags whose callers wait.
static int SyncTagReads = 0;
static void StoreLineTags(int Index, TPlayListBoxItem Item);
static void TagReadEnded();
int32_t PlaylistDragIndex = -1;
int32_t PlaylistRightPressIndex = -1;
TPlaylistEditorForm *PlaylistEditorForm = nullptr;

namespace {

// Width the list box's own scroll bar takes beside the lines.
constexpr int ListScrollBarWidth = 20;

bool IsCDTrackName(const QString &FileName) {
  return ExtractFileExtension(FileName).toUpper() == QLatin1String(".CDA");
}

// Extracts an archive member into "tempunzipped/info" (on a thread of ours
// while this one waits in its event loop: ExtractArchiveEntries); the
// extracted file or empty when that failed or a road out ended the wait.
QString ExtractMemberForInfo(const QString &MemberPath) {
  QString archive, member, archiveExtension;
  SplitArchiveFileName(MemberPath, archive, member, archiveExtension);
  const QString folder = TempUnzippedFolder() + QStringLiteral("/info");
  QDir().mkpath(folder);
  if (!ExtractArchiveEntries(archive, member, folder)) {
    QDir().rmdir(folder);  // only when empty: nothing of a refused member stays
    return QString();
  }
  for (const QString &candidate : {folder + QLatin1Char('/') + member, folder + QLatin1Char('/') + ExtractFileNameOnly(member)})
    if (QFileInfo(candidate).isFile() && IsInsideTempUnzipped(candidate)) return candidate;
  return QString();
}

// Refreshes a record from its file on the reader thread, going through an
// extracted copy for an archive member. False (Item as it was) when the file
// could not be reached or the wait was ended; MemberRefused: an archive
// member that could not be extracted (not for a road out), which no later
// read will reach either.
bool RefreshItemFromFile(const QString &FileName, TPlayListBoxItem &Item, bool *MemberRefused = nullptr) {
  const bool member = MediaTypeOfArchiveName(FileName) == VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES &&
                      !QFileInfo(FileName).isFile();
  const QString source = member ? ExtractMemberForInfo(FileName) : FileName;
  if (MemberRefused) *MemberRefused = member && source.isEmpty() && !LastArchiveUseCancelled();
  if (source.isEmpty()) return false;
  const std::optional<TPlayListBoxItem> read = ItemRefreshedFromFile(FileName, source, Item);
  if (member) DeleteFileIfExists(source);
  if (!read) return false;
  Item = *read;
  return true;
}

QString FileInfoText(const QString &FileName, const TPlayListBoxItem &Item) {
  int32_t minutes = 0, seconds = 0;
  SecondsToMinutesSeconds(Item.PlaylistItemPlaybackLength, minutes, seconds);
  return QStringLiteral("Filename: %1\nTitle: %2\nArtist: %3\nAlbum: %4\nTrack: %5\nGenre: %6\nYear: %7\nLength: %8")
      .arg(FileName, Item.PlaylistItemTitle, Item.PlaylistItemArtist, Item.PlaylistItemAlbum,
           QString::number(Item.PlaylistItemTrack), Item.PlaylistItemGenre, Item.PlaylistItemYear,
           QString::asprintf("%.2d:%.2d", minutes, seconds));
}

bool ListHasFocusedLine() { return PlayListBox.Count() > 0 && PlayListBox.ItemIndex >= 0 && PlayListBox.ItemIndex < PlayListBox.Count(); }

}  // namespace

TPlaylistEditorHooks &PlaylistEditorHooks() {
  static TPlaylistEditorHooks hooks;
  return hooks;
}

// ---- The list ----------------------------------------------------------------------------

TPlaylistListBox::TPlaylistListBox(TPlaylistEditorForm *form, QWidget *parent) : QWidget(parent), form_(form) {
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  setAutoFillBackground(false);
}

int TPlaylistListBox::ItemHeight() const { return std::max(1, int(PlaylistTextSettings.ItemHeight)); }

int TPlaylistListBox::LineWidth() const { return std::max(0, width() - ListScrollBarWidth); }

int TPlaylistListBox::LineAt(int y) const {
  if (y < 0) return -1;
  const int line = PlayListBox.TopIndex + y / ItemHeight();
  return line < PlayListBox.Count() ? line : -1;
}

void TPlaylistListBox::paintEvent(QPaintEvent *) {
  QPainter canvas(this);
  canvas.fillRect(rect(), palette().color(QPalette::Base));
  const int height = ItemHeight();
  int y = 0;
  for (int i = std::max(0, PlayListBox.TopIndex); i < PlayListBox.Count() && y < this->height(); ++i, y += height)
    form_->PlayListBoxDrawItem(canvas, i, QRect(0, y, LineWidth(), height));
}

void TPlaylistListBox::mousePressEvent(QMouseEvent *event) {
  setFocus();
  form_->PlayListBoxMouseDown(event->button(), event->buttons(), event->modifiers(), event->position().toPoint());
}

void TPlaylistListBox::mouseMoveEvent(QMouseEvent *event) {
  form_->PlayListBoxMouseMove(event->buttons(), event->position().toPoint());
}

void TPlaylistListBox::mouseReleaseEvent(QMouseEvent *event) {
  form_->PlayListBoxMouseUp(event->button(), event->position().toPoint(), event->globalPosition().toPoint());
}

void TPlaylistListBox::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) form_->PlayListBoxDblClick();
}

void TPlaylistListBox::keyPressEvent(QKeyEvent *event) { form_->PlayListBoxKeyDown(event->key(), event->modifiers()); }

void TPlaylistListBox::wheelEvent(QWheelEvent *event) {
  // The wheel moves the first visible line like the list box's own scrolling;
  // the skin's slider, which scrolls the list otherwise, shows where it is.
  const int steps = event->angleDelta().y() / 40;
  PlayListBox.TopIndex = std::clamp(PlayListBox.TopIndex - steps, 0, PlayListBox.LastTopIndex());
  SetControlValue(PlayListEditorForm_PLScrollImage, SliderValueForListBoxTop(PlayListBox));
  update();
  form_->InvalidateSkinForm();
}

void TPlaylistListBox::dragEnterEvent(QDragEnterEvent *event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TPlaylistListBox::dropEvent(QDropEvent *event) {
  event->acceptProposedAction();
  form_->FormDropFiles(DroppedFileNames(event->mimeData()));
}

// ---- The window --------------------------------------------------------------------------

TPlaylistEditorForm::TPlaylistEditorForm(QWidget *parent) : TSkinUnitTemplateForm(parent) {
  setWindowTitle(QStringLiteral("Playlist"));
  setAcceptDrops(true);
  Timer1 = new QTimer(this);
  Timer1->setInterval(400);
  connect(Timer1, &QTimer::timeout, this, &TPlaylistEditorForm::Timer1Timer);
  Timer1Rest = TRestingTimer(Timer1);
  PLScrollBox = new QWidget(this);
  PlayListBoxView = new TPlaylistListBox(this, PLScrollBox);
  BuildMenus();
}

TPlaylistEditorForm::~TPlaylistEditorForm() {
  if (PlaylistEditorForm == this) PlaylistEditorForm = nullptr;
  // A later skin load must not lay out a window that is gone.
  if (SkinForms.PlaylistEditor == this) {
    SkinForms.PlaylistEditor = nullptr;
    SkinForms.PlaylistScrollBox = nullptr;
    SkinForms.PlaylistBox = nullptr;
  }
}

void TPlaylistEditorForm::BuildMenus() {
  ClickFilePopupMenu = new QMenu(this);
  ClickFilePopupMenu->addAction(QStringLiteral("View Selected File Info"), this, [this] { ShowPlaylistFileInfo(true); });
  ClickFilePopupMenu->addAction(QStringLiteral("Open Containing Folder"), this, &TPlaylistEditorForm::OpenContainingFolder1Click);
  ClickFilePopupMenu->addSeparator();
  ClickFilePopupMenu->addAction(QStringLiteral("Add Selected Files To Library"), this,
                                &TPlaylistEditorForm::AddSelectedFilesToLibraryOfSongs);
  ClickFilePopupMenu->addAction(QStringLiteral("Add Selected URLs to Favourites"), this,
                                &TPlaylistEditorForm::AddSelectedURLsToFavourites);
  ClickFilePopupMenu->addSeparator();
  ClickFilePopupMenu->addAction(QStringLiteral("Search Playlist"), this, [] { ShowPlaylistFindDialog(); });
  ClickFilePopupMenu->addSeparator();
  ClickFilePopupMenu->addAction(QStringLiteral("Remove Selected"), this, [this] {
    RemoveSelectedPlaylistEntries(PlayListBox);
    PlaylistChanged();
  });
  ClickFilePopupMenu->addAction(QStringLiteral("Crop Selected"), this, [this] {
    CropPlaylistEntries(PlayListBox);
    PlaylistChanged();
  });
  ClickFilePopupMenu->addSeparator();
  ClickFilePopupMenu->addAction(QStringLiteral("Convert File(s) to..."), this, [this] {
    // The menu stays reachable while a conversion processes messages.
    if (ConversionRunning()) return;
    QList<int> selected;
    for (int i = 0; i < PlayListBox.Count(); ++i)
      if (PlayListBox.Selected(i)) selected << i;
    // An encoder that cannot convert is told once for the run.
    if (!selected.isEmpty() && EncoderOnlyRecords(Options_LastUsedEncoder.Value)) {
      Prompts().message(PromptKind::Error, QStringLiteral("Error"), ConversionEncoderRefusal(Options_LastUsedEncoder.Value));
      TestEventLog("conversion-run-refused", QString::number(selected.size()));
      return;
    }
    {
      // One run: the lines stay as they are until it returns, and a close
      // of the program cancels the rest of it.
      TConversionRun run;
      for (int i : selected) {
        if (run.Cancelled()) break;
        ConvertSelectedFile(i);
      }
    }
    ProcessPendingOpenedFiles();
  });

  SortPlaylistBoxPopupMenu = new QMenu(this);
  const struct {
    const char *caption;
    uint8_t mode;
  } sorts[] = {{"Sort By Song Title", 2}, {"Sort By Song Artist", 1}, {"Sort By Path and Filename", 0},
               {"Sort By File Name", 4},  {"Sort By File Extension", 5}, {"Sort By File Size", 6},
               {"Sort By File Date", 7}};
  for (const auto &sort : sorts) {
    const uint8_t mode = sort.mode;
    SortPlaylistBoxPopupMenu->addAction(QLatin1String(sort.caption), this, [this, mode] { SortBy(mode); });
  }
  SortPlaylistBoxPopupMenu->addSeparator();
  SortPlaylistBoxPopupMenu->addAction(QStringLiteral("Randomize List"), this, [this] {
    RandomizePlaylist(PlayListBox);
    PlaylistChanged();
  });
  SortPlaylistBoxPopupMenu->addAction(QStringLiteral("Reverse List"), this, [this] {
    ReversePlaylist(PlayListBox);
    PlaylistChanged();
  });

  DisplayMethodPopupMenu = new QMenu(this);
  DisplayMethodPopupMenu->addAction(QStringLiteral("Show Artist and Title"), this, [this] { SetDrawMethod(2); });
  DisplayMethodPopupMenu->addAction(QStringLiteral("Show Full File Names"), this, [this] { SetDrawMethod(0); });
  DisplayMethodPopupMenu->addAction(QStringLiteral("Show Only File Names"), this, [this] { SetDrawMethod(1); });
  DisplayMethodPopupMenu->addSeparator();
  DisplayMethodPopupMenu->addAction(QStringLiteral("Show Counter"), this, [this] { SetShowCounter(true); });
  DisplayMethodPopupMenu->addAction(QStringLiteral("Hide Counter"), this, [this] { SetShowCounter(false); });
  DisplayMethodPopupMenu->addSeparator();
  DisplayMethodPopupMenu->addAction(QStringLiteral("Search Playlist"), this, [] { ShowPlaylistFindDialog(); });
}

void TPlaylistEditorForm::FormShow() {
  TSkinUnitTemplateForm::FormShow();
  // Each skin load shows this window after reading the settings: the
  // remembered current entry becomes the focused line when none is, so Play
  // starts the entry drawn as current (a list still being read at start
  // does this once it is in).
  FocusCurrentPlaylistEntry(PlayListBox);
}

void TPlaylistEditorForm::FormHide() {
  TSkinUnitTemplateForm::FormHide();
  if (SkinForms.Deck) SkinForms.Deck->SkinFormWidget()->update();
}

void TPlaylistEditorForm::resizeEvent(QResizeEvent *event) {
  TSkinUnitTemplateForm::resizeEvent(event);
  FormResize();
}

void TPlaylistEditorForm::FormResize() {
  if (!SkinLoaded) return;
  const int left = SkinControls[PlayListEditorForm_PLVerticalLeftImage].Width;
  const int top = SkinControls[PlayListEditorForm_PLTitleBarLeftImage].Height;
  const int width = std::max(0, this->width() - left - SkinControls[PlayListEditorForm_PLVerticalRightImage].Width);
  const int height = std::max(0, this->height() - top - SkinControls[PlayListEditorForm_PLBottomLeftImage].Height);
  PLScrollBox->setGeometry(left, top, width, height);
  PlayListBoxView->setGeometry(0, SkinParameters.PlaylistEditorForm_PlayListBoxTopOffset, width + ListScrollBarWidth,
                               height);
  // A taller window shows more of the end of the list.
  PlayListBox.TopIndex = std::clamp(PlayListBox.TopIndex, 0, PlayListBox.LastTopIndex());
  PlayListBoxView->update();
  HideMenuPanel();
  InvalidateSkinForm();
}

int TPlaylistEditorForm::WholeLinesShown() const {
  // The list lies inside the scroll box from its top offset down.
  const int shownHeight = std::min(PlayListBoxView->height(), PLScrollBox->height() - PlayListBoxView->y());
  return std::max(1, shownHeight / PlayListBoxView->ItemHeight());
}

void TPlaylistEditorForm::dragEnterEvent(QDragEnterEvent *event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TPlaylistEditorForm::dropEvent(QDropEvent *event) {
  event->acceptProposedAction();
  FormDropFiles(DroppedFileNames(event->mimeData()));
}

void TPlaylistEditorForm::FormDropFiles(const QStringList &FileNames) {
  if (!FileNames.isEmpty()) DragFunc_PlaylistBox(FileNames);
}

void TPlaylistEditorForm::Timer1Timer() {
  if (!SkinLoaded) {
    Timer1Rest.Rest();
    return;
  }
  if (TagFillingBusy) {
    SetControlText(PlayListEditorForm_PLTextWindow1, QStringLiteral("Getting "));
    SetControlText(PlayListEditorForm_PLTextWindow2, QStringLiteral("Tag IDs..."));
    InvalidateSkinForm();
    return;
  }
  const int maxChars = GetTextWindowMaxChars(PlayListEditorForm_PLTextWindow1);
  // Padded with "0" while the digits fit; a longer count is shortened
  // ("250k") rather than cut into another number.
  QString count = QString::number(PlayListBox.Count());
  count = count.size() <= maxChars ? count.rightJustified(maxChars, QLatin1Char('0'))
                                   : NumberWindowText(PlayListBox.Count(), maxChars);
  // Lines never drawn have no length yet: until the count has read theirs,
  // the window says so rather than showing a total that is not the list's.
  // The count starts once the start's reading of the list is done.
  const bool counting = ProgramPlaylistReading() || StepPlaylistLengthCount(PlayListBox);
  int32_t hours = 0, minutes = 0, seconds = 0;
  SecondsToHMS(PlayListBox.PlaylistTotalSeconds(), hours, minutes, seconds);
  const QString text1 = SkinParameters.PlayListEditorForm_PLTextWindowString1 + count;
  const QString text2 = SkinParameters.PlayListEditorForm_PLTextWindowString2 +
                        (counting ? QStringLiteral("counting...")
                                  : QString::asprintf("%.2d:%.2d:%.2d", hours, minutes, seconds));
  if (text1 == GetControlText(PlayListEditorForm_PLTextWindow1) &&
      text2 == GetControlText(PlayListEditorForm_PLTextWindow2)) {
    if (counting) return;
    Timer1Rest.Rest();
    return;
  }
  SetControlText(PlayListEditorForm_PLTextWindow1, text1);
  SetControlText(PlayListEditorForm_PLTextWindow2, text2);
  InvalidateSkinForm();
}

void TPlaylistEditorForm::PlayListBoxDrawItem(QPainter &Canvas, int Index, const QRect &Rect) {
  const TPlaylistTextSettings &colours = PlaylistTextSettings;
  const QPalette &palette = PlayListBoxView->palette();
  const QColor text = Index == CurrentPlaylistIndex() ? SkinColorToQColor(colours.Current)
                                                      : palette.color(QPalette::Text);
  const int method = Options_PlayListBoxDrawMethod.Value;
  DrawPlaylistEntry(PlayListBox, Index, Canvas, Rect, PlayListBoxView->font(), palette.color(QPalette::Base), text,
                    method, colours.BitmapEnabled);
  if (PlayListBox.Selected(Index))
    DrawPlaylistEntry(PlayListBox, Index, Canvas, Rect, PlayListBoxView->font(), SkinColorToQColor(colours.SelectedBG),
                      text, method, false);
  QueueLineTags(Index);
}

void TPlaylistEditorForm::QueueLineTags(int Index) {
  if (Index < 0 || Index >= PlayListBox.Count()) return;
  const TPlayListBoxItem &item = PlayListBox.Item(Index);
  // CD tracks get their texts from the CD data, not from here.
  if (item.PlaylistItemTagsRead != 0 || IsCDTrackName(item.PlaylistItemFileName)) return;
  pendingTagLines_.insert(Index);
  ScheduleTagFilling();
}

void TPlaylistEditorForm::ScheduleTagFilling() {
  if (lineReadRunning_ && lineReadGeneration_ != ReaderGeneration()) lineReadRunning_ = false;
  if (tagFillingScheduled_ || lineReadRunning_ || pendingTagLines_.isEmpty()) return;
  tagFillingScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    tagFillingScheduled_ = false;
    StartNextLineRead();
  });
}

// The first queued line's read goes to the reader thread; the line shows its
// file name until the read comes back, then the next one starts.
void TPlaylistEditorForm::StartNextLineRead() {
  if (memberLineReading_) return;  // the loop below goes on once it is back
  while (!lineReadRunning_ && !pendingTagLines_.isEmpty()) {
    const int index = *std::min_element(pendingTagLines_.begin(), pendingTagLines_.end());
    pendingTagLines_.remove(index);
    if (index >= PlayListBox.Count() || PlaylistEntryRemoving) continue;
    const TPlayListBoxItem item = PlayListBox.Item(index);
    const QString fileName = item.PlaylistItemFileName;
    if (item.PlaylistItemTagsRead != 0 || IsCDTrackName(fileName)) continue;
    // An archive member is first extracted by its plug-in (on a thread of
    // ours while this one waits).
    if (MediaTypeOfArchiveName(fileName) == VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES &&
        !QFileInfo(fileName).isFile()) {
      memberLineReading_ = true;
      FillPlaylistLineTags(index);
      memberLineReading_ = false;
      continue;
    }
    auto read = std::make_shared<TPlayListBoxItem>(item);
    const bool queued = QueueRead(
        [read, fileName] {
          TTAGDialogFields fields;
          fields.DisplayFileName = fields.SourceFileName = fileName;
          fields.PlaylistItem = read.get();
          UpdatePlaylistItemFromFile(fields);
        },
        [read, index] {
          if (PlaylistEditorForm) PlaylistEditorForm->LineReadDone(index, *read);
        });
    if (!queued) {
      pendingTagLines_.insert(index);  // tried again at the next drawing
      return;
    }
    // No "Getting Tag IDs..." for these: nothing waits for them.
    lineReadRunning_ = true;
    lineReadGeneration_ = ReaderGeneration();
  }
}

void TPlaylistEditorForm::LineReadDone(int Index, const TPlayListBoxItem &Item) {
  lineReadRunning_ = false;
  StoreLineTags(Index, Item);
  TagReadEnded();
  ScheduleTagFilling();
}

void TPlaylistEditorForm::FillQueuedLineTags() {
  for (;;) {
    if (!pendingTagLines_.isEmpty()) {
      const int index = *std::min_element(pendingTagLines_.begin(), pendingTagLines_.end());
      pendingTagLines_.remove(index);
      FillPlaylistLineTags(index);
    } else if (lineReadRunning_ && lineReadGeneration_ == ReaderGeneration()) {
      // A line's read already on the reader comes back first.
      if (!WaitForQueuedReads()) return;
    } else {
      return;
    }
  }
}

void TPlaylistEditorForm::FillPlaylistLineTags(int Index) { FillPlaylistEntryTags(Index); }

// The window's timer shows "Getting Tag IDs..." while a read the main thread
// waits for runs.
static void TagReadEnded() {
  TagFillingBusy = SyncTagReads > 0;
  if (PlaylistEditorForm) {
    PlaylistEditorForm->Timer1Rest.Wake();
    PlaylistEditorForm->PlayListBoxView->update();
  }
}

// Stores a line's read record where the line still holds that file, unread.
static void StoreLineTags(int Index, TPlayListBoxItem Item) {
  if (Index < 0 || Index >= PlayListBox.Count() || PlaylistEntryRemoving) return;
  const TPlayListBoxItem &now = PlayListBox.Item(Index);
  if (now.PlaylistItemFileName != Item.PlaylistItemFileName || now.PlaylistItemTagsRead != 0) return;
  Item.PlaylistItemTagsRead = 1;
  // Stored through the playlist, which swaps the old length for the new one
  // in the total.
  SetPlaylistEntry(PlayListBox, Index, Item);
  TestEventLog("playlist-tags", Item.PlaylistItemArtist + QStringLiteral(" - ") + Item.PlaylistItemTitle);
}

void FillPlaylistEntryTags(int Index) {
  if (Index < 0 || Index >= PlayListBox.Count() || PlaylistEntryRemoving) return;
  if (PlayListBox.Item(Index).PlaylistItemTagsRead != 0) return;
  const QString fileName = PlayListBox.Item(Index).PlaylistItemFileName;
  if (IsCDTrackName(fileName)) return;
  ++SyncTagReads;
  TagFillingBusy = true;
  if (PlaylistEditorForm) PlaylistEditorForm->Timer1Rest.Wake();
  TPlayListBoxItem item = PlayListBox.Item(Index);
  // The main thread waits in its event loop meanwhile; a line that changed
  // under it is left for its next drawing.
  bool refused = false;
  const bool read = RefreshItemFromFile(fileName, item, &refused);
  --SyncTagReads;
  // A member the archive reader refuses gets its name's texts, read for
  // good: drawn again, it would be extracted again and again.
  if (refused && item.PlaylistItemArtist.isEmpty() && item.PlaylistItemTitle.isEmpty())
    SplitArtistAndTitleFromFileName(fileName, item.PlaylistItemArtist, item.PlaylistItemTitle);
  if (read || refused) StoreLineTags(Index, item);
  TagReadEnded();
}

// ---- Mouse and keys ----------------------------------------------------------------------

void TPlaylistEditorForm::PlayListBoxMouseDown(Qt::MouseButton Button, Qt::MouseButtons Buttons,
                                               Qt::KeyboardModifiers Modifiers, const QPoint &Point) {
  HideMenuPanel();
  const int line = PlayListBoxView->LineAt(Point.y());
  if (Buttons & Qt::RightButton) {
    PlaylistDragIndex = PlaylistRightPressIndex = line;
    return;
  }
  PlaylistDragIndex = -1;
  if (Button != Qt::LeftButton || line < 0) return;
  // The list box's own selection rules: Ctrl toggles, Shift extends from
  // the focused line, a plain click selects the line alone.
  PlayListBox.BeginUpdate();
  if (Modifiers & Qt::ControlModifier) {
    PlayListBox.SetSelected(line, !PlayListBox.Selected(line));
  } else if ((Modifiers & Qt::ShiftModifier) && PlayListBox.ItemIndex >= 0) {
    const int from = std::min(PlayListBox.ItemIndex, line), to = std::max(PlayListBox.ItemIndex, line);
    for (int i = 0; i < PlayListBox.Count(); ++i) PlayListBox.SetSelected(i, i >= from && i <= to);
  } else {
    for (int i = 0; i < PlayListBox.Count(); ++i) PlayListBox.SetSelected(i, i == line);
  }
  PlayListBox.ItemIndex = line;
  PlayListBox.Invalidate();
  PlayListBox.EndUpdate();
}

void TPlaylistEditorForm::PlayListBoxMouseMove(Qt::MouseButtons Buttons, const QPoint &Point) {
  if (!(Buttons & Qt::RightButton)) return;
  const int line = PlayListBoxView->LineAt(Point.y());
  if (line == PlaylistDragIndex || line < 0 || PlaylistDragIndex < 0) return;
  try {
    MoveSelectedPlaylistEntries(PlayListBox, line - PlaylistDragIndex);
    PlaylistDragIndex = line;
  } catch (...) {
  }
}

void TPlaylistEditorForm::PlayListBoxMouseUp(Qt::MouseButton Button, const QPoint &Point, const QPoint &GlobalPoint) {
  (void)Button;
  if (PlaylistDragIndex < 0) return;
  const int line = PlayListBoxView->LineAt(Point.y());
  if (line >= 0 && line != PlaylistDragIndex) {
    try {
      MoveSelectedPlaylistEntries(PlayListBox, line - PlaylistDragIndex);
    } catch (...) {
    }
  }
  PlaylistDragIndex = -1;
  if (line == PlaylistRightPressIndex) ClickFilePopupMenu->popup(GlobalPoint);
}

void TPlaylistEditorForm::PlayListBoxDblClick() { CallSkinControlHandler(DeckForm_PlayButton); }

void TPlaylistEditorForm::PlayListBoxKeyDown(int Key, Qt::KeyboardModifiers Shift) {
  if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
    CallSkinControlHandler(DeckForm_PlayButton);
  } else if (Key == Qt::Key_Delete) {
    RemoveSelectedPlaylistEntries(PlayListBox);
  } else if (Key == Qt::Key_A && (Shift & Qt::ControlModifier)) {
    CallSkinControlHandler(PlayListEditorForm_PLSelectAllFilesButton);
  } else if (const int line = PlaylistLineAfterKey(Key, PlayListBox.ItemIndex, PlayListBox.Count(), WholeLinesShown());
             line >= 0) {
    PlayListBox.BeginUpdate();
    for (int i = 0; i < PlayListBox.Count(); ++i) PlayListBox.SetSelected(i, i == line);
    PlayListBox.ItemIndex = line;
    PlayListBox.Invalidate();
    PlayListBox.EndUpdate();
    ShowListLine(line);
  }
  PlaylistChanged();
}

void TPlaylistEditorForm::ShowListLine(int Line) {
  // The view follows the focused line, so Enter never plays a line out of
  // sight; the skin's slider, which scrolls the list, moves with it.
  ScrollListBoxToShowLine(PlayListBox, Line);
  PlayListBoxView->update();
  InvalidateSkinForm();
}

// ---- Menu handlers -----------------------------------------------------------------------

// Every change of the playlist (lines, records, lengths) ends here, through
// the list's OnChange: the count and time texts may have to follow.
void TPlaylistEditorForm::PlaylistChanged() {
  Timer1Rest.Wake();
  PlayListBoxView->update();
  InvalidateSkinForm();
}

void TPlaylistEditorForm::SortBy(uint8_t SortMode) {
  PlaylistSortMode = SortMode;
  SortPlaylist(PlayListBox);
  PlaylistChanged();
}

void TPlaylistEditorForm::SetDrawMethod(int Method) {
  Options_PlayListBoxDrawMethod.Value = Method;
  PlaylistChanged();
}

void TPlaylistEditorForm::SetShowCounter(bool Show) {
  Options_PlayListBoxShowCounter.Value = Show;
  PlaylistChanged();
}

void TPlaylistEditorForm::PopupSortMenu(const QPoint &GlobalPoint) { SortPlaylistBoxPopupMenu->popup(GlobalPoint); }

void TPlaylistEditorForm::PopupDisplayMethodMenu(const QPoint &GlobalPoint) {
  DisplayMethodPopupMenu->popup(GlobalPoint);
}

void TPlaylistEditorForm::ShowPlaylistFileInfo(bool AskFreedb) {
  HideMenuPanel();
  if (!ListHasFocusedLine()) return;
  const int index = PlayListBox.ItemIndex;
  TPlayListBoxItem item = PlayListBox.Item(index);
  ShowFileInfo(PlayListBox.Text(index), item, AskFreedb);
  if (index < PlayListBox.Count() && PlayListBox.Text(index) == item.PlaylistItemFileName)
    SetPlaylistEntry(PlayListBox, index, item);
}

void TPlaylistEditorForm::ShowFileInfo(const QString &FileName, TPlayListBoxItem &Item, bool AskFreedb,
                                       const std::optional<QString> &DiscId) {
  if (IsCDTrackName(FileName)) {
    ShowCDTrackFileInfo(PlayListBox, FileName, AskFreedb, DiscId);
    // The caller writes Item back: take the refilled line's texts.
    for (int i = 0; i < PlayListBox.Count(); ++i)
      if (PlayListBox.Text(i) == FileName) Item = PlayListBox.Item(i);
    return;
  }
  if (PlaylistEditorHooks().ShowTagDialog) {
    const bool archiveMember = MediaTypeOfArchiveName(FileName) == VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES &&
                               !QFileInfo(FileName).isFile();
    const QString source = archiveMember ? ExtractMemberForInfo(FileName) : FileName;
    // A close ended the extraction: no dialog opens, the close follows.
    if (archiveMember && source.isEmpty() && LastArchiveUseCancelled()) return;
    if (PlaylistEditorHooks().ShowTagDialog(FileName, source, Item)) RefreshItemFromFile(FileName, Item);
    if (archiveMember) DeleteFileIfExists(source);
    return;
  }
  // Until the tag dialog is in the program, the entry is read again and
  // its texts shown.
  if (!RefreshItemFromFile(FileName, Item)) return;
  Item.PlaylistItemTagsRead = 1;
  Prompts().message(PromptKind::Information, QStringLiteral("Tag Editor"), FileInfoText(FileName, Item));
}

void TPlaylistEditorForm::OpenContainingFolder1Click() {
  if (ListHasFocusedLine()) OpenFolderOfPath(PlayListBox.Text(PlayListBox.ItemIndex));
}

void TPlaylistEditorForm::AddFileToLibraryOfSongs(int Index) {
  if (Index < 0 || Index >= PlayListBox.Count()) return;
  // A line never drawn still holds only its file name: its tags, length,
  // size and date are read first, as its drawing would, so the library (whose
  // duplicate rule keeps the first data for good) stores the real ones.
  FillPlaylistLineTags(Index);
  if (Index >= PlayListBox.Count()) return;
  if (PlaylistEditorHooks().AddSongToLibrary) PlaylistEditorHooks().AddSongToLibrary(PlayListBox.Item(Index));
}

void TPlaylistEditorForm::AddSelectedFilesToLibraryOfSongs() {
  if (PlaylistEditorHooks().ShowLibraryWindow) PlaylistEditorHooks().ShowLibraryWindow();
  for (int i = 0; i < PlayListBox.Count(); ++i)
    if (PlayListBox.Selected(i)) AddFileToLibraryOfSongs(i);
}

void TPlaylistEditorForm::AddURLToFavourites(int Index) {
  if (Index < 0 || Index >= PlayListBox.Count()) return;
  const TPlayListBoxItem &item = PlayListBox.Item(Index);
  if (!IsUrl(item.PlaylistItemFileName)) return;
  CreateOpenURLDialogForm();
  OpenURLDialogForm->AddFavourite(item.PlaylistItemFileName, item.PlaylistItemArtist);
}

void TPlaylistEditorForm::AddSelectedURLsToFavourites() {
  CreateOpenURLDialogForm();
  if (!OpenURLDialogForm->isVisible()) ShowOpenURLDialog();
  for (int i = 0; i < PlayListBox.Count(); ++i)
    if (PlayListBox.Selected(i)) AddURLToFavourites(i);
}

void TPlaylistEditorForm::ConvertSelectedFile(int Index) {
  if (Index < 0 || PlayListBox.Count() == 0) {
    ShowMessage(QStringLiteral("Please Select a CD Track"));
    return;
  }
  // A copy: the conversion processes messages while it runs.
  const TPlayListBoxItem item = PlayListBox.Item(Index);
  const TVELMAP_AUDIOVIDEO_API_AudioFileTags tags = ConversionTags(item);
  const QString source = item.PlaylistItemFileName;
  const auto type = MediaFileTypeOfFile(source);
  const bool cdTrack = type == VELMAP_AUDIOVIDEO_API_mtCDTrack || type == VELMAP_AUDIOVIDEO_API_mtCDAnalogTrack;
  QString folder = Options_RecordingOutputDir.Value;
  if (!folder.endsWith('/')) folder += '/';
  const int encoder = Options_LastUsedEncoder.Value;
  const QString encoderName = encoder >= 0 && encoder < Encoders.Count ? Encoders.Items[encoder].EncName : QString();

  TProgressDialogEnhancedForm dialog(this);
  dialog.setWindowTitle(QStringLiteral("Converting File: "));
  dialog.show();
  dialog.UpdateProgressDialogEnhanced(0, cdTrack ? "Source file: " : "Source File: ", source, "Encoder : ",
                                      encoderName, "Dest Dir : ", folder);
  // CD tracks are named by the CD track format and always go to the output folder.
  const QString outputName = cdTrack ? ConvertedCDTrackName(item, Options_CDTracksFormatting.Value) : source;
  const bool useFolder = cdTrack || Options_EncoderConvertUseOutputDir.Value;
  const bool converted = VELMAP_AUDIOVIDEO_API_ConvertFile &&
                         VELMAP_AUDIOVIDEO_API_ConvertFile(source, outputName, folder, useFolder, encoder,
                                                           dialog.ProgressBar1, cdTrack, tags, &dialog.CancelRequested);
  TestEventLog(converted ? "converted" : "not-converted", source);
}

QString ConvertedCDTrackName(const TPlayListBoxItem &Item, const QString &Format) {
  TPlayListBoxItem named = Item;
  for (QString *text : {&named.PlaylistItemTitle, &named.PlaylistItemArtist, &named.PlaylistItemAlbum,
                        &named.PlaylistItemYear, &named.PlaylistItemGenre}) {
    text->replace(QLatin1Char('/'), QLatin1Char('_'));
    text->replace(QLatin1Char('\\'), QLatin1Char('_'));
  }
  return FormatTagText(named, Format);
}

TVELMAP_AUDIOVIDEO_API_AudioFileTags ConversionTags(const TPlayListBoxItem &Item) {
  TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
  tags.Title = Item.PlaylistItemTitle;
  tags.Artist = Item.PlaylistItemArtist;
  tags.Album = Item.PlaylistItemAlbum;
  tags.Genre = Item.PlaylistItemGenre;
  tags.Year = Item.PlaylistItemYear;
  // The record holds the number as the file's tag gives it (1 for the
  // first track): it goes to the encoder as it stands.
  tags.Track = QString::number(Item.PlaylistItemTrack);
  return tags;
}

// ---- Adding ------------------------------------------------------------------------------

void TPlaylistEditorForm::AddFilesToPlayListWithOpenDialog() { ::AddFilesToPlayListWithOpenDialog(); }
void TPlaylistEditorForm::AddDirToPlayList() { ::AddDirToPlayList(); }
void TPlaylistEditorForm::LoadPlaylistCommand() {
  HideMenuPanel();
  ::LoadPlaylistCommand();
}
void TPlaylistEditorForm::SavePlaylistCommand() {
  HideMenuPanel();
  ::SavePlaylistCommand();
}
void TPlaylistEditorForm::ProccessAddedFiles(const QStringList &List, bool AskFreedb) {
  ::ProccessAddedFiles(List, AskFreedb);
}

// ---- Creation ----------------------------------------------------------------------------

void CreatePlaylistEditorForm() {
  if (PlaylistEditorForm) return;
  PlaylistEditorForm = new TPlaylistEditorForm();
  SkinForms.PlaylistEditor = PlaylistEditorForm;
  SkinForms.PlaylistScrollBox = PlaylistEditorForm->PLScrollBox;
  SkinForms.PlaylistBox = PlaylistEditorForm->PlayListBoxView;
  PlayListBox.OnChange = [] {
    if (PlaylistEditorForm) PlaylistEditorForm->PlaylistChanged();
  };
  PlayListBox.WholeLinesShown = [] { return PlaylistEditorForm ? PlaylistEditorForm->WholeLinesShown() : 1; };
  PlaylistAddingHooks().PlaylistChanged = [] {
    if (PlaylistEditorForm) PlaylistEditorForm->PlaylistChanged();
  };
}

void EnablePlaylistEditorTimer(bool Enabled) {
  if (PlaylistEditorForm) PlaylistEditorForm->Timer1Rest.Switch(Enabled);
}
