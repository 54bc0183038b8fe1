// The analyser's frames on the built-in skin, from fake engine data through
// the equalizer window's tick to the pixels on the two windows: the pictures
// of every effect, which frames do work at all, and what each frame repaints.
#include "CommandsTestSupport.h"

#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "engine/EngineApi.h"
#include "equalizer/EqualizerAnalyser.h"
#include "deck/DeckWindow.h"
#include "deck/PlayPlaylistEntry.h"
#include "equalizer/EqualizerWindow.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinPainting.h"
#include "skin/SkinState.h"
#include "skin/SkinVisualEffects.h"
#include "skin/SkinWindow.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTemporaryDir>
#include <array>
#include <functional>
#include <vector>

using namespace commandstest;

namespace {

// A fixed signal that moves from frame to frame: some bins and samples
// change, the upper half of the spectrum stays put.
int FrameNumber = 0;
int Fetches = 0;
float Shape(int i, int step) { return float((i * 7 + FrameNumber * step) % 50) / 50.0f; }
void FakeFFT() {
  ++Fetches;
  for (int i = 0; i < 512; ++i) {
    const float v = i < 256 ? Shape(i, 13) : Shape(i, 0);
    FFTBuffer[i] = 0.8f * v * v;
  }
}
void FakeChannelFFT() {
  ++Fetches;
  for (int i = 0; i < 512; ++i) ChannelFFTBuffer[i] = 0.5f * Shape(i * 3 + (i & 1), 11) * Shape(i, 0);
}
void FakeVisualWave() {
  ++Fetches;
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 2; ++c) VisualWaveBuffer[i][c] = 2 * Shape(2 * i + c, 3) - 1;
}
void FakeWave() {
  ++Fetches;
  for (int i = 0; i < 512; ++i) WaveBuffer[i] = 2 * Shape(i * 5 + 1, 17) - 1;
}
void FakeLevel() {
  ++Fetches;
  LevelValue = uint32_t((FrameNumber * 5000) % 32769) | (uint32_t((FrameNumber * 9000) % 32769) << 16);
}

// 64-bit FNV-1a over the pixels of a part of a picture.
uint64_t PictureHash(const QImage &image, const QRect &part, uint64_t hash = 14695981039346656037ull) {
  const QImage piece = image.copy(part).convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < piece.height(); ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(piece.constScanLine(y));
    for (int x = 0; x < piece.width(); ++x) {
      const QRgb p = row[x] & 0xFFFFFFu;
      for (int b = 0; b < 3; ++b) hash = (hash ^ ((p >> (8 * b)) & 0xFF)) * 1099511628211ull;
    }
  }
  return hash;
}

// Records the rectangles of every paint event of a window.
class PaintSpy : public QObject {
public:
  std::vector<QRect> rects;
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint)
      for (const QRect &r : static_cast<QPaintEvent *>(event)->region()) rects.push_back(r);
    return false;
  }
};

// The built-in skin on a plain deck and the program's equalizer window, both
// shown; the analyser's timer is ticked by hand on fake engine data while
// something plays.
class AnalyserFramesTest : public CommandsTest {
protected:
  void SetUp() override {
    CommandsTest::SetUp();
    ASSERT_TRUE(folder.isValid());
    SetProgramExecutablePath(folder.filePath(QStringLiteral("velmap5")));
    InitialiseSkinEngine();
    FirstSkinUnload = true;
    CreateEqualizerForm();
    ASSERT_TRUE(EqualizerForm);
    forms.Deck = &deck;
    forms.Equalizer = EqualizerForm;
    savedForms = SkinForms;
    SkinForms = forms;
    LoadSkin(QStringLiteral("Default"), forms);
    ASSERT_TRUE(SkinLoaded);
    for (int band = 0; band < 10; ++band)
      EqualizerBandFrequencies[band] = int32_t(std::array{31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000}[band]);
    CurrentChannelFormat.SampleRate = 44100;
    VELMAP_AUDIOVIDEO_API_GetFFTData = FakeFFT;
    VELMAP_AUDIOVIDEO_API_GetChannelFFTData = FakeChannelFFT;
    VELMAP_AUDIOVIDEO_API_GetVisualWaveData = FakeVisualWave;
    VELMAP_AUDIOVIDEO_API_GetWaveData = FakeWave;
    VELMAP_AUDIOVIDEO_API_GetLevel = FakeLevel;
    FrameNumber = 0;
    Fetches = 0;
    LeftLevelValue = RightLevelValue = 0;
    PlayState = 0;
    SkinControls[EqualizerForm_EQLeftVolLevelCanvas].ToggleState = ToggleStateOn;
    deck.move(0, 0);
    EqualizerForm->move(0, deck.height());
    deck.show();
    EqualizerForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&deck));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(EqualizerForm));
    // Ticked by hand only: the timer itself stays off.
    EnableEqualizerTimer(true);
    EqualizerForm->Timer1->stop();
  }
  void TearDown() override {
    EnableEqualizerTimer(false);
    PlayState = 2;
    CurrentChannelFormat = TChannelFormat();
    Options_DeckCurrentVisualEffect.Value = 7;
    Options_EQCurrentVisualEffect.Value = 7;
    FirstSkinUnload = true;  // nothing of the test goes into a settings file
    UnloadSkin(forms);
    SkinForms = savedForms;
    delete EqualizerForm;
    PlayEntryHooks().EqualizerHandSlidersToEngine = nullptr;
    DeckHooks().EnableEqualizerTimer = nullptr;
    DeckHooks().WakeAnalyserTimer = nullptr;
    SetProgramExecutablePath(QString());
    CommandsTest::TearDown();
  }

  // One frame: the signal moves on, the timer ticks, the windows repaint.
  void Frame() {
    ++FrameNumber;
    EqualizerForm->Timer1Timer();
    QCoreApplication::processEvents();
  }
  static QImage OnScreen(QWidget &window) {
    QCoreApplication::processEvents();
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }
  static QRect Rect(int id) { return SkinControlRect(id); }

  QTemporaryDir folder;
  TSkinUnitTemplateForm deck;
  TSkinForms forms;
  TSkinForms savedForms;
};

TEST_F(AnalyserFramesTest, PicturesOfEveryEffectStayAsTheyWere) {
  // Hashes of the equalizer's canvas and meters, three frames of each
  // effect, as the analyser drew them before its repaints were narrowed.
  const uint64_t expected[8] = {0x60e4836fc99a414dull, 0xee3ccd152d1d76b3ull, 0xf1d66bfa4206d0c0ull,
                                0x233de4ab69667f9aull, 0xa3f4245947068f5cull, 0xf66476400a848fd9ull,
                                0xbe15fd9893f186aaull, 0x06b479990696400eull};
  const QRect canvas = Rect(EqualizerForm_EQGraphicsEffectsCanvas);
  const QRect meters = Rect(EqualizerForm_EQLeftVolLevelCanvas) | Rect(EqualizerForm_EQRightVolLevelCanvas);
  for (int effect = 0; effect < VisualEffectCount; ++effect) {
    Options_EQCurrentVisualEffect.Value = effect;
    Options_DeckCurrentVisualEffect.Value = effect;
    FrameNumber = 10 * effect;
    uint64_t hash = 14695981039346656037ull;
    for (int frame = 0; frame < 3; ++frame) {
      Frame();
      const QImage picture = EqualizerForm->RenderSkinForm();
      hash = PictureHash(picture, canvas, hash);
      hash = PictureHash(picture, meters, hash);
      // The deck's canvas is not shown by the built-in skin: it keeps the root's picture.
      hash = PictureHash(deck.RenderSkinForm(), Rect(DeckForm_GraphicsEffectsCanvas), hash);
    }
    EXPECT_EQ(hash, expected[effect]) << "effect " << effect << std::hex << ": 0x" << hash;
  }
}

// A canvas that shows nothing of the analyser costs nothing: no fetch, no
// work, no repaint, and the timer rests.
TEST_F(AnalyserFramesTest, ACanvasNotShownCostsNothing) {
  PaintSpy deckPaints, equalizerPaints;
  deck.installEventFilter(&deckPaints);
  EqualizerForm->installEventFilter(&equalizerPaints);
  struct Case {
    const char *what;
    std::function<void()> apply, undo;
  };
  const Case cases[] = {
      // The built-in skin hides the deck's canvas (43) and puts the spectrum on the equalizer's.
      {"the deck's spectrum setting", [] { EqualizerForm->hide(); }, [] { EqualizerForm->show(); }},
      {"the equalizer's canvas hidden by the skin",
       [] {
         Options_DeckCurrentVisualEffect.Value = 7;
         SkinControls[EqualizerForm_EQLeftVolLevelCanvas].ToggleState = ToggleStateOff;
         SkinControls[EqualizerForm_EQGraphicsEffectsCanvas].Visible = false;
       },
       [] {
         SkinControls[EqualizerForm_EQLeftVolLevelCanvas].ToggleState = ToggleStateOn;
         SkinControls[EqualizerForm_EQGraphicsEffectsCanvas].Visible = true;
       }},
      {"the equalizer minimised", [] { EqualizerForm->showMinimized(); }, [] { EqualizerForm->showNormal(); }},
      {"the equalizer covered by other windows", [] { EqualizerForm->SetFullyObscured(true); },
       [] { EqualizerForm->SetFullyObscured(false); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Options_DeckCurrentVisualEffect.Value = 3;
    Options_EQCurrentVisualEffect.Value = 3;
    c.apply();
    QCoreApplication::processEvents();
    EnableEqualizerTimer(true);
    deckPaints.rects.clear();
    equalizerPaints.rects.clear();
    Fetches = 0;
    const uint64_t work = AnalyserWorkCount;
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(Fetches, 0);
    EXPECT_EQ(AnalyserWorkCount, work);
    EXPECT_TRUE(deckPaints.rects.empty());
    EXPECT_TRUE(equalizerPaints.rects.empty());
    EXPECT_FALSE(EqualizerForm->Timer1->isActive()) << "the timer rests";
    c.undo();
    QCoreApplication::processEvents();
  }
  // Shown again, it works at once.
  EqualizerForm->SetFullyObscured(true);
  EnableEqualizerTimer(true);
  EqualizerForm->Timer1Timer();
  ASSERT_FALSE(EqualizerForm->Timer1->isActive());
  EqualizerForm->SetFullyObscured(false);
  EXPECT_TRUE(EqualizerForm->Timer1->isActive()) << "uncovered: the timer wakes";
  deck.removeEventFilter(&deckPaints);
  EqualizerForm->removeEventFilter(&equalizerPaints);
}

// Each frame repaints only its own canvas's changed rectangles and the
// meters that moved: never the deck for a frame of the equalizer, never a
// rectangle over two of them; what the window shows stays what a whole
// drawing gives. Each kind of data is fetched once per tick.
TEST_F(AnalyserFramesTest, FramesRepaintOnlyTheirOwnChangedRectangles) {
  PaintSpy deckPaints, equalizerPaints;
  deck.installEventFilter(&deckPaints);
  EqualizerForm->installEventFilter(&equalizerPaints);
  const QRect canvas = Rect(EqualizerForm_EQGraphicsEffectsCanvas);
  const QRect areas[] = {canvas, Rect(EqualizerForm_EQLeftVolLevelCanvas),
                         Rect(EqualizerForm_EQRightVolLevelCanvas)};
  Options_DeckCurrentVisualEffect.Value = 3;  // not drawn on the built-in skin's deck
  for (int effect = 1; effect < VisualEffectCount; ++effect) {
    SCOPED_TRACE(effect);
    Options_EQCurrentVisualEffect.Value = effect;
    Frame();  // the first frame of an effect sends its canvas whole
    deckPaints.rects.clear();
    equalizerPaints.rects.clear();
    for (int frame = 0; frame < 4; ++frame) {
      Fetches = 0;
      Frame();
      EXPECT_LE(Fetches, 2) << "one kind of data and the level";
      EXPECT_EQ(OnScreen(*EqualizerForm), EqualizerForm->RenderSkinForm());
    }
    EXPECT_TRUE(deckPaints.rects.empty());
    EXPECT_FALSE(equalizerPaints.rects.empty()) << "the meters move";
    for (const QRect &r : equalizerPaints.rects) {
      int inside = 0;
      for (const QRect &area : areas) inside += area.contains(r) ? 1 : 0;
      EXPECT_EQ(inside, 1) << "painted " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
  }
  deck.removeEventFilter(&deckPaints);
  EqualizerForm->removeEventFilter(&equalizerPaints);
}

// The columns of the spectra and waveforms (3 to 6) reach the screen without
// a paint event, over a kept copy of the canvas's picture: the window shows
// what a whole drawing gives, also once that picture changed under them.
TEST_F(AnalyserFramesTest, CanvasColumnsGoStraightToTheScreenAsAPaintDrawsThem) {
  PaintSpy paints;
  EqualizerForm->installEventFilter(&paints);
  SkinControls[EqualizerForm_EQLeftVolLevelCanvas].ToggleState = ToggleStateOff;  // only the canvas moves
  const int canvas = EqualizerForm_EQGraphicsEffectsCanvas;
  for (int effect : {3, 4, 5, 6}) {
    SCOPED_TRACE(effect);
    Options_EQCurrentVisualEffect.Value = effect;
    Frame();
    paints.rects.clear();
    for (int frame = 0; frame < 3; ++frame) {
      Frame();
      EXPECT_EQ(OnScreen(*EqualizerForm), EqualizerForm->RenderSkinForm());
    }
    EXPECT_TRUE(paints.rects.empty()) << "no paint event for the columns";
    // The canvas's picture changes (as with a new skin's) and is painted.
    auto *picture = const_cast<QImage *>(GetSkinControlSource(canvas).Bitmap);
    ASSERT_TRUE(picture);
    const QImage before = *picture;
    picture->fill(effect % 2 ? Qt::darkCyan : Qt::darkMagenta);
    EqualizerForm->InvalidateSkinForm();
    QCoreApplication::processEvents();
    for (int frame = 0; frame < 2; ++frame) {
      Frame();
      EXPECT_EQ(OnScreen(*EqualizerForm), EqualizerForm->RenderSkinForm());
    }
    *picture = before;
    EqualizerForm->InvalidateSkinForm();
  }
  // A child widget over the canvas (as the pop-up menu panel) stays on top.
  QWidget panel(EqualizerForm);
  panel.setAutoFillBackground(true);
  panel.setPalette(QPalette(Qt::yellow));
  const QRect over = Rect(canvas).adjusted(Rect(canvas).width() / 4, 0, -Rect(canvas).width() / 4, 0);
  panel.setGeometry(over);
  panel.show();
  QCoreApplication::processEvents();
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    QImage yellow(over.size(), QImage::Format_RGB32);
    yellow.fill(Qt::yellow);
    EXPECT_EQ(OnScreen(*EqualizerForm).copy(over), yellow);
  }
  EqualizerForm->removeEventFilter(&paints);
}

}  // namespace
