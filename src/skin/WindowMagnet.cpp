/*
 * Ties each window's TMagnet to one shared snapping engine. Every magnet registers its window's
 * frame rectangle with the engine under an id and joins a process-wide list, and leaves both when
 * destroyed. Before each call into the engine that acts on windows, SyncWithWindows copies every
 * window's current frame into the engine and marks the deck's magnet as main, since windows may
 * have moved outside a drag. During a drag, PositionChanging returns the engine's rectangle for
 * the dragged window and moves the docked windows itself.
 */
#include "skin/WindowMagnet.h"

#include "skin/SkinLoading.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// Never destroyed: windows may outlive the statics at exit.
std::vector<TMagnet *> &MagnetList() {
  static auto *list = new std::vector<TMagnet *>;
  return *list;
}

// The monitor that shows most of a rectangle's centre, and whether it is
// the only one.
TMagnetScreen ScreenOfRect(const QRect &rect) {
  // A rectangle whose centre is on no screen falls back to the primary screen; with no screen at
  // all, a default TMagnetScreen is returned.
  QScreen *screen = QGuiApplication::screenAt(rect.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  TMagnetScreen result;
  if (!screen) return result;
  result.WorkArea = screen->availableGeometry();
  result.SingleMonitor = QGuiApplication::screens().size() <= 1;
  return result;
}

QRect WindowRect(const QWidget *window) { return window->frameGeometry(); }

}  // namespace

TMagnetEngine &TMagnet::Engine() {
  static TMagnetEngine *engine = [] {
    auto *e = new TMagnetEngine;
    e->ScreenOf = ScreenOfRect;
    return e;
  }();
  return *engine;
}

const std::vector<TMagnet *> &TMagnet::Magnets() { return MagnetList(); }

TMagnet::TMagnet(QWidget *owner) : QObject(nullptr), owner_(owner), id_(0) {
  // Both checks come before the component joins its owner.
  if (!owner || !owner->isWindow()) throw EComponentError("TMagnet.Owner must be a TForm");
  // A throw from either check comes before Engine().Add and the list insertion, so a rejected
  // magnet leaves no engine entry behind.
  if (owner->findChild<TMagnet *>(QString(), Qt::FindDirectChildrenOnly))
    throw EComponentError("TMagnet can occur only once in a TForm");
  setParent(owner);
  id_ = Engine().Add(WindowRect(owner));
  MagnetList().push_back(this);
}

TMagnet::~TMagnet() {
  auto &list = MagnetList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  Engine().Remove(id_);
}

TMagnet *TMagnet::OfId(int id) {
  for (TMagnet *m : MagnetList())
    if (m->id_ == id) return m;
  return nullptr;
}

void TMagnet::SyncWithWindows() {
  TMagnetEngine &engine = Engine();
  QWidget *deck = SkinForms.Deck ? SkinForms.Deck->SkinFormWidget() : nullptr;
  // Stays -1 when there is no deck or the deck has no magnet, and the engine is then given -1 as
  // its main magnet.
  int main = -1;
  for (TMagnet *m : MagnetList()) {
    engine.SetRect(m->id_, WindowRect(m->owner_));
    if (m->owner_ == deck) main = m->id_;
  }
  if (main != engine.MainMagnet()) engine.SetMainMagnet(main);
}

bool TMagnet::Active() const { return Engine().Active(id_); }

void TMagnet::SetActive(bool active) {
  SyncWithWindows();
  Engine().SetActive(id_, active);
}

TMagnetProperties &TMagnet::Properties() { return Engine().MutableProperties(id_); }

void TMagnet::SetClusterIndex(int index) {
  SyncWithWindows();
  Engine().SetClusterIndex(id_, index);
}

void TMagnet::SetEnableClustering(bool enable) {
  SyncWithWindows();
  Engine().SetEnableClustering(id_, enable);
}

void TMagnet::SetSnapOptions(TSnapOptions options) {
  SyncWithWindows();
  Engine().SetSnapOptions(id_, options);
}

void TMagnet::BeginSizeMove() {
  SyncWithWindows();
  Engine().BeginSizeMove(id_);
}

QRect TMagnet::PositionChanging(const QRect &proposed, bool resizing, bool ctrlHeld) {
  SyncWithWindows();
  const TMagnetStep step = Engine().PositionChanging(id_, proposed, resizing, ctrlHeld);
  // The docked windows move as the program moves them: their own magnets
  // are not in a drag, so these moves are never snapped.
  for (const auto &[id, topLeft] : step.MovedMembers)
    if (TMagnet *member = OfId(id)) member->owner_->move(topLeft);
  return step.Rect;
}

void TMagnet::EndSizeMove() {
  SyncWithWindows();
  Engine().EndSizeMove(id_);
}

std::vector<TMagnet *> TMagnet::Cluster() const {
  std::vector<TMagnet *> result;
  for (int id : Engine().Cluster(id_))
    if (TMagnet *m = OfId(id)) result.push_back(m);
  return result;
}

void TMagnet::RehookAllMagnets() {
  SyncWithWindows();
  Engine().RehookAll();
}
