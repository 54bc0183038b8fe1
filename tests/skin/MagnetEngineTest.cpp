// Window snapping and clusters, on rectangles alone.
#include "skin/MagnetEngine.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <vector>

// Readable rectangles in failure messages.
static std::ostream &operator<<(std::ostream &out, const QRect &r) {
  return out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

// An engine whose windows snap as the skinned windows do (range 20, onto
// the other windows only), on one 1024 x 768 monitor unless a test says
// otherwise.
class Magnets : public ::testing::Test {
protected:
  void SetUp() override {
    engine_.ScreenOf = [this](const QRect &) { return screen_; };
  }
  int Window(const QRect &rect, bool main = false, TSnapOptions options = soMagnet) {
    const int id = engine_.Add(rect);
    engine_.SetSnapOptions(id, options);
    engine_.MutableProperties(id).Range = 20;
    engine_.SetActive(id, true);
    if (main) engine_.SetMainMagnet(id);
    return id;
  }
  // A whole drag: the steps of the pointer, then the release.
  QRect Drag(int id, const std::vector<QPoint> &to, bool ctrl = false) {
    engine_.BeginSizeMove(id);
    QRect r = engine_.Rect(id);
    for (const QPoint &p : to) r = engine_.PositionChanging(id, QRect(p, r.size()), false, ctrl).Rect;
    engine_.EndSizeMove(id);
    return r;
  }
  // The members of a window's cluster, in id order.
  std::vector<int> Cluster(int id) const {
    std::vector<int> members = engine_.Cluster(id);
    std::sort(members.begin(), members.end());
    return members;
  }

  TMagnetEngine engine_;
  TMagnetScreen screen_{QRect(0, 0, 1024, 768), true};
};

// The deck-like window every case snaps against.
const QRect A(100, 100, 200, 100);  // right edge 300, bottom edge 200

TEST_F(Magnets, OneStepSnapsOntoEdgesWithinRange) {
  struct Case {
    const char *what;
    QRect proposed;
    bool ctrl = false;
    bool autoSnap = true;
    int group = 0;
    QPoint expected;
    bool snapsToA;
  };
  const Case cases[] = {
      {"left edge 19 px right of A's right edge", QRect(319, 120, 100, 80), false, true, 0, QPoint(300, 120), true},
      {"20 px: just outside the range", QRect(320, 120, 100, 80), false, true, 0, QPoint(320, 120), false},
      {"top 15 px under A's bottom, left edges 5 px apart", QRect(105, 215, 200, 100), false, true, 0,
       QPoint(100, 200), true},
      {"right edge 10 px left of A's left edge", QRect(-10, 150, 100, 80), false, true, 0, QPoint(0, 150), true},
      {"lying mostly over A: no pull", QRect(110, 110, 100, 80), false, true, 0, QPoint(110, 110), false},
      {"Ctrl held frees the step", QRect(319, 120, 100, 80), true, true, 0, QPoint(319, 120), false},
      {"Ctrl held with AutoSnap off snaps", QRect(319, 120, 100, 80), true, false, 0, QPoint(300, 120), true},
      {"AutoSnap off without Ctrl is free", QRect(319, 120, 100, 80), false, false, 0, QPoint(319, 120), false},
      {"another snapping group is ignored", QRect(319, 120, 100, 80), false, true, 1, QPoint(319, 120), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TMagnetEngine engine;
    engine.ScreenOf = [](const QRect &) { return TMagnetScreen{QRect(-500, -500, 2000, 2000), true}; };
    auto add = [&engine](const QRect &r) {
      const int id = engine.Add(r);
      engine.MutableProperties(id).Range = 20;
      engine.SetActive(id, true);
      return id;
    };
    const int a = add(A);
    const int moving = add(c.proposed.translated(0, 300));
    engine.MutableProperties(moving).AutoSnap = c.autoSnap;
    engine.MutableProperties(moving).GroupIndex = c.group;
    engine.BeginSizeMove(moving);
    const TMagnetStep step = engine.PositionChanging(moving, c.proposed, false, c.ctrl);
    EXPECT_EQ(step.Rect, QRect(c.expected, c.proposed.size()));
    EXPECT_EQ(engine.SnappedTo(moving), c.snapsToA ? std::vector<int>{a} : std::vector<int>{});
    EXPECT_TRUE(step.MovedMembers.empty());
  }
}

TEST_F(Magnets, TwoWindowsAtOnce) {
  // B stands on A's right edge, above it: a window dropped into the corner
  // they form is pulled onto A's right edge and B's bottom edge.
  const int a = Window(A);
  const int b = Window(QRect(300, 0, 100, 100));
  const int moving = Window(QRect(600, 400, 80, 80));
  engine_.BeginSizeMove(moving);
  EXPECT_EQ(engine_.PositionChanging(moving, QRect(305, 112, 80, 80), false, false).Rect, QRect(300, 100, 80, 80));
  EXPECT_EQ(engine_.SnappedTo(moving), (std::vector<int>{b, a}));  // later windows are tried first
  engine_.EndSizeMove(moving);
  // Both touch it, so all three form one cluster.
  EXPECT_EQ(Cluster(moving), (std::vector<int>{a, b, moving}));
  EXPECT_EQ(Cluster(a), Cluster(moving));
}

TEST_F(Magnets, ScreenEdges) {
  struct Case {
    const char *what;
    TSnapOptions options;
    bool singleMonitor;
    QPoint proposed, expected;
  };
  const TSnapOptions skinned = soMagnet, inScreen = soMagnet | soInScreen;
  const Case cases[] = {
      // The skinned windows' options: the screen neither holds nor pulls them.
      {"skinned: partly off the left edge stays off", skinned, true, QPoint(-30, 300), QPoint(-30, 300)},
      {"skinned: partly off the bottom right stays off", skinned, true, QPoint(980, 720), QPoint(980, 720)},
      {"skinned: 15 px from the left edge is not pulled", skinned, true, QPoint(15, 300), QPoint(15, 300)},
      // soInScreen, which the component still offers.
      {"15 px from the left edge", inScreen, true, QPoint(15, 300), QPoint(0, 300)},
      {"partly off the bottom left: pushed back inside", inScreen, true, QPoint(-30, 700), QPoint(0, 688)},
      {"near the bottom right corner", inScreen, true, QPoint(930, 675), QPoint(924, 688)},
      {"well inside: free", inScreen, true, QPoint(500, 300), QPoint(500, 300)},
      {"two monitors: partly off stays off", inScreen, false, QPoint(-30, 300), QPoint(-30, 300)},
      {"two monitors: edges still attract", inScreen, false, QPoint(-15, 300), QPoint(0, 300)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    screen_.SingleMonitor = c.singleMonitor;
    const int id = Window(QRect(400, 300, 100, 80), false, c.options);
    engine_.BeginSizeMove(id);
    EXPECT_EQ(engine_.PositionChanging(id, QRect(c.proposed, QSize(100, 80)), false, false).Rect.topLeft(),
              c.expected);
    engine_.EndSizeMove(id);
    engine_.Remove(id);
  }
  // A window larger than the work area keeps its top-left corner on it.
  screen_.SingleMonitor = true;
  const int big = Window(QRect(0, 0, 1100, 800), false, inScreen);
  engine_.BeginSizeMove(big);
  EXPECT_EQ(engine_.PositionChanging(big, QRect(-50, -40, 1100, 800), false, false).Rect.topLeft(), QPoint(0, 0));
}

TEST_F(Magnets, ReleasedAgainstTheDeckDocksAndTheDeckDragsItsCluster) {
  const int deck = Window(A, true);
  const int playlist = Window(QRect(100, 400, 200, 100));
  // Dragged up to 15 px under the deck: placed flush, docked on release.
  EXPECT_EQ(Drag(playlist, {QPoint(100, 300), QPoint(104, 215)}), QRect(100, 200, 200, 100));
  EXPECT_EQ(Cluster(deck), (std::vector<int>{deck, playlist}));
  EXPECT_EQ(Cluster(playlist), Cluster(deck));

  // The deck drags it along, by the same amount at every step.
  engine_.BeginSizeMove(deck);
  const TMagnetStep step = engine_.PositionChanging(deck, A.translated(50, 30), false, false);
  ASSERT_EQ(step.MovedMembers.size(), 1u);
  EXPECT_EQ(step.MovedMembers[0], std::make_pair(playlist, QPoint(150, 230)));
  engine_.EndSizeMove(deck);
  EXPECT_EQ(engine_.Rect(playlist), QRect(150, 230, 200, 100));
  EXPECT_EQ(Cluster(deck).size(), 2u);

  // Dragging the playlist away undocks it; the deck then moves alone.
  Drag(playlist, {QPoint(150, 330), QPoint(150, 500)});
  EXPECT_EQ(Cluster(deck), std::vector<int>{deck});
  EXPECT_EQ(Cluster(playlist), std::vector<int>{playlist});
  engine_.BeginSizeMove(deck);
  EXPECT_TRUE(engine_.PositionChanging(deck, A, false, false).MovedMembers.empty());
}

TEST_F(Magnets, LeavingSplitsTheClusterIntoWhatStillTouches) {
  const int deck = Window(A, true);
  const int equalizer = Window(QRect(300, 100, 200, 100));  // right of the deck
  const int playlist = Window(QRect(100, 200, 200, 100));   // under the deck
  const int library = Window(QRect(100, 300, 200, 100));    // under the playlist
  engine_.RehookAll();
  EXPECT_EQ(Cluster(deck).size(), 4u);
  // The playlist leaves: the library touched the group only through it.
  Drag(playlist, {QPoint(600, 500)});
  EXPECT_EQ(Cluster(deck), (std::vector<int>{deck, equalizer}));
  EXPECT_EQ(Cluster(equalizer), Cluster(deck));
  EXPECT_EQ(Cluster(library), std::vector<int>{library});
  EXPECT_EQ(Cluster(playlist), std::vector<int>{playlist});
}

TEST_F(Magnets, CtrlDragOfTheDeckLeavesItsCluster) {
  const int deck = Window(A, true);
  const int playlist = Window(QRect(100, 200, 200, 100));
  engine_.RehookAll();
  ASSERT_EQ(Cluster(deck).size(), 2u);
  engine_.BeginSizeMove(deck);
  const TMagnetStep step = engine_.PositionChanging(deck, A.translated(7, 0), false, true);
  EXPECT_EQ(step.Rect, A.translated(7, 0));
  EXPECT_TRUE(step.MovedMembers.empty());
  EXPECT_EQ(Cluster(deck), std::vector<int>{deck});
  EXPECT_EQ(engine_.Rect(playlist), QRect(100, 200, 200, 100));
}

TEST_F(Magnets, ClusterJoiningRules) {
  struct Case {
    const char *what;
    bool enableClustering = true;
    int clusterIndex = 0;
    bool targetClusterSnapping = true;
    bool immediate = false;
    bool joinedAfterStep, joinedAfterRelease;
  };
  const Case cases[] = {
      {"joined when the drag ends", true, 0, true, false, false, true},
      {"joined at once with ImmediateCluster", true, 0, true, true, true, true},
      {"not with clustering off", false, 0, true, false, false, false},
      {"not across cluster indexes", true, 1, true, false, false, false},
      {"not when the target refuses members", true, 0, false, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TMagnetEngine engine;
    const int target = engine.Add(A);
    const int moving = engine.Add(QRect(100, 400, 200, 100));
    for (int id : {target, moving}) {
      engine.MutableProperties(id).Range = 20;
      engine.SetActive(id, true);
    }
    engine.SetEnableClustering(moving, c.enableClustering);
    engine.SetClusterIndex(moving, c.clusterIndex);
    engine.MutableProperties(target).ClusterSnapping = c.targetClusterSnapping;
    engine.MutableProperties(moving).ImmediateCluster = c.immediate;
    engine.BeginSizeMove(moving);
    engine.PositionChanging(moving, QRect(100, 210, 200, 100), false, false);
    EXPECT_EQ(engine.Cluster(moving).size(), c.joinedAfterStep ? 2u : 1u);
    engine.EndSizeMove(moving);
    EXPECT_EQ(engine.Rect(moving).topLeft(), QPoint(100, 200));  // snapped in every case
    EXPECT_EQ(engine.Cluster(moving).size(), c.joinedAfterRelease ? 2u : 1u);
    EXPECT_EQ(engine.Cluster(target).size(), c.joinedAfterRelease ? 2u : 1u);
  }
}

TEST_F(Magnets, AWindowDraggedAlongSnapsAndShiftsTheGroup) {
  const int deck = Window(A, true);
  const int playlist = Window(QRect(100, 200, 200, 100));
  const int library = Window(QRect(320, 400, 200, 100));  // clear of both
  engine_.RehookAll();
  ASSERT_EQ(Cluster(deck).size(), 2u);
  // The deck moves 12 px right and 90 down: the playlist would stand 8 px
  // above the library's top edge and 8 px left of its left edge.
  engine_.BeginSizeMove(deck);
  const TMagnetStep step = engine_.PositionChanging(deck, A.translated(12, 92), false, false);
  EXPECT_EQ(step.Rect, A.translated(20, 100));
  EXPECT_EQ(engine_.Rect(playlist), QRect(120, 300, 200, 100));
  engine_.EndSizeMove(deck);
  EXPECT_EQ(Cluster(deck), (std::vector<int>{deck, playlist, library}));  // docked on release
}

TEST_F(Magnets, RehookFollowsShownAndHiddenWindows) {
  const int deck = Window(A, true);
  const int equalizer = Window(QRect(300, 100, 200, 100));
  const int playlist = Window(QRect(100, 215, 200, 100));  // 15 px under: within range but apart
  engine_.RehookAll();
  EXPECT_EQ(Cluster(deck), (std::vector<int>{deck, equalizer}));
  EXPECT_EQ(Cluster(playlist), std::vector<int>{playlist});
  EXPECT_EQ(engine_.Rect(playlist).topLeft(), QPoint(100, 215));  // rehooking never moves a window
  // A hidden window leaves its cluster and is no target any more.
  engine_.SetActive(equalizer, false);
  engine_.RehookAll();
  EXPECT_EQ(Cluster(deck), std::vector<int>{deck});
  EXPECT_EQ(Cluster(equalizer), std::vector<int>{equalizer});
  const int other = Window(QRect(600, 600, 100, 100));
  engine_.BeginSizeMove(other);
  EXPECT_EQ(engine_.PositionChanging(other, QRect(510, 110, 100, 100), false, false).Rect.topLeft(),
            QPoint(510, 110));  // where the hidden equalizer's edge would pull
}

TEST(MagnetGrid, StepsAndMinimums) {
  struct Case {
    int length, minimum, step, expected;
  };
  const Case cases[] = {
      {290, 300, 40, 300}, {330, 300, 40, 320},  // round(8.25) = 8
      {340, 300, 40, 320},                       // round(8.5) = 8: halves to even
      {360, 300, 40, 360}, {380, 300, 40, 400},  // round(9.5) = 10
      {300, 300, 40, 300},                       // at the minimum
      {331, 330, 40, 330},                       // 320 would be below the minimum
      {-50, 130, 25, 130}, {157, 130, 1, 157},
      {157, 130, 0, 157},                        // a step never set counts as 1
  };
  for (const Case &c : cases)
    EXPECT_EQ(MagnetGridLength(c.length, c.minimum, c.step), c.expected)
        << c.length << " min " << c.minimum << " step " << c.step;
}

TEST_F(Magnets, ResizeKeepsTheGridAndPullsTheDraggedEdge) {
  const int other = Window(QRect(500, 100, 200, 300));
  const int playlist = Window(QRect(100, 100, 275, 116));
  TMagnetProperties &p = engine_.MutableProperties(playlist);
  p.ResizeEnabled = true;
  p.ResizeMinWidth = 275;
  p.ResizeMinHeight = 116;
  p.ResizeXStep = 25;
  p.ResizeYStep = 29;
  engine_.BeginSizeMove(playlist);
  // Steps and minimum.
  EXPECT_EQ(engine_.PositionChanging(playlist, QRect(100, 100, 338, 180), true, false).Rect,
            QRect(100, 100, 350, 174));
  EXPECT_EQ(engine_.PositionChanging(playlist, QRect(100, 100, 200, 90), true, false).Rect,
            QRect(100, 100, 275, 116));
  // Ctrl frees the edges, never the grid.
  EXPECT_EQ(engine_.PositionChanging(playlist, QRect(100, 100, 338, 180), true, true).Rect,
            QRect(100, 100, 350, 174));
  // The right edge dragged to 12 px of the other window's left edge is pulled
  // onto it (a one-pixel grid here, so nothing rounds it away).
  p.ResizeXStep = p.ResizeYStep = 1;
  EXPECT_EQ(engine_.PositionChanging(playlist, QRect(100, 100, 388, 150), true, false).Rect,
            QRect(100, 100, 400, 150));
  engine_.EndSizeMove(playlist);
  // A window that may not resize keeps its size.
  p.ResizeEnabled = false;
  engine_.BeginSizeMove(playlist);
  EXPECT_EQ(engine_.PositionChanging(playlist, QRect(100, 100, 600, 300), true, false).Rect.size(), QSize(400, 150));
  (void)other;
}

TEST(MagnetEdges, TouchingMeansSharingAnEdgeOrACorner) {
  EXPECT_TRUE(MagnetRectsTouch(A, QRect(300, 100, 10, 10)));   // right edge
  EXPECT_TRUE(MagnetRectsTouch(A, QRect(300, 200, 10, 10)));   // corner only
  EXPECT_FALSE(MagnetRectsTouch(A, QRect(301, 100, 10, 10)));  // one pixel apart
  EXPECT_FALSE(MagnetRectsTouch(A, QRect(299, 100, 10, 10)));  // overlapping
}

}  // namespace
