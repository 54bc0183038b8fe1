#pragma once
// The skinned visuals window. Its drawing area shows the pictures of the
// chosen Sonique visualisation module (src/plugins/VisualPluginHost) or,
// while a video or DVD plays, the video picture with up to two subtitle
// lines. A pop-up menu on the drawing area offers full screen, subtitles,
// the video's aspect mode and DVD navigation; files dropped on the window
// are taken as subtitles. The window is created at start-up and lives until
// the end; the module runs while it shows.
#include "core/RestingTimer.h"
#include "skin/SkinWindow.h"

#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QString>
#include <functional>

class QAction;
class QActionGroup;
class QMenu;
class QTimer;

// The drawing area. Pictures from either source come in through ShowPicture
// (on the main thread) and are drawn at the area's top-left corner on black;
// mouse presses, moves and releases go to the window's handlers.
class TVisualsDrawingArea : public QWidget {
  Q_OBJECT
public:
  explicit TVisualsDrawingArea(QWidget *parent);
  void ShowPicture(const QImage &Picture);
  const QImage &Picture() const { return picture_; }
  std::function<void(Qt::MouseButton, int, int)> MouseDown;
  std::function<void(int, int)> MouseMove;
  std::function<void(Qt::MouseButton, int, int)> MouseUp;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  QImage picture_;
};

// One subtitle line over the picture: white text with a black outline, so it
// reads over a white picture as over a black one. A line wider than the
// label is wrapped into rows (SubtitleRows), each centred, one under the
// other from the label's top; the window makes the label as tall as its
// rows. The whole of each row, descenders and outline included, lies inside
// its RowHeight when the font comes from SubtitleFontForLine for that height.
class TSubtitleLabel : public QLabel {
  Q_OBJECT
public:
  explicit TSubtitleLabel(QWidget *parent);
  void SetOutlineWidth(int Width);
  int OutlineWidth() const { return outlineWidth_; }
  // Height of one row; 0: the label's height.
  void SetRowHeight(int Height);
  int RowHeight() const { return rowHeight_ > 0 ? rowHeight_ : height(); }
  // The rows its text takes at its width and font.
  QStringList Rows() const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int outlineWidth_ = 1;
  int rowHeight_ = 0;
};

// The text a subtitle line shows: cut to a sane length, markup tags gone.
QString SubtitleLabelText(const QString &Line);
// Width of the outline round the letters of a line LineHeight pixels high.
int SubtitleOutlineWidth(int LineHeight);
// The largest font of the family whose ascent and descent, with the outline
// above and below, fit in a line LineHeight pixels high.
QFont SubtitleFontForLine(const QString &Family, int LineHeight, int OutlineWidth);
// The rows of a subtitle line no wider than Width pixels in Font: broken
// between words, and inside a word only where the word alone is wider. No
// character is left out; an empty line has no rows.
QStringList SubtitleRows(const QString &Line, const QFont &Font, int Width);
// Subtitle rows are made lower than a legible line (down to this height)
// only when the rows of both lines would not fit above the panels' bottom.
constexpr int SmallestSubtitleRowHeight = 8;

// What the window asks of the video and subtitle units, which fill these
// hooks when they arrive; an empty hook does nothing (or answers false).
struct TVisualsVideoHooks {
  std::function<void()> DVDNextChapter, DVDPreviousChapter, DVDNormalSpeed, DVDFastForward, DVDRewind,
      DVDShowTitleMenu, DVDShowRootMenu;
  std::function<void(const QPoint &)> DVDSelectButtonAtPoint, DVDActivateButtonAtPoint;
  std::function<void(int Mode)> SetVideoAspectMode;  // 0 stretched, 1 letter box, 2 cropped
  std::function<bool(const QString &)> IsSupportedSubtitleFile;
  std::function<void(const QString &)> LoadSubtitles;  // the name as given, no extension added
  std::function<void()> UnloadSubtitles;
  std::function<void()> LayoutSubtitleLabels;
  // The open-file dialog for subtitles: the chosen file, empty when cancelled.
  std::function<QString(const QString &StartFolder, const QString &Filter)> ChooseSubtitlesFile;
  // Whether a point of the drawing area lies below the top of the full-screen
  // controls window, and that window's visibility.
  std::function<bool(int Y)> BelowFullScreenControls;
  std::function<bool()> FullScreenControlsVisible;
  std::function<void(bool)> ShowFullScreenControls;
};
TVisualsVideoHooks &VisualsVideoHooks();

class TVisualsScreenForm : public TSkinUnitTemplateForm {
  Q_OBJECT
public:
  explicit TVisualsScreenForm(QWidget *parent = nullptr);
  ~TVisualsScreenForm() override;

  QWidget *VisualsScreenDrawingPanel = nullptr;
  TVisualsDrawingArea *VisualsScreenDrawingPaintBox = nullptr;
  TSubtitleLabel *SubtitlesPanel1a = nullptr;
  TSubtitleLabel *SubtitlesPanel2a = nullptr;
  QTimer *Timer1 = nullptr;  // 1000 ms, created stopped; rests while idle (TimerHasWork)
  TRestingTimer Timer1Rest;
  QMenu *PopupMenu1 = nullptr;
  QAction *FullscreenDisplay = nullptr, *SubTitlesOptions = nullptr, *Loadsubtitles = nullptr,
          *ShowHideSubtitles = nullptr, *ViewType1 = nullptr, *LetterBox1 = nullptr, *Stretched1 = nullptr,
          *Cropped1 = nullptr, *DVDControls = nullptr, *GotoChapter = nullptr, *NextChapter = nullptr,
          *PreviousChapter = nullptr, *PlaySpeed = nullptr, *NormalSpeed = nullptr, *FastForward = nullptr,
          *Rewind = nullptr, *TitleMenu = nullptr, *RootMenu = nullptr;
  QString VisPluginDisplayName;

  bool FullScreen() const { return fullScreen_; }
  void StartVisPlugin();
  // Hold: the module stays stopped until the window shows again or it is
  // started (a stop asked by the user); else the window starts it again
  // when it may (a video stopped it).
  void StopVisPlugin(bool Hold = true);
  void LoadSubtitlesFile(const QString &FileName, bool Ask);
  void EnterFullScreen();
  void LeaveFullScreen();
  // Places the drawing panel (full screen: the whole client area; else inside
  // the skin's frame) and asks the module for pictures of the panel's size.
  void PlaceDrawingPanel();
  // Places and styles the two subtitle panels over the video picture; hides
  // them while no medium is open.
  void LayoutSubtitleLabels();
  // The same over a given picture rectangle of the drawing area.
  void PlaceSubtitleLabels(const QRect &Picture);
  // The two lines' texts into the panels, which take the height of their
  // rows: the second ends where the panels' layout ends, the first right
  // above it. Rows too many for the room above are made lower.
  void ShowSubtitleLines(const QString &Line1, const QString &Line2);

  // Handlers.
  void FormShow() override;
  void FormHide() override;
  void SkinLoadFinished() override;
  void FormKeyDown(int Key);
  void FormDropFiles(const QStringList &FileNames);
  void Timer1Timer();
  // Whether a tick would do anything: the window shows on the screen and
  // the module should be started (ModuleWanted) or the text window is not
  // what a tick would make it. Without work the timer rests.
  bool TimerHasWork() const;
  // Tells the module's thread whether it may draw, and starts the resting
  // timer when it has work.
  void WakeTimer1();
  // The window shows, the module is not running and was not held stopped
  // (or failed to start) since the window showed, and no film's pictures
  // fill the area.
  bool ModuleWanted() const;
  // The window's and the deck's shown state to the module's thread.
  void UpdateVisRendering();
  void PopupMenu1Popup();
  void FullscreenDisplayClick();
  void VisualsScreenDrawingPaintBoxMouseDown(Qt::MouseButton Button, int X, int Y);
  void VisualsScreenDrawingPaintBoxMouseMove(int X, int Y);
  void VisualsScreenDrawingPaintBoxMouseUp(Qt::MouseButton Button, int X, int Y);
  void LoadsubtitlesClick();
  void ShowHideSubtitlesClick();

protected:
  void changeEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  void BuildPopupMenu();
  void ClearFullScreenState();
  void ArrangeSubtitleLabels();
  QRect subtitlePicture_;  // the picture the panels were last laid out over; empty: none yet
  bool fullScreen_ = false;
  bool moduleHeld_ = false;
  QRect normalGeometry_;  // the window's place before full screen
};

extern TVisualsScreenForm *VisualsScreenForm;

// Creates the window, registers it with the skin engine and fills the deck's
// and the play-entry routine's hooks.
void CreateVisualsScreenForm();
// Fills the video, subtitle and picture hooks with the video unit's calls.
void ConnectVisualsScreenToVideo();
// The window's timer, switched with the other windows' timers.
void EnableVisualsTimer(bool Enabled);
// A resting timer ticks again when it has work (TimerHasWork): called by the
// deck's tick (which finds the end of a track), when playing starts, and by
// the window when it shows, starts its module or gets a new skin.
void WakeVisualsTimer();
// The drawing panel inside a skinned window of that size: the frame's left
// and right edges, title bar and bottom (controls 135, 136, 131, 137).
QRect VisualsDrawingPanelRect(const QSize &ClientSize);
// Path of the chosen module: Options_VisExCurrentPluginName ("\" or "/"
// separated) below the visplugins folder.
QString VisPluginPath(const QString &SettingValue);
