// The equalizer window on the real engine (no-sound device) with the built-in
// skin: its sliders, moved with the mouse, change what is heard; its timer
// turns what plays into the analyser's arrays; idle, the timer does nothing.
#include "CommandsTestSupport.h"

#include "core/Settings.h"
#include "engine/BassPlayback.h"
#include "engine/EngineApi.h"
#include "equalizer/EqualizerWindow.h"
#include "equalizer/EqualizerAnalyser.h"
#include "deck/PlayPlaylistEntry.h"
#include "playlist/PlaylistBox.h"
#include "deck/PlayerCommands.h"
#include "deck/DeckWindow.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinVisualEffects.h"
#include "skin/SkinState.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

using namespace commandstest;

namespace {

// Lets the no-sound device play and the window's events run for a while.
void PlayFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
}

struct TChannelLevels {
  double Left = 0, Right = 0;
};

// Root mean square of each channel of what the engine played last (the
// channel's processed samples, after its effects), over a few reads.
TChannelLevels HeardLevels() {
  constexpr int Frames = 8192;
  std::vector<float> samples(Frames * 2);
  double left = 0, right = 0;
  constexpr int Reads = 4;
  for (int read = 0; read < Reads; ++read) {
    PlayFor(60);
    const DWORD got = BASS_ChannelGetData(CurrentChannelHandle(), samples.data(),
                                          DWORD(samples.size() * sizeof(float)) | BASS_DATA_FLOAT);
    EXPECT_EQ(got, samples.size() * sizeof(float));
    for (int i = 0; i < Frames; ++i) {
      left += samples[2 * i] * samples[2 * i];
      right += samples[2 * i + 1] * samples[2 * i + 1];
    }
  }
  return {std::sqrt(left / (Reads * Frames)), std::sqrt(right / (Reads * Frames))};
}

double Decibels(double after, double before) { return 20 * std::log10(after / before); }

// The built-in skin on a plain deck and the program's equalizer window, both
// shown, the analyser's timer on; the engine of PlayingEngineTest plays.
class EqualizerWindowTest : public PlayingEngineTest {
protected:
  void SetUp() override {
    PlayingEngineTest::SetUp();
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
    RegisterSkinControlHandlers();
    deck.move(0, 0);
    EqualizerForm->move(0, deck.height());
    deck.show();
    EqualizerForm->show();
    EnableEqualizerTimer(true);
  }
  void TearDown() override {
    EnableEqualizerTimer(false);
    FirstSkinUnload = true;  // nothing of the test goes into a settings file
    UnloadSkin(forms);
    SkinForms = savedForms;
    delete EqualizerForm;
    PlayEntryHooks().EqualizerHandSlidersToEngine = nullptr;
    DeckHooks().EnableEqualizerTimer = nullptr;
    DeckHooks().WakeAnalyserTimer = nullptr;
    PlayingEngineTest::TearDown();
  }

  // Plays a generated stereo file (an ffmpeg aevalsrc expression, "|"
  // between the channels) from the playlist's only entry.
  void Play(const QString &name, const QString &expression) {
    const QString path = dir.filePath(name);
    ASSERT_EQ(testutil::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             QStringLiteral("aevalsrc=%1:s=44100:d=30").arg(expression), "-c:a", "pcm_f32le", path}),
              0);
    RemoveAllPlaylistEntries(PlayListBox);
    AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(path));
    PlayListBox.ItemIndex = 0;
    CallSkinControlHandler(DeckForm_PlayButton);
    ASSERT_EQ(PlayState.load(), 0);
    PlayFor(400);
  }

  // A real drag on a slider's track, from its middle to one end.
  void DragSlider(int trackId, bool toTop) {
    const QRect track = SkinControlRect(trackId);
    const QPoint from = track.center();
    const QPoint to(from.x(), toTop ? track.top() + 1 : track.bottom() - 1);
    QTest::mousePress(EqualizerForm, Qt::LeftButton, {}, from);
    const int steps = 6;
    for (int step = 1; step <= steps; ++step)
      QTest::mouseMove(EqualizerForm, from + (to - from) * step / steps);
    QTest::mouseRelease(EqualizerForm, Qt::LeftButton, {}, to);
    PlayFor(300);  // the ring refills with samples made after the change
  }

  void Click(int controlId) {
    QTest::mouseClick(EqualizerForm, Qt::LeftButton, {}, SkinControlRect(controlId).center());
    PlayFor(300);
  }

  TSkinUnitTemplateForm deck;
  TSkinForms forms;
  TSkinForms savedForms;
};

TEST_F(EqualizerWindowTest, SlidersAndOnButtonChangeWhatIsHeard) {
  Click(EqualizerForm_EQOnButton);
  ASSERT_TRUE(Options_EQOnButtonState.Value);
  // 500 Hz (band 5) on the left, two octaves up on the right.
  Play(QStringLiteral("two-tones.wav"), QStringLiteral("0.1*sin(2*PI*500*t)|0.1*sin(2*PI*2000*t)"));
  const TChannelLevels flat = HeardLevels();
  ASSERT_GT(flat.Left, 0.05);
  ASSERT_GT(flat.Right, 0.05);

  DragSlider(EqualizerForm_EQBand5Image, true);
  EXPECT_EQ(GetControlValue(EqualizerForm_EQBand5Image), 100);
  EXPECT_EQ(EqualizerBandValues[4], 100);
  const TChannelLevels boosted = HeardLevels();
  EXPECT_GT(Decibels(boosted.Left, flat.Left), 6.0) << "the band's own tone is louder";
  EXPECT_LT(std::abs(Decibels(boosted.Right, flat.Right)), 2.0) << "a tone two octaves away stays as it was";

  DragSlider(EqualizerForm_EQPreAmpImage, false);
  EXPECT_LE(GetControlValue(EqualizerForm_EQPreAmpImage), 5);
  EXPECT_EQ(EqualizerPreAmpValue, GetControlValue(EqualizerForm_EQPreAmpImage));
  const TChannelLevels quiet = HeardLevels();
  EXPECT_LT(Decibels(quiet.Left, boosted.Left), -10.0);
  EXPECT_LT(Decibels(quiet.Right, boosted.Right), -10.0);

  // Off: the sound passes as it came, whatever the sliders say.
  Click(EqualizerForm_EQOnButton);
  EXPECT_FALSE(EqualizerEnabled);
  const TChannelLevels bypassed = HeardLevels();
  EXPECT_NEAR(Decibels(bypassed.Left, flat.Left), 0.0, 0.5);
  EXPECT_NEAR(Decibels(bypassed.Right, flat.Right), 0.0, 0.5);
}

TEST_F(EqualizerWindowTest, SpectrumPeaksInTheOneKilohertzColumn) {
  Play(QStringLiteral("1khz.wav"), QStringLiteral("0.5*sin(2*PI*1000*t)|0.5*sin(2*PI*1000*t)"));
  // The column of each spectrum that holds 1 kHz at 44.1 kHz: band 6 of ten;
  // FFT bin 23.2 shown every fourth bin; bin 11.6 of the 256-bin stereo FFT.
  const int bin1024 = FFTBinOfFrequency(1000, 44100);
  const int column128 = int(std::lround(bin1024 / 4.0));
  const int column64 = int(std::lround(bin1024 / 2.0 / 4.0));
  auto peakOf = [](auto begin, auto end) { return int(std::max_element(begin, end) - begin); };
  // The built-in skin shows every spectrum on the equalizer's canvas only.
  for (int effect : {2, 3, 4}) {
    Options_EQCurrentVisualEffect.Value = effect;
    PlayFor(200);
    if (effect == 2) {
      EXPECT_EQ(peakOf(FFT10BandValues.begin(), FFT10BandValues.end()), 5);
    } else if (effect == 3) {
      EXPECT_EQ(peakOf(FFT128BandValues.begin(), FFT128BandValues.end()), column128);
    } else {
      std::vector<int32_t> left, right;
      for (const TChannelValuePair &pair : ChannelFFTValues) {
        left.push_back(pair.Left);
        right.push_back(pair.Right);
      }
      EXPECT_EQ(peakOf(left.begin(), left.end()), column64);
      EXPECT_EQ(peakOf(right.begin(), right.end()), column64);
    }
  }
  EXPECT_GT(FFT10BandValues[5], 0);
  // A screenshot of the window while the tone plays, the equalizer on, the
  // spectrum and the meters shown.
  Click(EqualizerForm_EQOnButton);
  Options_EQCurrentVisualEffect.Value = 2;
  PlayFor(200);
  const QString shot = QStringLiteral(VELMORA_BINARY_DIR "/equalizer-playing.png");
  QFile::remove(shot);
  EXPECT_TRUE(EqualizerForm->grab().save(shot));
}

TEST_F(EqualizerWindowTest, MetersFollowEachChannelAndWavesAreCentred) {
  Options_EQCurrentVisualEffect.Value = 6;
  Play(QStringLiteral("left.wav"), QStringLiteral("0.8*sin(2*PI*1000*t)|0"));
  PlayFor(200);
  EXPECT_GT(LeftLevelValue, 50);
  EXPECT_EQ(RightLevelValue, 0);
  EXPECT_EQ(GetControlValue(EqualizerForm_EQRightVolLevelCanvas), 0);
  EXPECT_GT(GetControlValue(EqualizerForm_EQLeftVolLevelCanvas), 50);
  auto spread = [](const std::vector<int32_t> &values) {
    return *std::max_element(values.begin(), values.end()) - *std::min_element(values.begin(), values.end());
  };
  std::vector<int32_t> left, right;
  for (const TChannelValuePair &pair : ChannelWaveValues) {
    left.push_back(pair.Left);
    right.push_back(pair.Right);
  }
  EXPECT_GT(spread(left), 50) << "the left wave swings";
  EXPECT_EQ(spread(right), 0);
  EXPECT_EQ(right.front(), 50) << "silence is the middle line";
  Options_EQCurrentVisualEffect.Value = 5;
  PlayFor(200);
  EXPECT_GT(spread(std::vector<int32_t>(VisualWaveValues.begin(), VisualWaveValues.end())), 20);
}

TEST_F(EqualizerWindowTest, IdleTimerDoesNoWork) {
  // The work entered in some ticks of the window's timer, run by the timer
  // itself (ms > 0) or tick by tick.
  auto workDuring = [](int ms) {
    const uint64_t before = AnalyserWorkCount;
    PlayFor(ms);
    return AnalyserWorkCount - before;
  };
  auto workOfTicks = [](int ticks) {
    const uint64_t before = AnalyserWorkCount;
    for (int i = 0; i < ticks; ++i) EqualizerForm->Timer1Timer();
    return AnalyserWorkCount - before;
  };
  const uint64_t settle = TAnalyserSchedule::SettleTicks;
  QTimer *timer = EqualizerForm->Timer1;
  // Stopped, the equalizer window hidden and the deck's visual off: the work
  // is never entered, and the timer rests instead of waking for nothing.
  EqualizerForm->hide();
  for (int effect : {0, 1, 7}) {
    Options_DeckCurrentVisualEffect.Value = effect;
    WakeEqualizerTimer();
    EXPECT_EQ(workDuring(200), 0u) << "deck effect " << effect;
    EXPECT_FALSE(timer->isActive()) << "deck effect " << effect;
  }
  WakeEqualizerTimer();
  EXPECT_FALSE(timer->isActive()) << "nothing changed: it keeps resting";
  // The deck's spectrum setting: the built-in skin shows no spectrum on the
  // deck's canvas, so it wakes nothing.
  Options_DeckCurrentVisualEffect.Value = 3;
  WakeEqualizerTimer();
  EXPECT_EQ(workOfTicks(5), 0u) << "deck spectrum not shown by the skin";
  EXPECT_FALSE(timer->isActive()) << "deck spectrum not shown by the skin";
  Options_DeckCurrentVisualEffect.Value = 0;
  EqualizerForm->show();
  EXPECT_TRUE(timer->isActive()) << "showing the equalizer window wakes it";
  EXPECT_EQ(workOfTicks(5), settle) << "equalizer window shown";
  EXPECT_EQ(workDuring(200), 0u);
  // Playing (through the deck's Play button, which wakes it), it works on every tick.
  Play(QStringLiteral("1khz.wav"), QStringLiteral("0.5*sin(2*PI*1000*t)"));
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(workOfTicks(5), 5u);
  // Playing with nothing on screen that shows the analyser, it rests too;
  // showing the equalizer window wakes it.
  EqualizerForm->hide();
  EXPECT_EQ(workDuring(200), 0u) << "playing, nothing shows the analyser";
  EXPECT_FALSE(timer->isActive());
  EqualizerForm->show();
  EXPECT_TRUE(timer->isActive()) << "playing, the equalizer window shown";
  EXPECT_EQ(workOfTicks(5), 5u);
  // The deck hidden (in the tray): nothing, even while playing.
  EqualizerForm->hide();
  deck.hide();
  EXPECT_EQ(workOfTicks(5), 0u) << "deck hidden";
}

}  // namespace
