#pragma once
// TMagnet: the snapping component of a window. Each skinned window owns
// exactly one; it keeps the window's entry in the program's magnet engine
// (MagnetEngine) and is called by the window's own move and resize loop at
// the start, at every step and at the end of a drag. Qt has no hook into the
// window system's move loop, so windows that should snap drag themselves.
// The skinned windows snap to one another only (soMagnet, set by SkinWindow):
// the screen's edges do not pull them, so a window may lie partly off screen.
#include "skin/MagnetEngine.h"

#include <QObject>
#include <QRect>
#include <stdexcept>

class QWidget;

// A component placed where it cannot live (message: class name + reason).
class EComponentError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TMagnet : public QObject {
  Q_OBJECT
public:
  // Owner must be a top-level window that has no magnet yet; otherwise
  // raises EComponentError and nothing is created.
  explicit TMagnet(QWidget *owner);
  ~TMagnet() override;

  QWidget *Owner() const { return owner_; }
  int Id() const { return id_; }

  bool Active() const;
  void SetActive(bool active);
  // Plain properties (AutoSnap, GroupIndex, Range, the resize grid...).
  TMagnetProperties &Properties();
  void SetClusterIndex(int index);
  void SetEnableClustering(bool enable);
  void SetSnapOptions(TSnapOptions options);

  // The window's drag or resize loop.
  void BeginSizeMove();
  // One step: returns where the window goes and moves the windows docked to
  // it. ctrlHeld inverts AutoSnap.
  QRect PositionChanging(const QRect &proposed, bool resizing, bool ctrlHeld);
  void EndSizeMove();

  // The windows glued to this one (itself included).
  std::vector<TMagnet *> Cluster() const;

  // After any window was shown, hidden or reskinned: every magnet is renewed
  // and windows standing edge to edge form clusters again.
  static void RehookAllMagnets();
  // The program's magnets (creation order) and their engine.
  static const std::vector<TMagnet *> &Magnets();
  static TMagnetEngine &Engine();

private:
  // Brings the engine's rectangles and main window up to date with the
  // windows (the program or the window system may have moved them).
  static void SyncWithWindows();
  static TMagnet *OfId(int id);

  QWidget *owner_;
  int id_;
};
