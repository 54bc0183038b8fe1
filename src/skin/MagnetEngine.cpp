#include "skin/MagnetEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

bool Contains(const std::vector<int> &list, int id) { return std::find(list.begin(), list.end(), id) != list.end(); }

void AppendOnce(std::vector<int> &list, int id) {
  if (!Contains(list, id)) list.push_back(id);
}

void Erase(std::vector<int> &list, int id) { list.erase(std::remove(list.begin(), list.end(), id), list.end()); }

}  // namespace

bool MagnetRectsTouch(const QRect &a, const QRect &b) {
  return !a.intersects(b) && a.adjusted(-1, -1, 1, 1).intersects(b);
}

bool SnapRectToEdges(int &x, int &y, int width, int height, const QRect &target, TSnapEdgeMode mode, int range) {
  const int left = target.x(), top = target.y();
  const int right = target.x() + target.width(), bottom = target.y() + target.height();
  bool moved = false;
  auto set = [&moved](int &value, int to) {
    value = to;
    moved = true;
  };
  if (mode == TSnapEdgeMode::StayInside) {
    // The far edges first, then the near ones: a window larger than the area
    // keeps its top-left corner (and its title bar) on the screen.
    if (x + width + range > right) set(x, right - width);
    if (x < left + range) set(x, left);
    if (y + height + range > bottom) set(y, bottom - height);
    if (y < top + range) set(y, top);
    return moved;
  }
  const QRect window(x, y, width, height);
  // A target without area draws nothing to it.
  if (target.isEmpty() || !target.adjusted(-range, -range, range, range).intersects(window)) return false;
  if (mode == TSnapEdgeMode::OtherWindow) {
    // A window dropped mostly over another one is not pulled onto its edges.
    const QRect overlap = target.intersected(window);
    const int64_t overlapArea = overlap.isEmpty() ? 0 : int64_t(overlap.width()) * overlap.height();
    if (overlapArea >= int64_t(width) * height / 2) return false;
  }
  if (std::abs(x - right) < range) set(x, right);
  if (std::abs(x - left) < range) set(x, left);
  if (std::abs(x + width - left) < range) set(x, left - width);
  if (std::abs(x + width - right) < range) set(x, right - width);
  if (std::abs(y - bottom) < range) set(y, bottom);
  if (std::abs(y - top) < range) set(y, top);
  if (std::abs(y + height - top) < range) set(y, top - height);
  if (std::abs(y + height - bottom) < range) set(y, bottom - height);
  return moved;
}

int MagnetGridLength(int length, int minimum, int step) {
  if (length <= minimum) return minimum;
  step = std::max(step, 1);
  // Halves go to the even neighbour (the default rounding mode).
  const int onGrid = step * static_cast<int>(std::nearbyint(double(length) / step));
  // Rounding down can land below the minimum when the minimum is not on the
  // grid; the minimum stands.
  return std::max(onGrid, minimum);
}

// ---- Magnets -----------------------------------------------------------------------------------

TMagnetEngine::TMagnetEntry *TMagnetEngine::Find(int id) {
  for (TMagnetEntry &m : magnets_)
    if (m.Id == id) return &m;
  return nullptr;
}

const TMagnetEngine::TMagnetEntry *TMagnetEngine::Find(int id) const {
  for (const TMagnetEntry &m : magnets_)
    if (m.Id == id) return &m;
  return nullptr;
}

TMagnetEngine::TMagnetEntry &TMagnetEngine::Get(int id) {
  TMagnetEntry *m = Find(id);
  if (!m) throw std::out_of_range("no magnet with this id");
  return *m;
}

const TMagnetEngine::TMagnetEntry &TMagnetEngine::Get(int id) const {
  const TMagnetEntry *m = Find(id);
  if (!m) throw std::out_of_range("no magnet with this id");
  return *m;
}

int TMagnetEngine::Add(const QRect &rect) {
  TMagnetEntry m;
  m.Id = nextId_++;
  m.Rect = rect;
  m.Cluster = {m.Id};
  magnets_.push_back(m);
  return m.Id;
}

void TMagnetEngine::Remove(int id) {
  if (!Find(id)) return;
  SetActive(id, false);
  if (main_ == id) main_ = -1;
  magnets_.erase(std::remove_if(magnets_.begin(), magnets_.end(), [id](const TMagnetEntry &m) { return m.Id == id; }),
                 magnets_.end());
}

const TMagnetProperties &TMagnetEngine::Properties(int id) const { return Get(id).Props; }
TMagnetProperties &TMagnetEngine::MutableProperties(int id) { return Get(id).Props; }

void TMagnetEngine::SetClusterIndex(int id, int index) {
  TMagnetEntry &m = Get(id);
  if (index != m.Props.ClusterIndex && m.Cluster.size() > 1) LeaveCluster(m);
  m.Props.ClusterIndex = index;
}

void TMagnetEngine::SetEnableClustering(int id, bool enable) {
  TMagnetEntry &m = Get(id);
  if (!enable && m.Props.EnableClustering && m.Cluster.size() > 1) LeaveCluster(m);
  m.Props.EnableClustering = enable;
}

void TMagnetEngine::SetSnapOptions(int id, TSnapOptions options) {
  TMagnetEntry &m = Get(id);
  // The main window cannot snap onto itself.
  if (IsMain(m)) options &= ~TSnapOptions(soInMainForm);
  m.Props.SnapOptions = options;
}

void TMagnetEngine::SetMainMagnet(int id) {
  main_ = id;
  if (TMagnetEntry *m = Find(id)) m->Props.SnapOptions &= ~TSnapOptions(soInMainForm);
}

bool TMagnetEngine::Active(int id) const { return Get(id).Active; }

void TMagnetEngine::SetActive(int id, bool active) {
  TMagnetEntry &m = Get(id);
  if (m.Active == active) return;
  if (active) {
    m.Active = true;
    active_.push_back(id);
    return;
  }
  if (m.Cluster.size() > 1) LeaveCluster(m);
  m.Active = false;
  Erase(active_, id);
}

QRect TMagnetEngine::Rect(int id) const { return Get(id).Rect; }
void TMagnetEngine::SetRect(int id, const QRect &rect) { Get(id).Rect = rect; }
bool TMagnetEngine::InSizeMove(int id) const { return Get(id).InSizeMove; }
std::vector<int> TMagnetEngine::Cluster(int id) const { return Get(id).Cluster; }
std::vector<int> TMagnetEngine::SnappedTo(int id) const { return Get(id).SnappedTo; }
std::vector<int> TMagnetEngine::ActiveMagnets() const { return active_; }

std::vector<int> TMagnetEngine::Magnets() const {
  std::vector<int> ids;
  for (const TMagnetEntry &m : magnets_) ids.push_back(m.Id);
  return ids;
}

// ---- The drag loop -------------------------------------------------------------------------------

void TMagnetEngine::BeginSizeMove(int id) {
  TMagnetEntry &m = Get(id);
  if (m.Active) m.InSizeMove = true;
}

void TMagnetEngine::EndSizeMove(int id) {
  TMagnetEntry &m = Get(id);
  if (!m.InSizeMove) return;
  if (m.Active) JoinClusters(m);
  m.InSizeMove = false;
}

TMagnetStep TMagnetEngine::PositionChanging(int id, const QRect &proposed, bool resizing, bool ctrlHeld) {
  TMagnetEntry &m = Get(id);
  TMagnetStep step;
  step.Rect = proposed;
  if (!m.Active) return step;
  const TMagnetProperties &p = m.Props;
  if (resizing && !p.ResizeEnabled) {
    // A window that may not change its size stays as it is.
    step.Rect = m.Rect;
    return step;
  }
  auto onGrid = [&p](QRect r) {
    r.setSize(QSize(MagnetGridLength(r.width(), p.ResizeMinWidth, p.ResizeXStep),
                    MagnetGridLength(r.height(), p.ResizeMinHeight, p.ResizeYStep)));
    return r;
  };
  m.SnappedTo.clear();
  const bool snapping = p.AutoSnap != ctrlHeld;
  if (!snapping || !m.InSizeMove) {
    // A free step (Ctrl inverts AutoSnap) takes the window out of its
    // cluster; the grid still holds, so the skin's tiles stay whole.
    if (m.InSizeMove && m.Cluster.size() > 1) LeaveCluster(m);
    if (resizing) step.Rect = onGrid(proposed);
    m.Rect = step.Rect;
    return step;
  }
  // Only the main window drags its cluster; any other window dragged undocks.
  if (!IsMain(m)) LeaveCluster(m);

  if (resizing) {
    QPoint at = proposed.topLeft();
    SnapRect(m, at, proposed.width(), proposed.height());
    int left = proposed.x(), top = proposed.y();
    int right = proposed.x() + proposed.width(), bottom = proposed.y() + proposed.height();
    // The edge being dragged follows the snap; the other one stays put.
    if (left != m.Rect.x())
      left = at.x();
    else if (right != m.Rect.x() + m.Rect.width())
      right += at.x() - proposed.x();
    if (top != m.Rect.y())
      top = at.y();
    else if (bottom != m.Rect.y() + m.Rect.height())
      bottom += at.y() - proposed.y();
    if (m.Cluster.size() > 1) LeaveCluster(m);
    step.Rect = onGrid(QRect(left, top, right - left, bottom - top));
    m.Rect = step.Rect;
  } else {
    QPoint at = proposed.topLeft();
    SnapRect(m, at, proposed.width(), proposed.height());
    const QPoint delta = at - m.Rect.topLeft();
    for (int member : m.Cluster) {
      if (member == m.Id) continue;
      TMagnetEntry &c = Get(member);
      c.Rect.translate(delta);
      step.MovedMembers.emplace_back(member, c.Rect.topLeft());
    }
    m.Rect = QRect(at, proposed.size());
    step.Rect = m.Rect;
  }
  if (p.ImmediateCluster) JoinClusters(m);
  return step;
}

void TMagnetEngine::SnapRect(TMagnetEntry &m, QPoint &position, int width, int height) {
  const TSnapOptions options = m.Props.SnapOptions;
  const int range = m.Props.Range;
  if (!options) return;
  const QPoint delta = position - m.Rect.topLeft();  // proposed, before any snapping
  const QPoint unsnapped = position;
  if (options & soMagnet) {
    // Later activations first, as the windows stack.
    for (auto it = active_.rbegin(); it != active_.rend(); ++it) {
      if (Contains(m.Cluster, *it)) continue;
      const TMagnetEntry &other = Get(*it);
      if (other.Props.GroupIndex != m.Props.GroupIndex) continue;
      if (SnapRectToEdges(position.rx(), position.ry(), width, height, other.Rect, TSnapEdgeMode::OtherWindow, range))
        AppendOnce(m.SnappedTo, other.Id);
    }
  }
  if (m.Cluster.size() > 1 && m.InSizeMove && m.Props.ClusterSnapping) {
    // The members dragged along snap as well, and one that snaps shifts the
    // whole group. The dragged window's own snap wins, and one member's
    // correction is taken: adding several would overshoot.
    bool corrected = position != unsnapped;
    for (int member : std::vector<int>(m.Cluster)) {
      if (member == m.Id) continue;
      TMagnetEntry &c = Get(member);
      QPoint q = c.Rect.topLeft() + delta;
      c.SnappedTo.clear();
      SnapRect(c, q, c.Rect.width(), c.Rect.height());
      for (int s : c.SnappedTo) AppendOnce(m.SnappedTo, s);
      c.SnappedTo.clear();
      const QPoint memberDelta = q - c.Rect.topLeft();
      if (memberDelta != delta && !corrected) {
        position += memberDelta - delta;
        corrected = true;
      }
    }
  }
  if ((options & soInMainForm) && m.InSizeMove && main_ >= 0 && !IsMain(m)) {
    // Frameless windows: the main window's client area is its bounds.
    if (const TMagnetEntry *mainForm = Find(main_))
      SnapRectToEdges(position.rx(), position.ry(), width, height, mainForm->Rect, TSnapEdgeMode::Attract, range);
  }
  if ((options & soInScreen) && ScreenOf) {
    const TMagnetScreen screen = ScreenOf(m.Rect);
    if (!screen.WorkArea.isEmpty())
      SnapRectToEdges(position.rx(), position.ry(), width, height, screen.WorkArea,
                      screen.SingleMonitor ? TSnapEdgeMode::StayInside : TSnapEdgeMode::Attract, range);
  }
}

// ---- Clusters ------------------------------------------------------------------------------------

void TMagnetEngine::MergeInto(TMagnetEntry &k, const std::vector<int> &list) {
  if (!k.Props.EnableClustering) return;
  for (int id : list)
    if (!Contains(k.Cluster, id) && Get(id).Props.EnableClustering) k.Cluster.push_back(id);
}

void TMagnetEngine::JoinClusters(TMagnetEntry &m) {
  if (!m.SnappedTo.empty() && m.Props.EnableClustering) {
    const std::vector<int> members = m.Cluster;
    for (int s : std::vector<int>(m.SnappedTo)) {
      const TMagnetEntry *other = Find(s);
      if (!other || !other->Active || other->Props.ClusterIndex != m.Props.ClusterIndex ||
          !other->Props.ClusterSnapping)
        continue;
      // Only windows that really stand against it join: snapping within
      // range is not enough when the window was then moved elsewhere.
      for (int c : members)
        if (MagnetRectsTouch(Get(c).Rect, other->Rect)) {
          MergeInto(m, other->Cluster);
          break;
        }
    }
    const std::vector<int> cluster = m.Cluster;
    for (int k : cluster) MergeInto(Get(k), cluster);
  }
  m.SnappedTo.clear();
}

void TMagnetEngine::LeaveCluster(TMagnetEntry &m) {
  const std::vector<int> others = [&m] {
    std::vector<int> list;
    for (auto it = m.Cluster.rbegin(); it != m.Cluster.rend(); ++it)
      if (*it != m.Id) list.push_back(*it);
    return list;
  }();
  for (int o : others) Erase(Get(o).Cluster, m.Id);
  // The rest fall apart into the groups that still touch one another. Every
  // remaining member is regrouped: windows moved by the program since the
  // drag began may no longer touch where this one stood.
  std::vector<int> work = others;
  while (!work.empty()) {
    const int g = work.front();
    Regroup(g);
    Erase(work, g);
    for (int c : Get(g).Cluster) Erase(work, c);
  }
  m.Cluster = {m.Id};
}

void TMagnetEngine::Regroup(int from) {
  const std::vector<int> former = Get(from).Cluster;
  std::vector<int> reached;
  std::function<void(int)> reach = [&](int id) {
    reached.push_back(id);
    const TMagnetEntry &x = Get(id);
    for (int y : std::vector<int>(x.Cluster))
      if (!Contains(reached, y) && MagnetRectsTouch(Get(y).Rect, x.Rect)) reach(y);
  };
  reach(from);
  for (int k : former)
    for (int s : reached) Erase(Get(k).Cluster, s);
  for (int s : reached) Get(s).Cluster = reached;
}

void TMagnetEngine::RehookAll() {
  for (int id : Magnets()) {
    TMagnetEntry &m = Get(id);
    const bool active = m.Active;
    SetActive(id, false);
    SetActive(id, active);
    if (!active) continue;
    // Fills SnappedTo with the windows within range; the position found is
    // not used, and only those really touching join.
    m.SnappedTo.clear();
    QPoint at = m.Rect.topLeft();
    SnapRect(m, at, m.Rect.width(), m.Rect.height());
    JoinClusters(m);
  }
}
