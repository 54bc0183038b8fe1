#pragma once
// The geometry of window snapping, without windows: every magnet is a
// rectangle with its options, and the engine answers where a dragged or
// resized window goes and which windows are glued together (clusters).
//
// A drag runs from BeginSizeMove to EndSizeMove. Each step of it passes
// PositionChanging, which pulls the window's edges onto the other magnets
// (and the screen's work area, and the main window) within Range pixels,
// moves the windows glued to the main window along, and rounds a resize to
// the grid. Clusters are joined when a drag ends against another window and
// regrouped when a window leaves, so a cluster is always a set of windows
// that touch one another in a chain.
//
// Rectangles are screen coordinates (QRect; width and height are what
// count, right() and bottom() are never used as exclusive edges here).
// Moves the engine makes (cluster members, rehooking) are never snapped.
#include <QPoint>
#include <QRect>
#include <functional>
#include <vector>

enum TSnapOption : unsigned { soInScreen = 1, soMagnet = 2, soInMainForm = 4 };
using TSnapOptions = unsigned;

// How SnapRectToEdges treats its target.
enum class TSnapEdgeMode {
  StayInside = 0,     // keep the window inside and pull it onto the edges within range
  OtherWindow = 1,    // edges attract, unless the window lies mostly over the target
  Attract = 2,        // edges attract
};

struct TMagnetProperties {
  bool AutoSnap = true;  // holding Ctrl inverts it
  int GroupIndex = 0;    // snaps only to magnets of the same group
  int ClusterIndex = 0;  // joins clusters only with magnets of the same index
  int ResizeXStep = 0;
  int ResizeYStep = 0;
  int ResizeMinWidth = 0;
  int ResizeMinHeight = 0;
  bool ResizeEnabled = false;
  int Range = 15;
  TSnapOptions SnapOptions = soInScreen | soMagnet;
  bool EnableClustering = true;
  bool ClusterSnapping = true;    // others may join this one's cluster; members snap while it is dragged
  bool ImmediateCluster = false;  // join after every snapped step, not only when the drag ends
};

// Where a window is shown: the work area of its monitor and whether the
// system has only that one monitor (a single work area confines windows,
// several only attract them).
struct TMagnetScreen {
  QRect WorkArea;
  bool SingleMonitor = true;
};

// The result of one step: the window's own rectangle and the windows of
// its cluster that moved along (id, new top-left).
struct TMagnetStep {
  QRect Rect;
  std::vector<std::pair<int, QPoint>> MovedMembers;
};

// Whether a and b share an edge or a corner without overlapping.
bool MagnetRectsTouch(const QRect &a, const QRect &b);

// Pulls the window (x, y, width, height) onto target's edges within range;
// every test sees the values the tests before it set. True when it moved x or y.
bool SnapRectToEdges(int &x, int &y, int width, int height, const QRect &target, TSnapEdgeMode mode, int range);

// A length on the resize grid: the minimum when at or below it, else the
// nearest multiple of step (halves to even), never below the minimum.
// A step below 1 counts as 1.
int MagnetGridLength(int length, int minimum, int step);

class TMagnetEngine {
public:
  // Creates a magnet (the initial values of TMagnetProperties, its cluster
  // itself alone, inactive) and returns its id. Ids are never reused.
  int Add(const QRect &rect = QRect());
  void Remove(int id);
  bool Exists(int id) const { return Find(id) != nullptr; }

  // Plain properties; ClusterIndex, EnableClustering and SnapOptions have
  // setters of their own because changing them has consequences.
  const TMagnetProperties &Properties(int id) const;
  TMagnetProperties &MutableProperties(int id);
  void SetClusterIndex(int id, int index);
  void SetEnableClustering(int id, bool enable);
  void SetSnapOptions(int id, TSnapOptions options);

  bool Active(int id) const;
  void SetActive(int id, bool active);

  // The magnet of the program's main window (the deck): dragging it drags
  // its cluster; dragging any other window takes it out of its cluster.
  // -1: none.
  void SetMainMagnet(int id);
  int MainMagnet() const { return main_; }

  // The window's current bounds. The caller keeps them up to date (windows
  // may move by other means between steps).
  QRect Rect(int id) const;
  void SetRect(int id, const QRect &rect);
  // The screen a rectangle is shown on; by default one monitor with an empty
  // work area (no screen snapping).
  std::function<TMagnetScreen(const QRect &)> ScreenOf;

  // The drag or resize loop.
  void BeginSizeMove(int id);
  TMagnetStep PositionChanging(int id, const QRect &proposed, bool resizing, bool ctrlHeld);
  void EndSizeMove(int id);
  bool InSizeMove(int id) const;

  // Renews every magnet after a window was shown, hidden or reskinned: each
  // active one leaves its cluster and joins the windows it stands against.
  void RehookAll();

  // The cluster (itself first when alone) and the magnets snapped to in the
  // last step.
  std::vector<int> Cluster(int id) const;
  std::vector<int> SnappedTo(int id) const;
  std::vector<int> Magnets() const;        // creation order
  std::vector<int> ActiveMagnets() const;  // activation order

private:
  struct TMagnetEntry {
    int Id = 0;
    TMagnetProperties Props;
    bool Active = false;
    bool InSizeMove = false;
    QRect Rect;
    QRect StartRect;
    std::vector<int> Cluster;
    std::vector<int> SnappedTo;
  };
  TMagnetEntry *Find(int id);
  const TMagnetEntry *Find(int id) const;
  TMagnetEntry &Get(int id);
  const TMagnetEntry &Get(int id) const;

  void SnapRect(TMagnetEntry &m, QPoint &position, int width, int height);
  void JoinClusters(TMagnetEntry &m);
  void LeaveCluster(TMagnetEntry &m);
  void Regroup(int from);
  void MergeInto(TMagnetEntry &k, const std::vector<int> &list);
  bool IsMain(const TMagnetEntry &m) const { return m.Id == main_; }

  std::vector<TMagnetEntry> magnets_;  // creation order
  std::vector<int> active_;            // activation order
  int nextId_ = 1;
  int main_ = -1;
};
