#pragma once
// The base form of every skinned window (deck, equalizer, playlist editor,
// visuals screen, media library, full-screen controls): a frameless widget
// whose whole surface is drawn from the skin's bitmaps and whose "buttons"
// are rows of the skin control table. It turns Qt's mouse, paint, show, hide
// and activation events into operations on the table: hit testing, the press
// state of the pressed control, slider drags, window move and resize drags,
// and the control's action when the button is released over it. A held
// slider follows the pointer along its axis wherever the pointer goes, held
// within its ends, so dragging past an end gives that end.
//
// Painting: each paint event draws the table with PaintSkinForm straight
// into the window's backing store, rectangle by rectangle of the region asked
// for (Qt keeps the rest as last drawn, so there is no picture of our own per
// window); code that changes a control calls InvalidateSkinForm (one paint per
// frame however many changes asked). A timer that sets its values on every
// tick calls InvalidateSkinFormIfChanged instead: the window then repaints
// only the areas of the controls that look different from the last time they
// were drawn. RenderSkinForm draws the same into a picture for checks.
#include "skin/WindowMagnet.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinLoading.h"

#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>
#include <initializer_list>

class TSkinUnitTemplateForm;

// Skin-engine state shared with the windows (main thread only).
extern VELMAPSkinControls_IDs LastClickedControl;  // control of the last completed click
extern bool PositionSliderDragging;                // 35 or 171 is held
extern bool TextAnimationAllowed;                  // false while any slider is held
extern VELMAPSkinControls_IDs MenuPanelId;         // panel shown in PanelForButtons
extern TSkinControlSet MenuPanelControls;          // its controls, or empty

// The surface of the pop-up menu panel: paints the open panel's buttons and
// passes its mouse events to the form.
class TSkinPanelPaintBox : public QWidget {
  Q_OBJECT
public:
  TSkinPanelPaintBox(TSkinUnitTemplateForm *form, QWidget *parent);

protected:
  // Draws the open panel whole, on black, then puts it on the screen.
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  TSkinUnitTemplateForm *form_;
};

class TSkinUnitTemplateForm : public QWidget, public TSkinFormLink {
  Q_OBJECT
public:
  explicit TSkinUnitTemplateForm(QWidget *parent = nullptr);

  QWidget *SkinFormWidget() override { return this; }
  // The skin's minimum size, tile steps and resizing flag go to the magnet.
  void SkinResizeRulesChanged() override;

  // Pop-up panel for a menu button group (hidden until a handler shows it).
  QWidget *PanelForButtons = nullptr;
  TSkinPanelPaintBox *PanelForButtonsPaintBox = nullptr;

  // Snapping and grid resizing of this window, active while it is shown.
  TMagnet *Magnet = nullptr;

  bool DoubleClicked = false;  // set by a double click, consumed by the next release
  int MouseDownX = 0;          // window position of the last left press
  int MouseDownY = 0;

  // Adjusts every step of a window move or resize drag before it is applied
  // and before the magnet snaps it; empty: the step goes on as proposed.
  std::function<QRect(const QRect &proposedGeometry, bool resizing)> DragStepFilter;

  // Window drags use our own move loop by default, so that every step passes
  // through DragStep; true hands moves to the window system instead.
  static bool UseSystemMoveLoop;

  // ---- Handlers (x, y in client coordinates) ----
  virtual void FormActivate();
  virtual void FormDeactivate();
  virtual void FormDblClick();
  virtual void FormShow();
  virtual void FormHide();
  virtual void FormMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
  virtual void FormMouseMove(Qt::MouseButtons buttons, int x, int y);
  virtual void FormMouseUp(Qt::MouseButton button, int x, int y);
  void PanelForButtonsPaintBoxMouseDown(Qt::MouseButton button, int x, int y);
  void PanelForButtonsPaintBoxMouseMove(int x, int y);
  void PanelForButtonsPaintBoxMouseUp(Qt::MouseButton button, int x, int y);

  // Places the pop-up panel over the panel linked to a menu button and
  // selects its controls; the caller shows it when the set is not empty.
  void ShowMenuPanel(int menuButton);
  void HideMenuPanel();

  // Schedules a repaint of the window from the control table.
  void InvalidateSkinForm();
  // The same, only when a control of the window changed since it was last
  // drawn (its values, texts, states, places). Returns whether it asked.
  bool InvalidateSkinFormIfChanged();
  // Schedules a repaint of the areas of those controls that belong to this
  // window (an analyser's canvases at every frame), then of anything else
  // that changed (InvalidateSkinFormIfChanged).
  void InvalidateSkinControlAreas(std::initializer_list<int> ids);
  // An analyser frame of a canvas whose effect draws columns over the
  // canvas's own picture (PaintsColumnsOverCanvas), without a paint event:
  // the part's columns go straight into the window's backing store over a
  // kept copy of that picture, and the part to the screen. False, with
  // nothing sent, where that would not show what a paint shows: another
  // control or a child widget over the canvas, a window not yet drawn whole
  // or not on screen, a scaled backing store.
  bool SendCanvasColumns(int canvasId, int effect, const QRegion &part);
  // Draws the window into a picture of its own, as paintEvent draws it on
  // screen, and returns it (screenshots, checks).
  const QImage &RenderSkinForm();
  // The same within a region of the window (the rest of the picture stays
  // as last drawn).
  const QImage &RenderSkinForm(const QRegion &region);

  // A left click on a control as if the user made it: press and release at
  // the control's point (1, 1). Leaves a drag in progress as it was and never
  // moves or resizes the window.
  void ClickControl(int controlId);

  // Whether the window system reports the window wholly covered by other
  // windows (X visibility events; never with a compositing manager, which
  // keeps every window's picture). A covered window's analyser rests.
  bool FullyObscured() const { return fullyObscured_; }
  void SetFullyObscured(bool obscured);

  // The control under a client point (the root when none).
  VELMAPSkinControls_IDs HitTest(int x, int y) const;
  bool OnResizeGrip(int x, int y) const;

protected:
  // One step of a window move or resize drag: every step goes through here.
  // The magnet snaps it (and moves the windows docked to the deck along);
  // a resize keeps the skin's minimum size and tile steps.
  virtual void DragStep(const QRect &proposedGeometry, bool resizing);

  // Repaints the region asked for, rectangle by rectangle, into the
  // window's backing store; the rest stays as last drawn.
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void changeEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  enum class TDragMode { None, Move, Resize };
  void StartFormMoveDrag(const QPoint &globalPos);
  void StartFormResizeDrag(const QPoint &globalPos);
  void PressAt(Qt::MouseButtons buttons, int x, int y, bool synthetic);
  // A slider track of this window (a press elsewhere may have left another
  // window's control as the pressed one).
  bool IsHeldSliderOfThisWindow(int id) const;
  void ReleaseAt(int x, int y);
  void PaintPanel(QPainter &painter);
  // The one drawing routine of both: the region rectangle by rectangle, or
  // the whole window.
  void DrawSkinForm(QPainter &painter, const QRegion &region, bool whole);
  // After a part of the window was drawn on screen: the controls wholly
  // inside it are now shown as they look.
  void NoteDrawnPart(const QRegion &region);
  friend class TSkinPanelPaintBox;

  TDragMode dragMode_ = TDragMode::None;
  QPoint dragStartGlobal_;
  QRect dragStartGeometry_;
  Qt::KeyboardModifiers dragModifiers_;  // of the last pointer move of a drag (Ctrl frees it)
  bool synthetic_ = false;
  // Only for RenderSkinForm: on screen a window draws into Qt's backing store.
  QImage renderedImage_;
  std::vector<TSkinControlLook> drawnLooks_;  // the controls as last drawn
  bool drawnWhole_ = false;                   // drawnLooks_ holds a whole drawing
  // SendCanvasColumns's copy of a canvas as drawn without its columns; any
  // paint over the canvas, a resize, a hide or a show drops it.
  struct TCanvasPicture {
    QImage Picture;
    int CanvasId = 0;
    int Effect = 0;
    QRect Rect;
  } canvasPicture_;
  bool fullyObscured_ = false;
};

// The skin template form: the plain skinned window the others are made
// from. Created once at start-up, in its place among the windows; it has no
// controls of its own and is never shown.
extern TSkinUnitTemplateForm *SkinUnitTemplateForm;
void CreateSkinUnitTemplateForm();

// Simulates a left click on a control of a window; any exception on the way
// is dropped.
void ClickSkinControl(int controlId, TSkinUnitTemplateForm *window);

// Puts the table operations of this part of the engine into the skin
// loader's hooks (done by the first window that is created).
void InstallSkinWindowHooks();
