#include "skin/SkinWindow.h"

#include "skin/SkinControlValues.h"
#include "skin/SkinPainting.h"
#include "skin/SkinTextWindows.h"
#include "skin/SkinVisualEffects.h"

#include <QAbstractNativeEventFilter>
#include <QBackingStore>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

VELMAPSkinControls_IDs LastClickedControl = Form_NullControl;
bool PositionSliderDragging = false;
bool TextAnimationAllowed = true;
VELMAPSkinControls_IDs MenuPanelId = Form_NullControl;
TSkinControlSet MenuPanelControls;

bool TSkinUnitTemplateForm::UseSystemMoveLoop = false;

static bool IsPositionSlider(int id) { return id == DeckForm_PosBarImage || id == FullScreenForm_FSPosBarImage; }
static bool IsSliderTrack(int id) {
  return id >= 0 && id < SkinControlCount && SkinControls[id].Kind == SkinControlKind::SliderTrack;
}

void InstallSkinWindowHooks() {
  TSkinEngineHooks &hooks = SkinEngineHooks();
  hooks.SetControlValue = [](VELMAPSkinControls_IDs id, int v) { SetControlValue(id, v); };
  hooks.SetControlChecked = [](VELMAPSkinControls_IDs id, bool b) { SetControlChecked(id, b); };
  hooks.ResetDeckDisplayState = [] { ResetDeckTextWindowState(); };
  hooks.RehookAllMagnets = [] { TMagnet::RehookAllMagnets(); };
}

// ---- Panel paint box ---------------------------------------------------------------------

TSkinPanelPaintBox::TSkinPanelPaintBox(TSkinUnitTemplateForm *form, QWidget *parent)
    : QWidget(parent), form_(form) {
  setMouseTracking(true);
}

void TSkinPanelPaintBox::paintEvent(QPaintEvent *) {
  QImage buffer(size(), QImage::Format_RGB32);
  buffer.fill(Qt::black);
  {
    QPainter painter(&buffer);
    form_->PaintPanel(painter);
  }
  QPainter(this).drawImage(0, 0, buffer);
}

void TSkinPanelPaintBox::mousePressEvent(QMouseEvent *e) {
  const QPoint p = e->position().toPoint();
  form_->PanelForButtonsPaintBoxMouseDown(e->button(), p.x(), p.y());
}
void TSkinPanelPaintBox::mouseMoveEvent(QMouseEvent *e) {
  const QPoint p = e->position().toPoint();
  form_->PanelForButtonsPaintBoxMouseMove(p.x(), p.y());
}
void TSkinPanelPaintBox::mouseReleaseEvent(QMouseEvent *e) {
  const QPoint p = e->position().toPoint();
  form_->PanelForButtonsPaintBoxMouseUp(e->button(), p.x(), p.y());
}

// ---- The form ----------------------------------------------------------------------------------

TSkinUnitTemplateForm::TSkinUnitTemplateForm(QWidget *parent) : QWidget(parent, Qt::FramelessWindowHint) {
  InstallSkinWindowHooks();
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(310, 206);  // replaced by the skin at load time
  PanelForButtons = new QWidget(this);
  PanelForButtons->setGeometry(32, 112, 57, 62);
  PanelForButtons->hide();
  PanelForButtonsPaintBox = new TSkinPanelPaintBox(this, PanelForButtons);
  PanelForButtonsPaintBox->setGeometry(0, 0, 57, 62);
  Magnet = new TMagnet(this);
  // The windows snap to one another only: a window may be dragged partly
  // off the screen, and the screen's edges do not pull it. Every skin load
  // replaces the resize values.
  Magnet->SetSnapOptions(soMagnet);
  Magnet->Properties().Range = 20;
  SkinResizeRulesChanged();
  StayOnTop = false;
}

TSkinUnitTemplateForm *SkinUnitTemplateForm = nullptr;

void CreateSkinUnitTemplateForm() {
  if (!SkinUnitTemplateForm) SkinUnitTemplateForm = new TSkinUnitTemplateForm();
}

void TSkinUnitTemplateForm::SkinResizeRulesChanged() {
  TMagnetProperties &p = Magnet->Properties();
  p.ResizeXStep = ResizeRules.ResizeXStep;
  p.ResizeYStep = ResizeRules.ResizeYStep;
  p.ResizeMinWidth = ResizeRules.ResizeMinWidth;
  p.ResizeMinHeight = ResizeRules.ResizeMinHeight;
  p.ResizeEnabled = ResizeRules.ResizeEnabled;
}

VELMAPSkinControls_IDs TSkinUnitTemplateForm::HitTest(int x, int y) const {
  return HitTestSkinControl(ControlSet, RootControl, x, y);
}

bool TSkinUnitTemplateForm::OnResizeGrip(int x, int y) const {
  return ResizeRules.ResizeEnabled && x > width() - 16 && y > height() - 16;
}

void TSkinUnitTemplateForm::InvalidateSkinForm() { update(); }

bool TSkinUnitTemplateForm::InvalidateSkinFormIfChanged() {
  if (!drawnWhole_) {
    update();
    return true;
  }
  const std::vector<TSkinControlLook> looks = TakeSkinControlLooks(ControlSet);
  if (looks == drawnLooks_) return false;
  // Only the areas of the controls that look different: a tick that moves
  // the time or scrolls the title redraws and sends those rows, not the
  // whole window. A control that moved or resized (a skin's re-anchoring)
  // redraws everything.
  if (looks.size() != drawnLooks_.size()) {
    update();
    return true;
  }
  QRegion changed;
  for (size_t i = 0; i < looks.size(); ++i) {
    if (looks[i] == drawnLooks_[i]) continue;
    if (looks[i].Id != drawnLooks_[i].Id || looks[i].Geometry != drawnLooks_[i].Geometry) {
      update();
      return true;
    }
    changed |= SkinControlPaintArea(looks[i].Id, width());
  }
  update(changed & rect());
  return true;
}

void TSkinUnitTemplateForm::NoteDrawnPart(const QRegion &region) {
  // A control counts as drawn as it looks now only when all it can touch
  // was redrawn; the others keep the look of their last drawing.
  std::vector<TSkinControlLook> looks = TakeSkinControlLooks(ControlSet);
  if (looks.size() != drawnLooks_.size()) return;
  // A region's rectangles do not overlap: their areas add up to its own.
  qint64 regionArea = 0;
  for (const QRect &r : region) regionArea += qint64(r.width()) * r.height();
  auto covered = [&](const QRect &inside) {
    // Most controls lie outside a frame's few rectangles, or are larger
    // than all of them: told apart without building a region.
    if (qint64(inside.width()) * inside.height() > regionArea || !region.intersects(inside)) return false;
    for (const QRect &r : region)
      if (r.contains(inside)) return true;
    return (QRegion(inside) - region).isEmpty();
  };
  for (size_t i = 0; i < looks.size(); ++i) {
    // Unchanged since its last drawing: nothing to note (most controls of
    // an analyser frame).
    if (looks[i].Id != drawnLooks_[i].Id || looks[i] == drawnLooks_[i]) continue;
    // What lies outside the window counts as drawn.
    const QRect inside = SkinControlPaintArea(looks[i].Id, width()) & rect();
    if (inside.isEmpty() || covered(inside)) drawnLooks_[i] = std::move(looks[i]);
  }
}

void TSkinUnitTemplateForm::InvalidateSkinControlAreas(std::initializer_list<int> ids) {
  for (int id : ids)
    if (ControlSet.Contains(id)) update(SkinControlRect(id));
  InvalidateSkinFormIfChanged();
}

void TSkinUnitTemplateForm::DrawSkinForm(QPainter &painter, const QRegion &region, bool whole) {
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setBackground(palette().color(QPalette::Window));
  if (whole) {
    painter.fillRect(rect(), Qt::black);
    PaintSkinForm(ControlSet, RootControl, painter, size());
  } else {
    // Rectangle by rectangle: drawing through a many-piece clip goes span
    // by span (and over Qt's worker threads), which at 50 frames a second
    // costs far more than the few pixels that change.
    for (const QRect &r : region) {
      const QRegion piece(r);
      painter.setClipRect(r);
      painter.fillRect(r, Qt::black);
      PaintSkinForm(ControlSet, RootControl, painter, size(), &piece);
    }
  }
  // After drawing the whole window: drawing itself settles a few rows
  // (frame pieces, the player state's light). A part drawn alone leaves the
  // rest as it was, so the looks stay those of the last whole drawing.
  if (whole) {
    drawnLooks_ = TakeSkinControlLooks(ControlSet);
    drawnWhole_ = true;
  }
}

const QImage &TSkinUnitTemplateForm::RenderSkinForm() { return RenderSkinForm(QRegion(rect())); }

const QImage &TSkinUnitTemplateForm::RenderSkinForm(const QRegion &region) {
  const bool whole = renderedImage_.size() != size() || (QRegion(rect()) - region).isEmpty();
  if (renderedImage_.size() != size()) renderedImage_ = QImage(size(), QImage::Format_RGB32);
  QPainter painter(&renderedImage_);
  DrawSkinForm(painter, region, whole);
  return renderedImage_;
}

bool TSkinUnitTemplateForm::SendCanvasColumns(int canvasId, int effect, const QRegion &part) {
  const QRect canvas = SkinControlRect(canvasId);
  if (!drawnWhole_ || !isWindow() || part.isEmpty() || !canvas.contains(part.boundingRect()) ||
      !ControlSet.Contains(canvasId) || !PaintsColumnsOverCanvas(canvasId, effect))
    return false;
  QBackingStore *store = backingStore();
  QWindow *window = windowHandle();
  if (!store || !window || !window->isExposed() || store->size() != size() || devicePixelRatioF() != 1.0)
    return false;
  // A child (the pop-up menu panel) over the canvas shares the backing store:
  // only a paint draws it back over the columns.
  for (const QObject *object : children()) {
    const auto *child = qobject_cast<const QWidget *>(object);
    if (child && !child->isWindow() && child->isVisible() && child->geometry().intersects(canvas)) return false;
  }
  TCanvasPicture &kept = canvasPicture_;
  if (kept.Picture.isNull() || kept.CanvasId != canvasId || kept.Effect != effect || kept.Rect != canvas) {
    if (SkinControlsDrawnOver(ControlSet, canvasId, size())) return false;
    kept = {QImage(canvas.size(), QImage::Format_RGB32), canvasId, effect, canvas};
    QPainter painter(&kept.Picture);
    painter.translate(-canvas.topLeft());
    const QScopedValueRollback<bool> columnsOmitted(CanvasColumnsOmitted, true);
    DrawSkinForm(painter, QRegion(canvas), false);
  }
  store->beginPaint(part);
  QPaintDevice *device = store->paintDevice();
  QImage *image = device && device->devType() == QInternal::Image ? static_cast<QImage *>(device) : nullptr;
  const bool usable = image && image->rect().contains(canvas) && image->devicePixelRatio() == 1.0 &&
                      (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32 ||
                       image->format() == QImage::Format_ARGB32_Premultiplied);
  if (usable) {
    for (const QRect &r : part) {
      const qsizetype bytes = qsizetype(r.width()) * 4;
      for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(image->scanLine(y) + qsizetype(r.left()) * 4,
                    kept.Picture.constScanLine(y - canvas.top()) + qsizetype(r.left() - canvas.left()) * 4, bytes);
      PaintCanvasColumnsInto(*image, canvasId, effect, r);
    }
  }
  store->endPaint();
  // Not usable: the caller repaints the part, which paints what began here.
  if (!usable) return false;
  store->flush(part, window);
  return true;
}

void TSkinUnitTemplateForm::paintEvent(QPaintEvent *event) {
  // Qt folds every update() of a frame into one paint event and keeps what
  // was drawn before in the window's backing store, so only the changed
  // rectangles are drawn, straight into it: no picture of our own per
  // window beside the one Qt already keeps.
  if (!canvasPicture_.Picture.isNull() && event->region().intersects(canvasPicture_.Rect))
    canvasPicture_.Picture = QImage();
  QPainter painter(this);
  const bool whole = (QRegion(rect()) - event->region()).isEmpty();
  DrawSkinForm(painter, event->region(), whole);
  if (!whole && drawnWhole_) NoteDrawnPart(event->region());
}

void TSkinUnitTemplateForm::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  canvasPicture_.Picture = QImage();
  InvalidateSkinForm();
}

// ---- Covered windows ----------------------------------------------------------------------------

namespace {

// Hands the X server's visibility events of the skinned windows to them.
class TCoverWatcher : public QAbstractNativeEventFilter {
public:
  bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
    if (type != "xcb_generic_event_t") return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY) return false;
    const auto *visibility = reinterpret_cast<const xcb_visibility_notify_event_t *>(event);
    if (auto *form = dynamic_cast<TSkinUnitTemplateForm *>(QWidget::find(WId(visibility->window))))
      form->SetFullyObscured(visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
    return false;
  }
};

// Asks the X server for the window's visibility events, beside the events
// the toolkit selected.
void WatchWindowCover(QWidget &window) {
  auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
  if (!connection) return;  // not on X
  static TCoverWatcher watcher;
  static const bool installed = (qGuiApp->installNativeEventFilter(&watcher), true);
  (void)installed;
  const auto id = xcb_window_t(window.winId());
  xcb_get_window_attributes_reply_t *reply =
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
  if (!reply) return;
  const uint32_t mask = reply->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
  std::free(reply);
  xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);
}

}  // namespace

void TSkinUnitTemplateForm::SetFullyObscured(bool obscured) {
  if (obscured == fullyObscured_) return;
  fullyObscured_ = obscured;
  if (SkinEngineHooks().SkinWindowCoverChanged) SkinEngineHooks().SkinWindowCoverChanged();
}

// ---- Activation, show, hide ---------------------------------------------------------------------

void TSkinUnitTemplateForm::FormActivate() {
  ApplyStayOnTop(*this);
  if (!SkinLoaded) return;
  SetControlMouseState(TitleBarControl, 3);
  InvalidateSkinForm();
}

void TSkinUnitTemplateForm::FormDeactivate() {
  ApplyStayOnTop(*this);
  if (!SkinLoaded) return;
  HideMenuPanel();
  SetControlMouseState(TitleBarControl, 2);
  InvalidateSkinForm();
}

void TSkinUnitTemplateForm::FormDblClick() { DoubleClicked = true; }

void TSkinUnitTemplateForm::FormShow() {
  Magnet->SetActive(true);
  if (SkinEngineHooks().RehookAllMagnets) SkinEngineHooks().RehookAllMagnets();
  ApplyStayOnTop(*this);
}

void TSkinUnitTemplateForm::FormHide() {
  Magnet->SetActive(false);
  if (SkinEngineHooks().RehookAllMagnets) SkinEngineHooks().RehookAllMagnets();
}

void TSkinUnitTemplateForm::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  canvasPicture_.Picture = QImage();  // a skin may have changed while hidden
  fullyObscured_ = false;  // the server tells again once it is mapped
  if (isWindow() && !event->spontaneous()) WatchWindowCover(*this);
  FormShow();
}

void TSkinUnitTemplateForm::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  canvasPicture_.Picture = QImage();
  fullyObscured_ = false;
  FormHide();
}

void TSkinUnitTemplateForm::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) {
    if (isActiveWindow())
      FormActivate();
    else
      FormDeactivate();
  }
}

// ---- Mouse input ------------------------------------------------------------------------------------

void TSkinUnitTemplateForm::mousePressEvent(QMouseEvent *e) {
  const QPoint p = e->position().toPoint();
  dragStartGlobal_ = e->globalPosition().toPoint();
  dragModifiers_ = e->modifiers();
  FormMouseDown(e->button(), e->buttons(), p.x(), p.y());
}

void TSkinUnitTemplateForm::mouseDoubleClickEvent(QMouseEvent *e) {
  // The second press of a double click is a press as well; the flag set after
  // it is consumed by the release that follows.
  const QPoint p = e->position().toPoint();
  dragStartGlobal_ = e->globalPosition().toPoint();
  const bool keep = DoubleClicked;
  FormMouseDown(e->button(), e->buttons(), p.x(), p.y());
  DoubleClicked = keep;
  FormDblClick();
}

void TSkinUnitTemplateForm::mouseMoveEvent(QMouseEvent *e) {
  if (dragMode_ != TDragMode::None) {
    // Our own move loop: the window follows the pointer in screen coordinates.
    const QPoint delta = e->globalPosition().toPoint() - dragStartGlobal_;
    dragModifiers_ = e->modifiers();
    QRect target = dragStartGeometry_;
    if (dragMode_ == TDragMode::Move)
      target.moveTopLeft(dragStartGeometry_.topLeft() + delta);
    else
      target.setSize(dragStartGeometry_.size() + QSize(delta.x(), delta.y()));
    DragStep(target, dragMode_ == TDragMode::Resize);
    return;
  }
  const QPoint p = e->position().toPoint();
  FormMouseMove(e->buttons(), p.x(), p.y());
}

void TSkinUnitTemplateForm::mouseReleaseEvent(QMouseEvent *e) {
  if (dragMode_ != TDragMode::None) Magnet->EndSizeMove();  // a window let go against another docks
  dragMode_ = TDragMode::None;
  const QPoint p = e->position().toPoint();
  FormMouseUp(e->button(), p.x(), p.y());
}

void TSkinUnitTemplateForm::StartFormMoveDrag(const QPoint &globalPos) {
  if (UseSystemMoveLoop && windowHandle() && windowHandle()->startSystemMove()) return;
  dragMode_ = TDragMode::Move;
  dragStartGlobal_ = globalPos;
  dragStartGeometry_ = geometry();
  Magnet->BeginSizeMove();
}

void TSkinUnitTemplateForm::StartFormResizeDrag(const QPoint &globalPos) {
  dragMode_ = TDragMode::Resize;
  dragStartGlobal_ = globalPos;
  dragStartGeometry_ = geometry();
  Magnet->BeginSizeMove();
}

void TSkinUnitTemplateForm::DragStep(const QRect &step, bool resizing) {
  QRect proposed = DragStepFilter ? DragStepFilter(step, resizing) : step;
  if (Magnet->Active())
    proposed = Magnet->PositionChanging(proposed, resizing, dragModifiers_.testFlag(Qt::ControlModifier));
  if (!resizing) {
    move(proposed.topLeft());
    return;
  }
  QSize size(std::max(proposed.width(), ResizeRules.ResizeMinWidth),
             std::max(proposed.height(), ResizeRules.ResizeMinHeight));
  try {
    size = SnappedSkinFormSize(ResizeRules, proposed.width(), proposed.height());
  } catch (const SkinLoadError &) {
    // A zero tile step: keep the plain minimum.
  }
  resize(size);
}

void TSkinUnitTemplateForm::FormMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y) {
  (void)button;
  if (!SkinLoaded || !(buttons & Qt::LeftButton)) return;
  DoubleClicked = false;  // a plain press: an old double click is stale
  PressAt(buttons, x, y, synthetic_);
}

void TSkinUnitTemplateForm::PressAt(Qt::MouseButtons, int x, int y, bool synthetic) {
  MouseDownX = x;
  MouseDownY = y;
  const VELMAPSkinControls_IDs hit = HitTest(x, y);
  PressedSkinControl = hit;
  HideMenuPanel();
  if (hit == RootControl) {
    if (synthetic) return;  // a simulated click never moves or resizes the window
    if (OnResizeGrip(x, y))
      StartFormResizeDrag(dragStartGlobal_);
    else
      StartFormMoveDrag(dragStartGlobal_);
    return;
  }
  SetControlMouseState(hit, MouseStatePressed);
  SetControlDragPoint(hit, x, y);
  if (IsSliderTrack(hit)) {
    TextAnimationAllowed = false;
    SetControlValue(hit, GetSliderValueFromThumb(hit));
    if (IsPositionSlider(hit)) PositionSliderDragging = true;
  }
  InvalidateSkinForm();
}

void TSkinUnitTemplateForm::FormMouseMove(Qt::MouseButtons buttons, int x, int y) {
  if (!SkinLoaded) return;
  const VELMAPSkinControls_IDs hit = HitTest(x, y);
  if (OnResizeGrip(x, y))
    setCursor(Qt::SizeFDiagCursor);
  else
    unsetCursor();
  const VELMAPSkinControls_IDs pressed = PressedSkinControl;
  if ((buttons & Qt::LeftButton) && pressed != RootControl) {
    if (IsHeldSliderOfThisWindow(pressed)) {
      // A held slider follows the pointer along its axis wherever the
      // pointer is, up to its ends: a quick drag past an end gives that end.
      const QPoint p = HeldSliderDragPoint(pressed, x, y);
      SetControlDragPoint(pressed, p.x(), p.y());
      SetControlValue(pressed, GetSliderValueFromThumb(pressed));
      // Sliders act while dragged; the position sliders seek on release only.
      if (!IsPositionSlider(pressed)) CallSkinControlHandler(pressed);
      InvalidateSkinForm();
    } else if (hit == pressed) {
      SetControlDragPoint(pressed, x, y);
      InvalidateSkinForm();
    }
  }
  setToolTip(GetControlHint(hit));
}

bool TSkinUnitTemplateForm::IsHeldSliderOfThisWindow(int id) const {
  return IsSliderTrack(id) && ControlSet.Contains(id);
}

void TSkinUnitTemplateForm::FormMouseUp(Qt::MouseButton, int x, int y) {
  if (!SkinLoaded) return;
  ReleaseAt(x, y);
}

void TSkinUnitTemplateForm::ReleaseAt(int x, int y) {
  const VELMAPSkinControls_IDs hit = HitTest(x, y);
  const VELMAPSkinControls_IDs pressed = PressedSkinControl;
  SetControlMouseState(pressed, MouseStateReleased);  // flips the toggle state
  if (hit != pressed) SetControlMouseState(pressed, MouseStateReleased);  // released outside: flip back
  const bool slider = IsSliderTrack(pressed);
  if (IsHeldSliderOfThisWindow(pressed)) {
    // Released anywhere, a slider takes the place along it the pointer left it at.
    const QPoint p = HeldSliderDragPoint(pressed, x, y);
    SetControlDragPoint(pressed, p.x(), p.y());
  } else if (hit == pressed) {
    SetControlDragPoint(pressed, x, y);
  }
  if (slider) SetControlValue(pressed, GetSliderValueFromThumb(pressed));
  if (hit == pressed) {
    LastClickedControl = pressed;
    CallSkinControlHandler(pressed);
  } else if (slider) {
    CallSkinControlHandler(pressed);  // a slider released outside still delivers its value
  }
  // The drag of a position slider ends with the release wherever it happens.
  if (IsPositionSlider(pressed)) PositionSliderDragging = false;
  if (DoubleClicked) {
    SetControlValue(pressed, 50);
    if (slider) CallSkinControlHandler(pressed);
    DoubleClicked = false;
  }
  InvalidateSkinForm();
  PressedSkinControl = Form_NullControl;
  TextAnimationAllowed = true;
}

// ---- Menu panel ---------------------------------------------------------------------------------------

void TSkinUnitTemplateForm::ShowMenuPanel(int menuButton) {
  HideMenuPanel();
  if (menuButton < 0 || menuButton >= SkinControlCount) return;
  const int panel = SkinControls[menuButton].LinkedControl;
  if (panel < 0 || panel >= SkinControlCount) return;
  const StringIdentStructure &p = SkinControls[panel];
  const QRect buttonRect = SkinControlRect(menuButton);
  PanelForButtons->setGeometry(buttonRect.left() + p.Left, buttonRect.top() + p.Top, p.Width, p.Height);
  PanelForButtonsPaintBox->setGeometry(0, 0, PanelForButtons->width(), PanelForButtons->height());
  MenuPanelId = static_cast<VELMAPSkinControls_IDs>(panel);
  if (panel >= PlayListEditorForm_PLPanel1 && panel <= PlayListEditorForm_PLPanel5)
    MenuPanelControls = SkinControlSetOf(MenuPanelId);
  else
    MenuPanelControls.Clear();
}

void TSkinUnitTemplateForm::HideMenuPanel() { PanelForButtons->hide(); }

void TSkinUnitTemplateForm::PaintPanel(QPainter &painter) { PaintMenuPanel(MenuPanelId, painter); }

void TSkinUnitTemplateForm::PanelForButtonsPaintBoxMouseDown(Qt::MouseButton button, int x, int y) {
  if (!SkinLoaded || button != Qt::LeftButton || MenuPanelId >= SkinControlCount) return;
  const StringIdentStructure &panel = SkinControls[MenuPanelId];
  const int px = x + panel.Left, py = y + panel.Top;
  PressedSkinControl = HitTestSkinControl(MenuPanelControls, MenuPanelId, px, py);
  if (PressedSkinControl != MenuPanelId) {
    SetControlMouseState(PressedSkinControl, MouseStatePressed);
    SetControlDragPoint(PressedSkinControl, px, py);
    PanelForButtonsPaintBox->update();
  }
}

void TSkinUnitTemplateForm::PanelForButtonsPaintBoxMouseMove(int, int) {}

void TSkinUnitTemplateForm::PanelForButtonsPaintBoxMouseUp(Qt::MouseButton, int x, int y) {
  if (!SkinLoaded || MenuPanelId >= SkinControlCount) return;
  const StringIdentStructure &panel = SkinControls[MenuPanelId];
  const int px = x + panel.Left, py = y + panel.Top;
  const VELMAPSkinControls_IDs hit = HitTestSkinControl(MenuPanelControls, MenuPanelId, px, py);
  const VELMAPSkinControls_IDs pressed = PressedSkinControl;
  SetControlMouseState(pressed, MouseStateReleased);
  if (hit == pressed)
    SetControlDragPoint(pressed, px, py);
  else
    SetControlMouseState(pressed, MouseStateReleased);
  if (hit == pressed) CallSkinControlHandler(pressed);
  PanelForButtonsPaintBox->update();
  PressedSkinControl = Form_NullControl;
}

// ---- Simulated clicks ----------------------------------------------------------------------------------

void TSkinUnitTemplateForm::ClickControl(int controlId) {
  if (!SkinLoaded || controlId < 0 || controlId >= SkinControlCount) return;
  // What a real drag in progress holds, put back afterwards.
  const VELMAPSkinControls_IDs held = PressedSkinControl;
  const uint8_t heldMouseState = held < SkinControlCount ? SkinControls[held].MouseState : 0;
  const int downX = MouseDownX, downY = MouseDownY;
  const bool doubleClicked = DoubleClicked, positionDragging = PositionSliderDragging;
  const bool animationAllowed = TextAnimationAllowed;

  const QRect r = SkinControlRect(controlId);
  const int x = r.left() + 1, y = r.top() + 1;
  synthetic_ = true;
  DoubleClicked = false;
  try {
    PressAt(Qt::LeftButton, x, y, true);
    ReleaseAt(x, y);
  } catch (...) {
    // A handler's failure does not escape a simulated click.
  }
  synthetic_ = false;

  PressedSkinControl = held;
  if (held != Form_NullControl && held < SkinControlCount) SkinControls[held].MouseState = heldMouseState;
  MouseDownX = downX;
  MouseDownY = downY;
  DoubleClicked = doubleClicked;
  PositionSliderDragging = positionDragging;
  TextAnimationAllowed = animationAllowed;
}

void ClickSkinControl(int controlId, TSkinUnitTemplateForm *window) {
  if (!window) return;
  try {
    window->ClickControl(controlId);
  } catch (...) {
  }
}
