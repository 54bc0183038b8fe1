#include "visuals/VisualsScreen.h"

#include <QActionGroup>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>
#include <cfenv>
#include <cmath>

#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "engine/SubRipSubtitles.h"
#include "engine/EngineApi.h"
#include "MediaGraph.h"
#include "engine/VideoPlayback.h"
#include "deck/PlayPlaylistEntry.h"
#include "deck/DeckWindow.h"
#include "plugins/VisualPluginHost.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinState.h"

TVisualsScreenForm *VisualsScreenForm = nullptr;

namespace {

const QString SubtitlesFilter = QStringLiteral(
    "All supported subtitles files (*.srt)|*.srt;*.SRT|SubRip text files (*.srt)|*.srt;*.SRT");

template <typename... Args, typename Hook>
void CallHook(const Hook &hook, Args... args) {
  if (hook) hook(args...);
}

bool VideoPlaying() { return CurrentMediaType.load() == VELMAP_AUDIOVIDEO_API_mtVIDEOStream; }

// A medium with pictures owns the drawing area: the module draws nothing then.
bool VideoPictureShowing() {
  return VideoPlaying() && VideoGraphActive() && CurrentVideoGraph() && CurrentVideoGraph()->HasVideo();
}

// "Description|*.a;*.b|..." into Qt's "Description (*.a *.b);;..." form.
QString QtFilter(const QString &filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList entries;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    description.remove(QRegularExpression(QStringLiteral("\\s*\\(.*\\)$")));
    entries << description + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                   QLatin1Char(')');
  }
  return entries.join(QStringLiteral(";;"));
}

QString DefaultChooseSubtitlesFile(const QString &StartFolder, const QString &Filter) {
  return QFileDialog::getOpenFileName(VisualsScreenForm, QString(), StartFolder, QtFilter(Filter));
}

bool DefaultIsSupportedSubtitleFile(const QString &FileName) {
  return QFileInfo(FileName).suffix().compare(QStringLiteral("srt"), Qt::CaseInsensitive) == 0;
}

bool WindowOnScreen(const QWidget *window) { return window && window->isVisible() && !window->isMinimized(); }

bool ShowsOnScreen(const TSkinFormLink *link) {
  return WindowOnScreen(link ? const_cast<TSkinFormLink *>(link)->SkinFormWidget() : nullptr);
}

// The module draws no faster than the screen shows pictures.
int FrameIntervalFor(const QScreen *screen) {
  const double rate = screen ? screen->refreshRate() : 0;
  return rate >= 1 ? int(std::ceil(1000.0 / rate)) : 0;
}

// Over the drawing area no hint is shown but the module's name on the area
// itself: the window's own hint (that of the control last under the
// pointer) must not come up over a picture or a film.
class TNoHintsFilter : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::ToolTip; }
};

}  // namespace

TVisualsVideoHooks &VisualsVideoHooks() {
  static TVisualsVideoHooks hooks;
  return hooks;
}

// ---- Drawing area ---------------------------------------------------------------------------

TVisualsDrawingArea::TVisualsDrawingArea(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void TVisualsDrawingArea::ShowPicture(const QImage &Picture) {
  picture_ = Picture;
  update();
}

// The picture at the top-left corner, black around it: each pixel is drawn
// once.
void TVisualsDrawingArea::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QRect picture = picture_.isNull() ? QRect() : QRect(QPoint(0, 0), picture_.size());
  if (!picture.isEmpty()) painter.drawImage(QPoint(0, 0), picture_);
  const QRegion around = QRegion(rect()).subtracted(picture);
  for (const QRect &part : around) painter.fillRect(part, Qt::black);
}

void TVisualsDrawingArea::mousePressEvent(QMouseEvent *event) {
  const QPoint at = event->position().toPoint();
  if (MouseDown) MouseDown(event->button(), at.x(), at.y());
}

void TVisualsDrawingArea::mouseMoveEvent(QMouseEvent *event) {
  const QPoint at = event->position().toPoint();
  if (MouseMove) MouseMove(at.x(), at.y());
}

void TVisualsDrawingArea::mouseReleaseEvent(QMouseEvent *event) {
  const QPoint at = event->position().toPoint();
  if (MouseUp) MouseUp(event->button(), at.x(), at.y());
}

// ---- Subtitle lines ----------------------------------------------------------------------------

QString SubtitleLabelText(const QString &Line) {
  const QString line = CapTextWindowText(Line);
  // Lines may carry simple markup (<i>, <b>, <font ...>): the text is drawn
  // plain, without the tags.
  return Qt::mightBeRichText(line) ? QTextDocumentFragment::fromHtml(line).toPlainText() : line;
}

int SubtitleOutlineWidth(int LineHeight) { return std::max(1, LineHeight / 16); }

QFont SubtitleFontForLine(const QString &Family, int LineHeight, int OutlineWidth) {
  // Bold: thin strokes would all but vanish inside their outline.
  QFont font(Family);
  font.setWeight(QFont::Bold);
  const int room = LineHeight - 2 * OutlineWidth;
  if (room <= 1) {
    font.setPixelSize(1);
    return font;
  }
  auto fits = [&font, room](int pixels) {
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    return metrics.ascent() + metrics.descent() <= room;
  };
  // A font's height is a near-constant share of its pixel size: start from
  // that share, then step to the largest size that fits.
  font.setPixelSize(room);
  const QFontMetrics first(font);
  const int height = std::max(1, first.ascent() + first.descent());
  int pixels = std::clamp(room * room / height, 1, room);
  while (pixels < room && fits(pixels + 1)) ++pixels;
  while (pixels > 1 && !fits(pixels)) --pixels;
  font.setPixelSize(pixels);
  return font;
}

QStringList SubtitleRows(const QString &Line, const QFont &Font, int Width) {
  QStringList rows;
  if (Line.trimmed().isEmpty()) return rows;
  QTextLayout layout(Line, Font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
    row.setLineWidth(std::max(1, Width));
    const QString text = Line.mid(row.textStart(), row.textLength()).trimmed();
    if (!text.isEmpty()) rows << text;
  }
  layout.endLayout();
  return rows;
}

TSubtitleLabel::TSubtitleLabel(QWidget *parent) : QLabel(parent) {
  setAlignment(Qt::AlignCenter);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TSubtitleLabel::SetOutlineWidth(int Width) {
  outlineWidth_ = std::max(0, Width);
  update();
}

void TSubtitleLabel::SetRowHeight(int Height) {
  rowHeight_ = std::max(0, Height);
  update();
}

QStringList TSubtitleLabel::Rows() const { return SubtitleRows(text(), font(), width() - 2 * outlineWidth_); }

void TSubtitleLabel::paintEvent(QPaintEvent *) {
  const QStringList rows = Rows();
  if (rows.isEmpty()) return;
  const QFontMetrics metrics(font());
  const int rowHeight = RowHeight();
  QPainterPath path;
  for (int i = 0; i < rows.size(); ++i) {
    // The ascent and descent box in the middle of the row: nothing of the
    // letters reaches past its top or bottom.
    const int x = (width() - metrics.horizontalAdvance(rows[i])) / 2;
    const int baseline = i * rowHeight + (rowHeight - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
    path.addText(x, baseline, font(), rows[i]);
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (outlineWidth_ > 0)
    painter.strokePath(path, QPen(Qt::black, 2 * outlineWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.fillPath(path, Qt::white);
}

// ---- The window -----------------------------------------------------------------------------

TVisualsScreenForm::TVisualsScreenForm(QWidget *parent) : TSkinUnitTemplateForm(parent) {
  setWindowTitle(QStringLiteral("VELMAP_VisualsScreen"));
  setAcceptDrops(true);
  resize(275, 232);
  // Video decoders run in this thread: no floating-point exception may trap,
  // and rounding is to nearest.
  fedisableexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);

  VisualsScreenDrawingPanel = new QWidget(this);
  VisualsScreenDrawingPanel->setObjectName(QStringLiteral("VisualsScreenDrawingPanel"));
  VisualsScreenDrawingPaintBox = new TVisualsDrawingArea(VisualsScreenDrawingPanel);
  VisualsScreenDrawingPaintBox->setObjectName(QStringLiteral("VisualsScreenDrawingPaintBox"));
  VisualsScreenDrawingPaintBox->MouseDown = [this](Qt::MouseButton b, int x, int y) {
    VisualsScreenDrawingPaintBoxMouseDown(b, x, y);
  };
  VisualsScreenDrawingPaintBox->MouseMove = [this](int x, int y) { VisualsScreenDrawingPaintBoxMouseMove(x, y); };
  VisualsScreenDrawingPaintBox->MouseUp = [this](Qt::MouseButton b, int x, int y) {
    VisualsScreenDrawingPaintBoxMouseUp(b, x, y);
  };
  for (TSubtitleLabel **panel : {&SubtitlesPanel1a, &SubtitlesPanel2a}) {
    *panel = new TSubtitleLabel(VisualsScreenDrawingPanel);
    (*panel)->hide();
  }
  SubtitlesPanel1a->setObjectName(QStringLiteral("SubtitlesPanel1a"));
  SubtitlesPanel2a->setObjectName(QStringLiteral("SubtitlesPanel2a"));
  VisualsScreenDrawingPanel->installEventFilter(new TNoHintsFilter(this));

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TVisualsScreenForm::Timer1Timer);
  Timer1Rest = TRestingTimer(Timer1);
  BuildPopupMenu();
  PlaceDrawingPanel();
}

TVisualsScreenForm::~TVisualsScreenForm() {
  StopSoniqueVisPlugin();
  SetSoniqueVisTarget(nullptr);
  if (VideoDisplayControl == VisualsScreenDrawingPaintBox) VideoDisplayControl = nullptr;
  if (SkinForms.VisualsScreen == this) {
    SkinForms.VisualsScreen = nullptr;
    SkinForms.VisualsDrawingPanel = nullptr;
  }
  if (VisualsScreenForm == this) VisualsScreenForm = nullptr;
}

void TVisualsScreenForm::BuildPopupMenu() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  auto item = [](QMenu *menu, QAction *&action, const char *name, const QString &caption) {
    action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  auto submenu = [](QMenu *menu, QAction *&action, const char *name, const QString &caption) {
    QMenu *sub = menu->addMenu(caption);
    action = sub->menuAction();
    action->setObjectName(QString::fromLatin1(name));
    return sub;
  };
  item(PopupMenu1, FullscreenDisplay, "FullscreenDisplay", QStringLiteral("Fullscreen Display"))->setCheckable(true);
  connect(FullscreenDisplay, &QAction::triggered, this, [this] { FullscreenDisplayClick(); });

  QMenu *subtitles = submenu(PopupMenu1, SubTitlesOptions, "SubTitlesOptions", QStringLiteral("Subtitles Options"));
  item(subtitles, Loadsubtitles, "Loadsubtitles", QStringLiteral("Load Subtitles..."));
  connect(Loadsubtitles, &QAction::triggered, this, [this] { LoadsubtitlesClick(); });
  item(subtitles, ShowHideSubtitles, "ShowHideSubtitles", QStringLiteral("Show Subtitles"))->setCheckable(true);
  connect(ShowHideSubtitles, &QAction::triggered, this, [this] { ShowHideSubtitlesClick(); });

  QMenu *aspect = submenu(PopupMenu1, ViewType1, "ViewType1", QStringLiteral("Aspect Ratio"));
  auto *aspectGroup = new QActionGroup(this);
  const struct {
    QAction **action;
    const char *name;
    QString caption;
    int mode;
  } aspects[] = {{&LetterBox1, "LetterBox1", QStringLiteral("Letter Box"), 1},
                 {&Stretched1, "Stretched1", QStringLiteral("Stretched"), 0},
                 {&Cropped1, "Cropped1", QStringLiteral("Crop"), 2}};
  for (const auto &a : aspects) {
    item(aspect, *a.action, a.name, a.caption)->setCheckable(true);
    aspectGroup->addAction(*a.action);
    const int mode = a.mode;
    connect(*a.action, &QAction::triggered, this, [mode] { CallHook(VisualsVideoHooks().SetVideoAspectMode, mode); });
  }
  LetterBox1->setChecked(true);

  QMenu *dvd = submenu(PopupMenu1, DVDControls, "DVDControls", QStringLiteral("DVD Controls"));
  QMenu *gotoMenu = submenu(dvd, GotoChapter, "GotoChapter", QStringLiteral("Go To"));
  QMenu *speed = submenu(dvd, PlaySpeed, "PlaySpeed", QStringLiteral("Play Speed"));
  const struct {
    QMenu *menu;
    QAction **action;
    const char *name;
    QString caption;
    std::function<void()> TVisualsVideoHooks::*hook;
  } commands[] = {
      {gotoMenu, &NextChapter, "NextChapter", QStringLiteral("Next Chapter"), &TVisualsVideoHooks::DVDNextChapter},
      {gotoMenu, &PreviousChapter, "PreviousChapter", QStringLiteral("Previous Chapter"),
       &TVisualsVideoHooks::DVDPreviousChapter},
      {speed, &NormalSpeed, "NormalSpeed", QStringLiteral("Normal Speed"), &TVisualsVideoHooks::DVDNormalSpeed},
      {speed, &FastForward, "FastForward", QStringLiteral("Fast Forward"), &TVisualsVideoHooks::DVDFastForward},
      {speed, &Rewind, "Rewind", QStringLiteral("Rewind"), &TVisualsVideoHooks::DVDRewind},
      {dvd, &TitleMenu, "TitleMenu", QStringLiteral("Title Menu"), &TVisualsVideoHooks::DVDShowTitleMenu},
      {dvd, &RootMenu, "RootMenu", QStringLiteral("Root Menu"), &TVisualsVideoHooks::DVDShowRootMenu},
  };
  for (const auto &c : commands) {
    item(c.menu, *c.action, c.name, c.caption);
    const auto hook = c.hook;
    connect(*c.action, &QAction::triggered, this, [hook] { CallHook(VisualsVideoHooks().*hook); });
  }
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
}

QRect VisualsDrawingPanelRect(const QSize &ClientSize) {
  const int left = SkinControls[VisualsScreenForm_VisExVerticalLeftImage].Width;
  const int top = SkinControls[VisualsScreenForm_VisExTitleBarLeftImage].Height;
  return QRect(left, top, ClientSize.width() - left - SkinControls[VisualsScreenForm_VisExVerticalRightImage].Width,
               ClientSize.height() - top - SkinControls[VisualsScreenForm_VisExBottomLeftImage].Height);
}

QString VisPluginPath(const QString &SettingValue) {
  QString relative = SettingValue;
  relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return SoniqueVisPluginFolder() + QLatin1Char('/') + relative;
}

void TVisualsScreenForm::PlaceDrawingPanel() {
  const QRect area = fullScreen_ ? rect() : VisualsDrawingPanelRect(size());
  VisualsScreenDrawingPanel->setGeometry(area);
  VisualsScreenDrawingPaintBox->setGeometry(VisualsScreenDrawingPanel->rect());
  VisualsScreenDrawingPanel->update();
  RequestSoniqueVisSize(area.width(), area.height());
  if (VideoPictureShowing()) RedrawVideoPicture();
  CallHook(VisualsVideoHooks().LayoutSubtitleLabels);
  update();
}

void TVisualsScreenForm::StartVisPlugin() {
  if (VideoPictureShowing()) return;
  SetSoniqueVisFrameInterval(FrameIntervalFor(screen()));
  UpdateVisRendering();
  StartSoniqueVisPlugin(VisPluginPath(Options_VisExCurrentPluginName.Value));
  moduleHeld_ = !SoniqueVisModuleRecord();
  if (moduleHeld_) return;
  try {
    SetSoniqueVisTarget([area = VisualsScreenDrawingPaintBox](const QImage &picture) { area->ShowPicture(picture); });
    ResetSoniqueVisTime();
    VisPluginDisplayName = SoniqueVisModuleName();
    VisualsScreenDrawingPaintBox->setToolTip(VisPluginDisplayName);
  } catch (...) {
  }
  WakeTimer1();
}

// The module draws only while this window shows on the screen and the deck
// shows; the render thread sleeps otherwise.
void TVisualsScreenForm::UpdateVisRendering() {
  SetSoniqueVisShowing(WindowOnScreen(this), ShowsOnScreen(SkinForms.Deck) || !SkinForms.Deck);
}

void TVisualsScreenForm::StopVisPlugin(bool Hold) {
  VisualsScreenDrawingPaintBox->setToolTip(QString());
  StopSoniqueVisPlugin();
  moduleHeld_ = Hold;
}

void TVisualsScreenForm::LoadSubtitlesFile(const QString &FileName, bool Ask) {
  QString name = FileName;
  if (Ask) {
    const QString startFolder = QFileInfo(CurrentFileName).absolutePath();
    auto choose = VisualsVideoHooks().ChooseSubtitlesFile;
    name = choose ? choose(startFolder, SubtitlesFilter) : QString();
  }
  if (name.isEmpty()) return;
  auto supported = VisualsVideoHooks().IsSupportedSubtitleFile;
  if (supported ? supported(name) : DefaultIsSupportedSubtitleFile(name)) {
    CallHook(VisualsVideoHooks().UnloadSubtitles);
    CallHook(VisualsVideoHooks().LoadSubtitles, name);
  } else {
    ShowMessage(QStringLiteral("Unsupported subtitles file type"));
  }
}

// The window covers the whole screen also where no window manager acts on
// the state (the geometry is set as well, and it is raised over the other
// windows), and gets its place back after. The geometry comes before the
// state: a window moved or resized after it loses the widget's full-screen
// state while its platform window keeps it, and a later leave would then
// change nothing, so the window manager got it back with the next show.
void TVisualsScreenForm::EnterFullScreen() {
  if (!fullScreen_) normalGeometry_ = geometry();
  fullScreen_ = true;
  if (const QScreen *on = screen()) setGeometry(on->geometry());
  setWindowState(windowState() | Qt::WindowFullScreen);
  raise();
  PlaceDrawingPanel();
}

void TVisualsScreenForm::LeaveFullScreen() {
  const bool was = fullScreen_;
  fullScreen_ = false;
  // The bar belongs to full screen: it does not stay on top of the desktop.
  auto &hooks = VisualsVideoHooks();
  if (hooks.FullScreenControlsVisible && hooks.FullScreenControlsVisible()) CallHook(hooks.ShowFullScreenControls, false);
  ClearFullScreenState();
  if (was && normalGeometry_.isValid()) setGeometry(normalGeometry_);
  PlaceDrawingPanel();
}

// Both the widget's state and its platform window's, whichever holds it:
// the platform window's is what the window manager is told at each show.
void TVisualsScreenForm::ClearFullScreenState() {
  setWindowState(windowState() & ~Qt::WindowFullScreen);
  if (QWindow *handle = windowHandle())
    if (handle->windowStates() & Qt::WindowFullScreen) handle->setWindowStates(handle->windowStates() & ~Qt::WindowFullScreen);
}

void TVisualsScreenForm::FormShow() {
  // Shown again after full screen was left: as it was before, never full
  // screen without the window knowing (Escape would not bring it back).
  if (!fullScreen_) ClearFullScreenState();
  TSkinUnitTemplateForm::FormShow();
  ShowHideSubtitles->setChecked(SubtitlesVisible);
  moduleHeld_ = false;
  // The module's thread reads the engine's operations: at start-up it starts
  // once the engine is bound, from the rest of the second phase.
  // A window restored by the window system comes back with its module
  // running: it only draws again.
  if (!FirstShowPending && !SoniqueVisThreadRunning()) StartVisPlugin();
  WakeTimer1();
}

void TVisualsScreenForm::SkinLoadFinished() { WakeTimer1(); }

void TVisualsScreenForm::FormHide() {
  TSkinUnitTemplateForm::FormHide();
  if (SkinForms.Deck)
    if (QWidget *deck = SkinForms.Deck->SkinFormWidget()) deck->update();
  // Minimised by the window system the window stays "visible": its module
  // is kept and only stops drawing.
  if (isVisible()) {
    UpdateVisRendering();
    return;
  }
  StopVisPlugin();
}

void TVisualsScreenForm::changeEvent(QEvent *event) {
  TSkinUnitTemplateForm::changeEvent(event);
  // Minimised, the module draws nothing; restored, it draws again.
  if (event->type() == QEvent::WindowStateChange) WakeTimer1();
}

void TVisualsScreenForm::resizeEvent(QResizeEvent *event) {
  TSkinUnitTemplateForm::resizeEvent(event);
  PlaceDrawingPanel();
}

void TVisualsScreenForm::FormKeyDown(int Key) {
  if (Key == 27 && fullScreen_) FullscreenDisplayClick();
}

void TVisualsScreenForm::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) FormKeyDown(27);
  else TSkinUnitTemplateForm::keyPressEvent(event);
}

// The first dropped name is taken as a subtitles file.
void TVisualsScreenForm::FormDropFiles(const QStringList &FileNames) {
  if (FileNames.isEmpty()) return;
  LoadSubtitlesFile(FileNames.first(), false);
  if (SubtitlesLoaded) ShowHideSubtitles->setChecked(true);
  SubtitlesVisible = ShowHideSubtitles->isChecked();
}

void TVisualsScreenForm::dragEnterEvent(QDragEnterEvent *event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TVisualsScreenForm::dropEvent(QDropEvent *event) {
  QStringList names;
  for (const QUrl &url : event->mimeData()->urls()) names.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
  if (names.isEmpty()) return;
  event->acceptProposedAction();
  FormDropFiles(names);
}

// The module runs while the window shows (a film's pictures stop it; it
// starts again once they are gone) and rests in its thread while nothing
// plays, so clicks reach it also on a stopped player.
bool TVisualsScreenForm::ModuleWanted() const {
  return isVisible() && !FirstShowPending && !moduleHeld_ && !SoniqueVisThreadRunning() &&
         !VideoPictureShowing();
}

// Once a second while it has work: the module's name in text window 142,
// and the module started again after a film.
void TVisualsScreenForm::Timer1Timer() {
  UpdateVisRendering();
  if (ModuleWanted()) StartVisPlugin();
  if (SkinLoaded && GetControlText(VisualsScreenForm_VisExTextWindow) != VisPluginDisplayName) {
    SetControlText(VisualsScreenForm_VisExTextWindow, VisPluginDisplayName);
    InvalidateSkinForm();
  }
  if (!TimerHasWork()) Timer1Rest.Rest();
}

// Nothing to tick for in a hidden or minimised window: its show or restore
// wakes the timer.
bool TVisualsScreenForm::TimerHasWork() const {
  if (!WindowOnScreen(this)) return false;
  if (ModuleWanted()) return true;
  return SkinLoaded && GetControlText(VisualsScreenForm_VisExTextWindow) != VisPluginDisplayName;
}

// Also what the module's thread draws for follows here: the deck's tick and
// the play-entry routine come by.
void TVisualsScreenForm::WakeTimer1() {
  UpdateVisRendering();
  if (Timer1Rest.Resting() && TimerHasWork()) Timer1Rest.Wake();
}

void TVisualsScreenForm::PopupMenu1Popup() { FullscreenDisplay->setChecked(fullScreen_); }

void TVisualsScreenForm::FullscreenDisplayClick() {
  if (fullScreen_) LeaveFullScreen();
  else EnterFullScreen();
  RequestSoniqueVisSize(VisualsScreenDrawingPanel->width(), VisualsScreenDrawingPanel->height());
}

void TVisualsScreenForm::VisualsScreenDrawingPaintBoxMouseDown(Qt::MouseButton Button, int X, int Y) {
  if (Button == Qt::RightButton) {
    PopupMenu1->popup(VisualsScreenDrawingPaintBox->mapToGlobal(QPoint(X, Y)));
    return;
  }
  if (!VideoPlaying() && Button == Qt::LeftButton) SoniqueVisPluginClicked(X, Y, 1);
}

void TVisualsScreenForm::VisualsScreenDrawingPaintBoxMouseMove(int X, int Y) {
  auto &hooks = VisualsVideoHooks();
  if (VideoPlaying()) CallHook(hooks.DVDSelectButtonAtPoint, QPoint(X, Y));
  if (!fullScreen_ || !hooks.BelowFullScreenControls || !hooks.FullScreenControlsVisible) return;
  const bool shown = hooks.FullScreenControlsVisible();
  if (hooks.BelowFullScreenControls(Y)) {
    if (!shown) CallHook(hooks.ShowFullScreenControls, true);
  } else if (shown) {
    CallHook(hooks.ShowFullScreenControls, false);
  }
}

void TVisualsScreenForm::VisualsScreenDrawingPaintBoxMouseUp(Qt::MouseButton, int X, int Y) {
  if (VideoPlaying()) CallHook(VisualsVideoHooks().DVDActivateButtonAtPoint, QPoint(X, Y));
}

void TVisualsScreenForm::LoadsubtitlesClick() {
  LoadSubtitlesFile(QString(), true);
  if (SubtitlesLoaded) ShowHideSubtitles->setChecked(true);
  SubtitlesVisible = ShowHideSubtitles->isChecked();
}

// The action has already toggled its check mark: unchecked now means it was
// checked when clicked.
void TVisualsScreenForm::ShowHideSubtitlesClick() {
  if (!ShowHideSubtitles->isChecked()) {
    CallHook(VisualsVideoHooks().UnloadSubtitles);
  } else {
    LoadSubtitlesFile(SubtitleFileName, false);
  }
  SubtitlesVisible = ShowHideSubtitles->isChecked();
}

// The two subtitle panels over the lower part of the picture: outlined white
// text on the picture itself (the labels paint no background).
void TVisualsScreenForm::LayoutSubtitleLabels() {
  if (!VideoGraphActive()) {
    SubtitlesPanel1a->hide();
    SubtitlesPanel2a->hide();
    return;
  }
  if (!SubtitlesLoaded) return;
  int width = 0, height = 0;
  QRect picture;
  FitVideoWindow(width, height, picture);
  PlaceSubtitleLabels(picture);
}

void TVisualsScreenForm::PlaceSubtitleLabels(const QRect &Picture) {
  subtitlePicture_ = Picture;
  for (TSubtitleLabel *panel : {SubtitlesPanel1a, SubtitlesPanel2a}) panel->raise();
  ArrangeSubtitleLabels();
}

void TVisualsScreenForm::ShowSubtitleLines(const QString &Line1, const QString &Line2) {
  const QString text1 = SubtitleLabelText(Line1), text2 = SubtitleLabelText(Line2);
  // The deck's timer hands the lines over at every tick.
  if (text1 == SubtitlesPanel1a->text() && text2 == SubtitlesPanel2a->text()) return;
  SubtitlesPanel1a->setText(text1);
  SubtitlesPanel2a->setText(text2);
  ArrangeSubtitleLabels();
}

void TVisualsScreenForm::ArrangeSubtitleLabels() {
  if (subtitlePicture_.isEmpty()) return;
  const TSubtitlePanelLayout layout = SubtitlePanelLayout(subtitlePicture_);
  // One row each: the panels of the layout. More rows grow upwards from the
  // second panel's bottom, kept inside the drawing area.
  const int areaHeight = VisualsScreenDrawingPanel->height();
  const int bottom = areaHeight > 0 ? std::min(layout.Panel2.bottom() + 1, areaHeight) : layout.Panel2.bottom() + 1;
  const int left = layout.Panel1.left(), width = layout.Panel1.width();
  int rowHeight = layout.LineHeight, outline = 0, rows1 = 1, rows2 = 1;
  QFont font;
  for (;;) {
    outline = SubtitleOutlineWidth(rowHeight);
    font = SubtitleFontForLine(QStringLiteral("Arial"), rowHeight, outline);
    rows1 = std::max<int>(1, SubtitleRows(SubtitlesPanel1a->text(), font, width - 2 * outline).size());
    rows2 = std::max<int>(1, SubtitleRows(SubtitlesPanel2a->text(), font, width - 2 * outline).size());
    // Legible rows while they fit above the bottom; lower ones only when not.
    if ((rows1 + rows2) * rowHeight <= bottom || rowHeight <= SmallestSubtitleRowHeight) break;
    --rowHeight;
  }
  for (TSubtitleLabel *panel : {SubtitlesPanel1a, SubtitlesPanel2a}) {
    panel->setFont(font);
    panel->SetOutlineWidth(outline);
    panel->SetRowHeight(rowHeight);
  }
  const QRect panel2(left, bottom - rows2 * rowHeight, width, rows2 * rowHeight);
  SubtitlesPanel2a->setGeometry(panel2);
  SubtitlesPanel1a->setGeometry(left, panel2.top() - rows1 * rowHeight, width, rows1 * rowHeight);
}

// The video and subtitle units reach the window through these.
void ConnectVisualsScreenToVideo() {
  auto &video = VisualsVideoHooks();
  video.DVDNextChapter = [] { DVDNextChapter(); };
  video.DVDPreviousChapter = [] { DVDPreviousChapter(); };
  video.DVDNormalSpeed = [] { DVDNormalSpeed(); };
  video.DVDFastForward = [] { DVDFastForward(); };
  video.DVDRewind = [] { DVDRewind(); };
  video.DVDShowTitleMenu = [] { DVDShowTitleMenu(); };
  video.DVDShowRootMenu = [] { DVDShowRootMenu(); };
  video.DVDSelectButtonAtPoint = [](const QPoint &p) { DVDSelectButtonAtPoint(p); };
  video.DVDActivateButtonAtPoint = [](const QPoint &p) { DVDActivateButtonAtPoint(p); };
  video.SetVideoAspectMode = [](int mode) { SetVideoAspectMode(mode); };
  video.IsSupportedSubtitleFile = [](const QString &name) { return IsSupportedSubtitleFile(name); };
  video.LoadSubtitles = [](const QString &name) { LoadSubtitles(name, false); };
  video.UnloadSubtitles = [] { UnloadSubtitles(); };
  video.LayoutSubtitleLabels = [] {
    if (VisualsScreenForm) VisualsScreenForm->LayoutSubtitleLabels();
  };
  SubtitlePanelHooks().SetPanelsVisible = [](bool visible) {
    if (!VisualsScreenForm) return;
    VisualsScreenForm->SubtitlesPanel1a->setVisible(visible);
    VisualsScreenForm->SubtitlesPanel2a->setVisible(visible);
  };
  SubtitlePanelHooks().LayoutSubtitleLabels = video.LayoutSubtitleLabels;
  VideoPictureHooks().ShowPicture = [](const QImage &picture) {
    if (!VisualsScreenForm) return;
    // Stopped for the film only: it starts again once the film is gone.
    if (SoniqueVisThreadRunning()) VisualsScreenForm->StopVisPlugin(false);
    VisualsScreenForm->VisualsScreenDrawingPaintBox->ShowPicture(picture);
  };
  // A closed film leaves a black area; the module starts again if it may.
  VideoPictureHooks().ClearPicture = [] {
    if (!VisualsScreenForm) return;
    VisualsScreenForm->VisualsScreenDrawingPaintBox->ShowPicture(QImage());
    VisualsScreenForm->WakeTimer1();
  };
}

// ---- Creation and hooks ---------------------------------------------------------------------

void CreateVisualsScreenForm() {
  if (VisualsScreenForm) return;
  VisualsScreenForm = new TVisualsScreenForm();
  SkinForms.VisualsScreen = VisualsScreenForm;
  SkinForms.VisualsDrawingPanel = VisualsScreenForm->VisualsScreenDrawingPanel;
  VideoDisplayControl = VisualsScreenForm->VisualsScreenDrawingPaintBox;
  ConnectVisualsScreenToVideo();
  auto &video = VisualsVideoHooks();
  if (!video.ChooseSubtitlesFile) video.ChooseSubtitlesFile = DefaultChooseSubtitlesFile;
  auto visible = [] { return VisualsScreenForm && VisualsScreenForm->isVisible(); };
  DeckHooks().EnableVisualsTimer = EnableVisualsTimer;
  DeckHooks().WakeVisualsTimer = WakeVisualsTimer;
  DeckHooks().VisualsScreenVisible = visible;
  DeckHooks().ShowSubtitles = [](const QString &line1, const QString &line2) {
    if (VisualsScreenForm) VisualsScreenForm->ShowSubtitleLines(line1, line2);
  };
  // Stopped for a video: the window starts it again when no film's
  // pictures fill the area.
  PlayEntryHooks().StopVisPlugin = [] {
    if (VisualsScreenForm) VisualsScreenForm->StopVisPlugin(false);
  };
  PlayEntryHooks().StartVisPlugin = [] {
    if (VisualsScreenForm) VisualsScreenForm->StartVisPlugin();
  };
  PlayEntryHooks().VisualsScreenVisible = visible;
  // No render thread may outlive the event loop it hands its pictures to.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, VisualsScreenForm, [] { StopSoniqueVisPlugin(); });
}

void EnableVisualsTimer(bool Enabled) {
  if (VisualsScreenForm) VisualsScreenForm->Timer1Rest.Switch(Enabled);
}

void WakeVisualsTimer() {
  if (VisualsScreenForm) VisualsScreenForm->WakeTimer1();
}
