// Fades: positions, the factor over the counter at several tempos, the fade
// DSP on a decoding channel; dynamic amplification on a channel.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FxTestSupport.h"
#include "engine/BassBackEnd.h"
#include "engine/BassEffects.h"
#include "engine/FadeFilter.h"
#include "engine/EngineApi.h"

using namespace fxtest;

TEST(FadeMaths, PositionsFromFadeAndMediaLength) {
  struct Case {
    int64_t fade, media;
    int64_t length, outStart, mediaLength;
  };
  const Case cases[] = {
      {0, 1000, 0, 1000, 1000},     // no fade: fade-out starts at the very end
      {-1, 1000, 0, 1000, 1000},    // the library's failure value counts as no fade
      {200, 1000, 200, 800, 1000},  // plain
      {600, 1000, 600, 400, 1000},  // fades overlap
      {2000, 1000, 2000, 0, 0},     // longer than the file: fade-in only
      {200, 0, 200, 0, 0},          // unknown length (Internet stream)
      {200, -1, 200, 0, 0},
  };
  for (const Case &c : cases) {
    FadeDSPByteCounter = 77;
    SetFadePositions(c.fade, c.media);
    EXPECT_EQ(FadeLengthBytes, c.length) << c.fade << " " << c.media;
    EXPECT_EQ(FadeOutStartBytes, c.outStart) << c.fade << " " << c.media;
    EXPECT_EQ(FadeMediaLengthBytes, c.mediaLength) << c.fade << " " << c.media;
    EXPECT_EQ(FadeDSPByteCounter, 0);
  }
}

TEST(FadeMaths, FactorStaysWithinZeroAndOneAtEveryTempo) {
  // Overlapping fades over a 10000-byte stereo float source (1250 frames).
  // At -50 %, 0 and +50 % the counter follows the source, so the fade-out
  // reaches 0 exactly when the source ends, and never goes below 0 after it.
  for (double ratio : {0.5, 1.0, 1.5}) {
    SetFadePositions(6000, 10000);
    std::vector<float> factors;
    while (FadeDSPByteCounter < 12000) {
      std::vector<float> block(2 * 64, 1.0f);
      FadeFilterBlock(block.data(), 64, 2, 8, ratio);
      for (size_t i = 0; i < block.size(); i += 2) {
        ASSERT_EQ(block[i], block[i + 1]);
        factors.push_back(block[i]);
      }
    }
    for (float f : factors) {
      ASSERT_GE(f, 0.0f) << ratio;
      ASSERT_LE(f, 1.0f) << ratio;
    }
    EXPECT_EQ(factors.front(), 0.0f);
    // The fade-in rule wins until the counter passes the fade length.
    size_t peak = std::max_element(factors.begin(), factors.end()) - factors.begin();
    EXPECT_NEAR(peak * ratio, 6000 / 8.0, 2.0) << ratio;
    // Silence begins where the source ends, in output frames.
    size_t firstZeroAfterPeak = peak;
    while (firstZeroAfterPeak < factors.size() && factors[firstZeroAfterPeak] > 0)
      ++firstZeroAfterPeak;
    EXPECT_NEAR(firstZeroAfterPeak * ratio, 1250.0, 2.0) << ratio;
  }
}

TEST(FadeMaths, SeekMovesTheCounterAndNoFadeWithoutLength) {
  SetFadePositions(800, 8000);
  FadeDSPByteCounter = 4000;  // a seek past the fade-in
  std::vector<float> block(2 * 16, 1.0f);
  FadeFilterBlock(block.data(), 16, 2, 8, 1.0);
  for (float s : block) EXPECT_EQ(s, 1.0f);
  EXPECT_EQ(FadeDSPByteCounter, 4000 + 16 * 8);

  SetFadePositions(0, 8000);  // fade length 0: neither fade
  for (int64_t at : {int64_t(0), int64_t(7999)}) {
    FadeDSPByteCounter = at;
    std::vector<float> one(2, 1.0f);
    FadeFilterBlock(one.data(), 1, 2, 8, 1.0);
    EXPECT_EQ(one[0], 1.0f) << at;
  }
}

class FadeChain : public ::testing::Test {
 protected:
  void TearDown() override {
    FadeEnabled = false;
    BASSAPI_ApplyFadeState();
    DynamicAmplificationEnabled = false;
    BASSAPI_ApplyDynamicAmplificationState();
    FadeLengthSetting = 0;
    TempoProcessingEnabled = false;
    TempoSetting = RateSetting = 50;
    CloseCurrent();
  }
};

TEST_F(FadeChain, FadeInAndOutAreAudibleInTheOutput) {
  QString path = MakeWave("steady.wav", "0.5*sin(2*PI*441*t)|0.5*sin(2*PI*441*t)", 44100, 1.0);
  DWORD handle = OpenAsCurrent(path, true);
  FadeLengthSetting = 200;
  ComputeFadePositions(handle);
  FadeEnabled = true;
  BASSAPI_ApplyFadeState();
  ASSERT_NE(FadeDSPHandle.Handle, 0u);
  std::vector<float> out = ReadFrames(handle, 44100, 2);
  ASSERT_EQ(out.size(), 44100u * 2);
  auto windowRms = [&](size_t from, size_t frames = 441) {
    std::vector<float> part(out.begin() + from * 2, out.begin() + (from + frames) * 2);
    return Rms(part, 2, 0, 0);
  };
  double full = 0.5 / std::sqrt(2.0);
  EXPECT_LT(windowRms(0, 100), 0.02 * full);            // starts silent
  EXPECT_NEAR(windowRms(4410), 0.5 * full, 0.05 * full);  // half way in at 100 ms
  EXPECT_NEAR(windowRms(22050), full, 0.02 * full);     // full in the middle
  EXPECT_LT(windowRms(44100 - 100, 100), 0.02 * full);  // faded out at the end
  for (float s : out) ASSERT_LE(std::fabs(s), 0.5f + 1e-6f);
}

TEST_F(FadeChain, FadeStaysWithinTheSignalAtSlowTempo) {
  StartNoSoundLibrary();
  QString path = MakeWave("steady.wav", "0.5*sin(2*PI*441*t)|0.5*sin(2*PI*441*t)", 44100, 1.0);
  QByteArray name = path.toUtf8();
  DWORD source = BASS_StreamCreateFile(FALSE, name.constData(), 0, 0,
                                       BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE);
  ASSERT_NE(source, 0u);
  FadeLengthSetting = 300;
  ComputeFadePositions(source);
  GetChannelFormat(source, CurrentChannelFormat);
  DWORD tempo = BASS_FX_TempoCreate(source, BASS_FX_FREESOURCE | BASS_STREAM_DECODE);
  ASSERT_NE(tempo, 0u) << BASS_ErrorGetCode();
  StreamHandle = tempo;
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_mtStream;
  TempoProcessingEnabled = true;
  TempoSetting = 24;  // (24 - 50) * 1.9 = -49.4 %
  RateSetting = 50;
  BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO, -49.4f);
  FadeEnabled = true;
  BASSAPI_ApplyFadeState();
  EXPECT_NEAR(FadeSpeedRatio(), 0.506, 0.001);
  std::vector<float> out = ReadFrames(tempo, 44100 * 3, 2);
  ASSERT_GT(out.size(), 2u * 80000);
  for (float s : out) ASSERT_LE(std::fabs(s), 0.6f);
  // Full level in the middle of the slowed-down file, silence at its end.
  size_t frames = out.size() / 2;
  std::vector<float> middle(out.begin() + frames, out.begin() + frames + 2 * 4410);
  EXPECT_GT(Rms(middle, 2, 0, 0), 0.3);
  std::vector<float> tail(out.end() - 2 * 441, out.end());
  EXPECT_LT(Rms(tail, 2, 0, 0), 0.03);
}

TEST_F(FadeChain, DynamicAmplificationRaisesAQuietSignal) {
  QString path = MakeWave("quiet.wav", "0.1*sin(2*PI*441*t)|0.1*sin(2*PI*441*t)", 44100, 4.0);
  DWORD handle = OpenAsCurrent(path, true);
  DynamicAmplificationEnabled = true;
  BASSAPI_ApplyDynamicAmplificationState();
  ASSERT_NE(DynamicAmplificationFXHandle, 0u);
  EXPECT_FLOAT_EQ(DynamicAmplificationParameters.fTarget, 0.92f);
  std::vector<float> out = ReadFrames(handle, 44100 * 4, 2);
  ASSERT_EQ(out.size(), 44100u * 4 * 2);
  std::vector<float> last(out.end() - 2 * 44100, out.end());
  EXPECT_GT(Rms(last, 2, 0, 0), 0.1 / std::sqrt(2.0) * 1.2);
  DynamicAmplificationEnabled = false;
  BASSAPI_ApplyDynamicAmplificationState();
  EXPECT_EQ(DynamicAmplificationFXHandle, 0u);
}
