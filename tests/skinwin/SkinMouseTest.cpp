// Mouse input on a skinned window, driven with QTest events on the fixture skin.
#include "SkinFixture.h"

#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "skin/DefaultSkin.h"

#include "skin/WindowMagnet.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinPainting.h"
#include "skin/SkinWindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace skinfixture;

namespace {

// A pointer move with no button held (QTest moves the real cursor for those,
// which reaches only shown windows).
void Hover(QWidget &widget, const QPoint &pos) {
  QMouseEvent move(QEvent::MouseMove, pos, widget.mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
}

class SkinMouse : public ::testing::Test {
protected:
  void SetUp() override {
    LoadFixtureSkin();
    Attach(deck_, DeckForm_MainImage, DeckForm_TitleBarImage, false);
    Attach(equalizer_, EqualizerForm_EQMainImage, EqualizerForm_EQTitleBarImage, false);
    Attach(playlist_, PlayListEditorForm_PLMainImage, PlayListEditorForm_PLTitleBarMainImage, true);
    for (int id = 0; id < SkinControlCount; ++id)
      SetSkinControlClickHandler(static_cast<VELMAPSkinControls_IDs>(id), [this, id] {
        calls_ << id;
        values_ << GetControlValue(id);
        dragging_ << PositionSliderDragging;
      });
  }
  void TearDown() override {
    for (int id = 0; id < SkinControlCount; ++id)
      SetSkinControlClickHandler(static_cast<VELMAPSkinControls_IDs>(id), nullptr);
    UnloadFixtureSkin();
  }

  static void Attach(TSkinUnitTemplateForm &form, VELMAPSkinControls_IDs root, VELMAPSkinControls_IDs title,
                     bool resizable) {
    form.ControlSet = SkinControlSetOf(root);
    form.RootControl = root;
    form.TitleBarControl = title;
    form.ResizeRules.ResizeEnabled = resizable;
    form.ResizeRules.ResizeMinWidth = SkinControls[root].Width;
    form.ResizeRules.ResizeMinHeight = SkinControls[root].Height;
    form.ResizeRules.ResizeXStep = 10;
    form.ResizeRules.ResizeYStep = 10;
    form.resize(SkinControls[root].Width, SkinControls[root].Height);
    form.move(100, 100);
  }

  TSkinUnitTemplateForm deck_, equalizer_, playlist_;
  QList<int> calls_;
  QList<int> values_;
  QList<bool> dragging_;
};

TEST_F(SkinMouse, ButtonPressedMovedOffAndReleasedDoesNothing) {
  SetControlChecked(DeckForm_RepeatButton, false);
  QTest::mousePress(&deck_, Qt::LeftButton, {}, QPoint(45, 25));
  EXPECT_EQ(PressedSkinControl, DeckForm_RepeatButton);
  EXPECT_EQ(SkinControls[DeckForm_RepeatButton].MouseState, MouseStatePressed);
  QTest::mouseMove(&deck_, QPoint(150, 80));
  EXPECT_EQ(SkinControls[DeckForm_RepeatButton].MouseState, MouseStatePressed);  // still drawn pressed
  EXPECT_EQ(deck_.RenderSkinForm().pixel(45, 25), Encode(DeckP1, 45, 25));
  QTest::mouseRelease(&deck_, Qt::LeftButton, {}, QPoint(150, 80));
  EXPECT_TRUE(calls_.isEmpty());
  EXPECT_FALSE(GetControlChecked(DeckForm_RepeatButton));
  EXPECT_EQ(PressedSkinControl, Form_NullControl);

  // The same toggle clicked in place: handler once, state flipped.
  QTest::mouseClick(&deck_, Qt::LeftButton, {}, QPoint(45, 25));
  EXPECT_EQ(calls_, QList<int>{DeckForm_RepeatButton});
  EXPECT_TRUE(GetControlChecked(DeckForm_RepeatButton));
  EXPECT_EQ(LastClickedControl, DeckForm_RepeatButton);
}

TEST_F(SkinMouse, VolumeDragActsOnEveryMoveAndOnRelease) {
  QTest::mousePress(&deck_, Qt::LeftButton, {}, QPoint(30, 45));
  EXPECT_EQ(GetControlValue(DeckForm_VolumeImage), 20);  // jumps to the press point
  EXPECT_FALSE(TextAnimationAllowed);
  EXPECT_TRUE(calls_.isEmpty());  // no action on the press
  QTest::mouseMove(&deck_, QPoint(60, 45));
  QTest::mouseMove(&deck_, QPoint(80, 46));
  EXPECT_EQ(calls_, (QList<int>{DeckForm_VolumeImage, DeckForm_VolumeImage}));
  EXPECT_EQ(values_, (QList<int>{50, 70}));
  QTest::mouseMove(&deck_, QPoint(90, 80));  // off the track's rows: still follows along it
  EXPECT_EQ(calls_.size(), 3);
  EXPECT_EQ(GetControlValue(DeckForm_VolumeImage), 80);
  QTest::mouseRelease(&deck_, Qt::LeftButton, {}, QPoint(90, 80));
  EXPECT_EQ(calls_.size(), 4);  // released anywhere: once more with the final value
  EXPECT_EQ(values_.last(), 80);
  EXPECT_TRUE(TextAnimationAllowed);
}

// A held slider follows the pointer along its axis wherever the pointer
// goes, held within its ends: one quick move far past an end, or beside the
// track, gives that end, on the move and on the release.
TEST_F(SkinMouse, HeldSlidersReachBothEndsPastTheirTrack) {
  const struct {
    const char *what;
    TSkinUnitTemplateForm *form;
    int id;
    bool masked;
    QPoint press, pastLow, pastHigh;
  } cases[] = {
      // Volume 10,40 100x10.
      {"volume, far past the ends", &deck_, DeckForm_VolumeImage, false, {60, 45}, {-40, 45}, {250, 45}},
      {"volume, beside the track", &deck_, DeckForm_VolumeImage, false, {60, 45}, {8, 90}, {112, 2}},
      // Grey only on rows 42..47 of the volume's rectangle.
      {"masked volume", &deck_, DeckForm_VolumeImage, true, {60, 44}, {-40, 80}, {250, 0}},
      // Band 60: 20,10 10x80, vertical, 0 at the bottom.
      {"band", &equalizer_, EqualizerForm_EQBand1Image, false, {25, 50}, {60, 300}, {0, -50}},
  };
  for (const auto &c : cases) {
    SkinParameters.VELMAPSkin_UseMaskedSliderControls = c.masked ? 1 : 0;
    if (c.masked) SkinBitmaps[SkinBmp_Deck_VolumeBarMask] = MakeSliderMask(10, 40, 100, 10, 42, 47);
    for (const auto &[end, value] : {std::pair{c.pastLow, 0}, std::pair{c.pastHigh, 100}}) {
      calls_.clear();
      values_.clear();
      QTest::mousePress(c.form, Qt::LeftButton, {}, c.press);
      ASSERT_EQ(PressedSkinControl, c.id) << c.what;
      QTest::mouseMove(c.form, end);
      EXPECT_EQ(GetControlValue(c.id), value) << c.what;
      EXPECT_EQ(values_, QList<int>{value}) << c.what << ": the handler acts on the move";
      QTest::mouseRelease(c.form, Qt::LeftButton, {}, end);
      EXPECT_EQ(GetControlValue(c.id), value) << c.what;
      EXPECT_EQ(values_, (QList<int>{value, value})) << c.what << ": and once more on the release";
    }
  }
  SkinParameters.VELMAPSkin_UseMaskedSliderControls = 0;
  SkinBitmaps[SkinBmp_Deck_VolumeBarMask] = QImage();
}

// A press on a button then a move over a slider's track moves no slider.
TEST_F(SkinMouse, OnlyTheHeldSliderFollowsThePointer) {
  SetControlValue(DeckForm_VolumeImage, 30);
  QTest::mousePress(&deck_, Qt::LeftButton, {}, QPoint(12, 22));  // play
  QTest::mouseMove(&deck_, QPoint(90, 45));
  QTest::mouseRelease(&deck_, Qt::LeftButton, {}, QPoint(90, 45));
  EXPECT_EQ(GetControlValue(DeckForm_VolumeImage), 30);
  EXPECT_TRUE(calls_.isEmpty());
}

TEST_F(SkinMouse, PositionDragSeeksOnlyOnRelease) {
  QTest::mousePress(&deck_, Qt::LeftButton, {}, QPoint(30, 65));
  EXPECT_TRUE(PositionSliderDragging);
  QTest::mouseMove(&deck_, QPoint(70, 65));
  EXPECT_TRUE(calls_.isEmpty());
  EXPECT_EQ(GetControlValue(DeckForm_PosBarImage), 60);
  EXPECT_TRUE(PositionSliderDragging);
  QTest::mouseRelease(&deck_, Qt::LeftButton, {}, QPoint(70, 65));
  EXPECT_EQ(calls_, QList<int>{DeckForm_PosBarImage});
  EXPECT_EQ(values_, QList<int>{60});
  EXPECT_EQ(dragging_, QList<bool>{true});  // the seek handler sees the drag
  EXPECT_FALSE(PositionSliderDragging);
}

TEST_F(SkinMouse, DoubleClickCentresABandSlider) {
  // Band slider 60: 20,10 10x80, vertical.
  QTest::mouseClick(&equalizer_, Qt::LeftButton, {}, QPoint(25, 30));
  EXPECT_EQ(GetControlValue(EqualizerForm_EQBand1Image), 75);
  QTest::mouseDClick(&equalizer_, Qt::LeftButton, {}, QPoint(25, 30));  // the second press
  QTest::mouseRelease(&equalizer_, Qt::LeftButton, {}, QPoint(25, 30));
  EXPECT_EQ(GetControlValue(EqualizerForm_EQBand1Image), 50);
  EXPECT_EQ(values_.last(), 50);
  EXPECT_FALSE(equalizer_.DoubleClicked);
  // A stale flag from a double click whose release went elsewhere is
  // dropped by the next plain press.
  equalizer_.DoubleClicked = true;
  QTest::mouseClick(&equalizer_, Qt::LeftButton, {}, QPoint(25, 70));
  EXPECT_EQ(GetControlValue(EqualizerForm_EQBand1Image), 25);
}

TEST_F(SkinMouse, RootPressMovesTheWindowAndTheGripResizesIt) {
  const QPoint start = deck_.pos();
  QTest::mousePress(&deck_, Qt::LeftButton, {}, QPoint(150, 80));
  QTest::mouseMove(&deck_, QPoint(170, 90));
  EXPECT_EQ(deck_.pos(), start + QPoint(20, 10));
  // The pointer's next position is measured on the screen, not in the moved window.
  QTest::mouseMove(&deck_, QPoint(150, 80));
  EXPECT_EQ(deck_.pos(), start + QPoint(20, 10));
  QTest::mouseRelease(&deck_, Qt::LeftButton, {}, QPoint(150, 80));
  EXPECT_EQ(deck_.size(), QSize(200, 100));
  // A fixed-size window has no grip: its corner moves it too.
  QTest::mousePress(&deck_, Qt::LeftButton, {}, QPoint(195, 95));
  QTest::mouseMove(&deck_, QPoint(199, 99));
  QTest::mouseRelease(&deck_, Qt::LeftButton, {}, QPoint(199, 99));
  EXPECT_EQ(deck_.size(), QSize(200, 100));

  // The playlist editor's grip resizes in whole steps.
  const QPoint listStart = playlist_.pos();
  Hover(playlist_, QPoint(95, 55));
  EXPECT_EQ(playlist_.cursor().shape(), Qt::SizeFDiagCursor);
  QTest::mousePress(&playlist_, Qt::LeftButton, {}, QPoint(95, 55));
  QTest::mouseMove(&playlist_, QPoint(117, 67));
  QTest::mouseRelease(&playlist_, Qt::LeftButton, {}, QPoint(117, 67));
  EXPECT_EQ(playlist_.pos(), listStart);
  EXPECT_EQ(playlist_.width() % 10, 0);
  EXPECT_GE(playlist_.width(), 110);
  EXPECT_GE(playlist_.height(), 70);
  Hover(playlist_, QPoint(20, 30));
  EXPECT_NE(playlist_.cursor().shape(), Qt::SizeFDiagCursor);
}

TEST_F(SkinMouse, EveryDragStepPassesTheFilter) {
  QList<QRect> steps;
  deck_.DragStepFilter = [&](const QRect &proposed, bool resizing) {
    EXPECT_FALSE(resizing);
    steps << proposed;
    return proposed.translated(1, 0);  // a snapping rule would pull the window here
  };
  const QPoint start = deck_.pos();
  QTest::mousePress(&deck_, Qt::LeftButton, {}, QPoint(150, 80));
  QTest::mouseMove(&deck_, QPoint(160, 80));
  // The window now stands 11 pixels further right: the pointer at screen
  // x start + 175 is at window x 164.
  QTest::mouseMove(&deck_, QPoint(164, 80));
  QTest::mouseRelease(&deck_, Qt::LeftButton, {}, QPoint(164, 80));
  ASSERT_EQ(steps.size(), 2);
  EXPECT_EQ(steps[0].topLeft(), start + QPoint(10, 0));
  EXPECT_EQ(steps[1].topLeft(), start + QPoint(25, 0));
  EXPECT_EQ(deck_.pos(), start + QPoint(26, 0));
}

TEST_F(SkinMouse, ActivationLightsTheTitleBarAndClosesThePanel) {
  deck_.FormActivate();
  EXPECT_EQ(SkinControls[DeckForm_TitleBarImage].MouseState, 3);
  playlist_.ShowMenuPanel(PlayListEditorForm_PLMenu1Buttons);
  playlist_.PanelForButtons->show();
  playlist_.FormDeactivate();
  EXPECT_TRUE(playlist_.PanelForButtons->isHidden());
  EXPECT_EQ(SkinControls[PlayListEditorForm_PLTitleBarMainImage].MouseState, 2);
  // Without a skin the title bar keeps its state.
  SkinLoaded = false;
  deck_.FormDeactivate();
  EXPECT_EQ(SkinControls[DeckForm_TitleBarImage].MouseState, 3);
}

TEST_F(SkinMouse, HintsFollowThePointer) {
  SetControlHint(DeckForm_PlayButton, QStringLiteral("Play Current File"));
  Hover(deck_, QPoint(12, 22));
  EXPECT_EQ(deck_.toolTip(), QStringLiteral("Play Current File"));
}

TEST_F(SkinMouse, SyntheticClickLeavesADragAlone) {
  QTest::mousePress(&deck_, Qt::LeftButton, {}, QPoint(30, 45));
  QTest::mouseMove(&deck_, QPoint(60, 45));
  const QPoint where = deck_.pos();
  calls_.clear();
  ClickSkinControl(DeckForm_PlayButton, &deck_);
  EXPECT_EQ(calls_, QList<int>{DeckForm_PlayButton});
  EXPECT_EQ(PressedSkinControl, DeckForm_VolumeImage);
  EXPECT_EQ(SkinControls[DeckForm_VolumeImage].MouseState, MouseStatePressed);
  EXPECT_FALSE(TextAnimationAllowed);
  QTest::mouseMove(&deck_, QPoint(80, 45));
  EXPECT_EQ(GetControlValue(DeckForm_VolumeImage), 70);
  QTest::mouseRelease(&deck_, Qt::LeftButton, {}, QPoint(80, 45));
  EXPECT_EQ(calls_.last(), DeckForm_VolumeImage);

  // A click on an invisible control hits the root: the window stays put.
  ClickSkinControl(DeckForm_StopButton, &deck_);
  Hover(deck_, QPoint(10, 10));
  EXPECT_EQ(deck_.pos(), where);
  // Without a skin nothing happens at all.
  SkinLoaded = false;
  calls_.clear();
  ClickSkinControl(DeckForm_PlayButton, &deck_);
  QTest::mouseClick(&deck_, Qt::LeftButton, {}, QPoint(12, 22));
  EXPECT_TRUE(calls_.isEmpty());
}

TEST_F(SkinMouse, MenuPanelButtonsClickInsideThePanel) {
  playlist_.RenderSkinForm();  // anchors the bottom pieces
  playlist_.ShowMenuPanel(PlayListEditorForm_PLMenu1Buttons);
  EXPECT_EQ(MenuPanelId, PlayListEditorForm_PLPanel1);
  EXPECT_TRUE(MenuPanelControls.Contains(PlayListEditorForm_PLAddDirButton));
  // Button 103 lies at (2, 50); the panel 30 pixels above it.
  EXPECT_EQ(playlist_.PanelForButtons->geometry(), QRect(2, 20, 20, 28));
  playlist_.PanelForButtons->show();
  QTest::mouseClick(playlist_.PanelForButtonsPaintBox, Qt::LeftButton, {}, QPoint(3, 10));
  EXPECT_EQ(calls_, QList<int>{PlayListEditorForm_PLAddDirButton});
  // Any left press in the window closes the panel.
  QTest::mouseClick(&playlist_, Qt::LeftButton, {}, QPoint(50, 30));
  EXPECT_TRUE(playlist_.PanelForButtons->isHidden());
}

// Snapping through the windows' own drag loop: the deck and the equalizer
// shown, the deck registered as the main window.
class SkinSnapping : public SkinMouse {
protected:
  void SetUp() override {
    SkinMouse::SetUp();
    SkinForms.Deck = &deck_;
    deck_.move(100, 100);        // 200 x 100: bottom edge at 200
    equalizer_.move(100, 400);
    deck_.show();
    equalizer_.show();
  }
  void TearDown() override {
    SkinForms.Deck = nullptr;
    deck_.hide();
    equalizer_.hide();
    SkinMouse::TearDown();
  }
  // Presses at a free spot of a window's root, moves the pointer by delta in
  // four steps (the window follows, so each step is aimed in screen
  // coordinates), releases.
  static void Drag(QWidget &window, QPoint delta, Qt::KeyboardModifiers modifiers = {}) {
    const QPoint grip(150, 80);
    const QPoint start = window.mapToGlobal(grip);
    QTest::mousePress(&window, Qt::LeftButton, modifiers, grip);
    for (int i = 1; i <= 4; ++i) {
      const QPoint global = start + delta * i / 4;
      QMouseEvent move(QEvent::MouseMove, window.mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                       modifiers);
      QApplication::sendEvent(&window, &move);
    }
    QTest::mouseRelease(&window, Qt::LeftButton, modifiers, window.mapFromGlobal(start + delta));
  }
  bool Docked() const {
    const std::vector<TMagnet *> cluster = deck_.Magnet->Cluster();
    return std::find(cluster.begin(), cluster.end(), equalizer_.Magnet) != cluster.end();
  }
};

// The built-in skin: the deck's volume (vertical) and the equalizer's
// balance (horizontal) dragged from their middle past each end, in one
// quick move that also leaves the track.
TEST(BuiltInSkinSliders, VolumeAndBalanceReachTheirEnds) {
  QTemporaryDir dir;
  InitialiseSkinEngine();
  SetProgramExecutablePath(dir.path() + QStringLiteral("/velmap5"));
  InitSettingsTable();
  auto previous = SetPrompts(std::make_unique<RecordingPrompts>());
  FirstSkinUnload = true;
  TSkinUnitTemplateForm deck, equalizer;
  TSkinForms forms;
  forms.Deck = &deck;
  forms.Equalizer = &equalizer;
  LoadSkin(QStringLiteral("Default"), forms);
  ASSERT_TRUE(SkinLoaded);
  QList<int> values;
  for (VELMAPSkinControls_IDs id : {DeckForm_VolumeImage, DeckForm_BalanceImage})
    SetSkinControlClickHandler(id, [&values, id] { values << GetControlValue(id); });

  for (VELMAPSkinControls_IDs id : {DeckForm_VolumeImage, DeckForm_BalanceImage}) {
    TSkinUnitTemplateForm &window = deck.ControlSet.Contains(id) ? deck : equalizer;
    const QRect track = SkinControlRect(id);
    ASSERT_FALSE(track.isEmpty()) << int(id);
    ASSERT_EQ(int(window.HitTest(track.center().x(), track.center().y())), int(id));
    for (const auto &[past, value] : {std::pair{QPoint(track.left() - 30, track.bottom() + 12), 0},
                                      std::pair{QPoint(track.right() + 30, track.top() - 12), 100}}) {
      values.clear();
      QTest::mousePress(&window, Qt::LeftButton, {}, track.center());
      QTest::mouseMove(&window, past);
      QTest::mouseRelease(&window, Qt::LeftButton, {}, past);
      EXPECT_EQ(GetControlValue(id), value) << int(id);
      ASSERT_EQ(values.size(), 2) << int(id);
      EXPECT_EQ(values.last(), value) << int(id);
    }
  }

  for (VELMAPSkinControls_IDs id : {DeckForm_VolumeImage, DeckForm_BalanceImage}) SetSkinControlClickHandler(id, nullptr);
  SkinLoaded = false;
  SetPrompts(std::move(previous));
  SetProgramExecutablePath(QString());
}

TEST(SkinTemplateForm, MadeOnceAndNeverShown) {
  ASSERT_EQ(SkinUnitTemplateForm, nullptr);
  CreateSkinUnitTemplateForm();
  TSkinUnitTemplateForm *form = SkinUnitTemplateForm;
  ASSERT_NE(form, nullptr);
  CreateSkinUnitTemplateForm();
  EXPECT_EQ(SkinUnitTemplateForm, form);
  EXPECT_TRUE(form->isWindow());
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->Magnet->Active());
  delete form;
  SkinUnitTemplateForm = nullptr;
}

TEST_F(SkinSnapping, EveryWindowOwnsOneMagnet) {
  const size_t magnets = TMagnet::Magnets().size();
  try {
    TMagnet second(&deck_);
    FAIL() << "a second magnet was created";
  } catch (const EComponentError &e) {
    EXPECT_STREQ(e.what(), "TMagnet can occur only once in a TForm");
  }
  try {
    TMagnet onChild(deck_.PanelForButtons);
    FAIL() << "a magnet was created on a child widget";
  } catch (const EComponentError &e) {
    EXPECT_STREQ(e.what(), "TMagnet.Owner must be a TForm");
  }
  EXPECT_EQ(TMagnet::Magnets().size(), magnets);
  EXPECT_TRUE(deck_.Magnet->Active());  // shown
  EXPECT_FALSE(playlist_.Magnet->Active());
  EXPECT_EQ(deck_.Magnet->Properties().Range, 20);
}

TEST_F(SkinSnapping, ADraggedWindowDocksAndTheDeckTakesItAlong) {
  // Dragged up to 12 px under the deck's bottom (and 6 px right): flush.
  Drag(equalizer_, QPoint(6, -188));
  EXPECT_EQ(equalizer_.pos(), QPoint(100, 200));
  EXPECT_TRUE(Docked());
  Drag(deck_, QPoint(30, 25));
  EXPECT_EQ(deck_.pos(), QPoint(130, 125));
  EXPECT_EQ(equalizer_.pos(), QPoint(130, 225));
  // Hidden, it leaves the cluster; shown again against the deck, it rejoins.
  equalizer_.hide();
  EXPECT_FALSE(Docked());
  Drag(deck_, QPoint(10, 0));
  EXPECT_EQ(equalizer_.pos(), QPoint(130, 225));
  equalizer_.move(140, 225);
  equalizer_.show();
  EXPECT_TRUE(Docked());
}

TEST_F(SkinSnapping, AWindowDragsPartlyOffTheScreen) {
  // The screen's edges neither hold a skinned window nor pull it.
  const QRect screen = deck_.screen()->availableGeometry();
  deck_.move(screen.left() + 100, screen.top() + 100);
  Drag(deck_, QPoint(-130, -115));
  EXPECT_EQ(deck_.pos(), screen.topLeft() + QPoint(-30, -15));
  Drag(deck_, QPoint(40, 25));
  EXPECT_EQ(deck_.pos(), screen.topLeft() + QPoint(10, 10));  // 10 px from the edges: not pulled onto them
}

TEST_F(SkinSnapping, CtrlHeldDragsFreely) {
  Drag(equalizer_, QPoint(6, -188), Qt::ControlModifier);
  EXPECT_EQ(equalizer_.pos(), QPoint(106, 212));
  EXPECT_FALSE(Docked());
}

}  // namespace
