// Analysis data of a channel playing on the no-sound device, file tags and
// module texts.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "FxTestSupport.h"
#include "support/TestUtil.h"
#include "engine/BassAnalysis.h"
#include "engine/EngineApi.h"

using namespace fxtest;

namespace {

// Each test plays on the current channel; TearDown closes it so no channel stays open into the
// next test.
class PlayingChannel : public ::testing::Test {
 protected:
  void TearDown() override { CloseCurrent(); }
  // Starts a file on the no-sound output and waits until its samples reach
  // the analysis ring (bounded wait, not a timing check).
  void Play(const QString &path) {
    DWORD handle = OpenAsCurrent(path, false);
    ASSERT_TRUE(BASS_ChannelPlay(handle, FALSE));
    // 0 lets the analysis calls hand out data; with 1 they fill zeros, as the paused test shows.
    PlayState = 0;
    QElapsedTimer waited;
    waited.start();
    // Polls the level every 20 ms for at most 5 s; a nonzero level means samples have reached the
    // output.
    while (waited.elapsed() < 5000) {
      BASSAPI_GetLevel();
      if (LevelValue != 0) break;
      QThread::msleep(20);
    }
    QThread::msleep(100);  // the ring holds more than one FFT's worth by now
    ASSERT_NE(LevelValue, 0u) << "no samples reached the output";
  }
};

// Index of the largest of values[offset], values[offset+stride] and so on, counted within that
// subsequence; ties keep the first. With stride 2 and offset 1, a peak at entry 47 gives (47 - 1)
// / 2 = 23.
template <size_t N>
size_t PeakBin(const float (&values)[N], size_t stride = 1, size_t offset = 0) {
  size_t best = offset;
  for (size_t i = offset; i < N; i += stride)
    if (values[i] > values[best]) best = i;
  return (best - offset) / stride;
}

template <size_t N>
bool AllZero(const float (&values)[N]) {
  return std::all_of(std::begin(values), std::end(values), [](float v) { return v == 0.0f; });
}

}  // namespace

TEST_F(PlayingChannel, SpectrumWaveAndLevelsOfAStereoTone) {
  // Left channel at amplitude 0.5 and right at 0.25, both at 1000 Hz, so the channels differ only
  // in size.
  Play(MakeWave("levels.wav", "0.5*sin(2*PI*1000*t)|0.25*sin(2*PI*1000*t)", 44100, 5.0));
  BASSAPI_GetFFTData();
  EXPECT_EQ(PeakBin(FFTBuffer), 23u);  // 1000 Hz * 1024 / 44100
  BASSAPI_GetChannelFFTData();
  // Even entries hold the left channel and odd ones the right; the expected peak is 1000 * 512 /
  // 44100 = 11.6, so bin 11 or 12 passes.
  size_t left = PeakBin(ChannelFFTBuffer, 2, 0), right = PeakBin(ChannelFFTBuffer, 2, 1);
  EXPECT_NEAR(double(left), 1000 * 512 / 44100.0, 1.0);
  EXPECT_EQ(left, right);
  EXPECT_GT(ChannelFFTBuffer[2 * left], ChannelFFTBuffer[2 * right + 1]);

  BASSAPI_GetLevel();
  // The low 16 bits hold the left level and the high 16 the right, with full scale at 32768: 0.5
  // gives 16384 and 0.25 gives 8192, each within 1638.
  EXPECT_NEAR(double(LevelValue & 0xFFFF), 0.5 * 32768, 0.05 * 32768);
  EXPECT_NEAR(double(LevelValue >> 16), 0.25 * 32768, 0.05 * 32768);

  BASSAPI_GetVisualWaveData();
  float leftPeak = 0, rightPeak = 0;
  // WaveBuffer holds left and right samples interleaved; each VisualWaveBuffer row must be their
  // average, the same in both columns.
  for (int i = 0; i < 256; ++i) {
    leftPeak = std::max(leftPeak, std::fabs(WaveBuffer[2 * i]));
    rightPeak = std::max(rightPeak, std::fabs(WaveBuffer[2 * i + 1]));
    EXPECT_FLOAT_EQ(VisualWaveBuffer[i][0], (WaveBuffer[2 * i] + WaveBuffer[2 * i + 1]) * 0.5f);
    EXPECT_EQ(VisualWaveBuffer[i][0], VisualWaveBuffer[i][1]);
  }
  EXPECT_NEAR(leftPeak, 0.5f, 0.05f);
  EXPECT_NEAR(rightPeak, 0.25f, 0.05f);

  BASSAPI_GetCPUUsage();
  EXPECT_GE(CPUUsage, 0.0);
}

TEST_F(PlayingChannel, PausedOrMultichannelGivesZeroData) {
  Play(MakeWave("paused.wav", "0.5*sin(2*PI*1000*t)", 44100, 5.0));
  PlayState = 1;  // paused: no data although the library has some
  BASSAPI_GetFFTData();
  BASSAPI_GetChannelFFTData();
  BASSAPI_GetVisualWaveData();
  EXPECT_TRUE(AllZero(FFTBuffer));
  EXPECT_TRUE(AllZero(ChannelFFTBuffer));
  EXPECT_TRUE(AllZero(WaveBuffer));
  CloseCurrent();

  // Six channels with a tone only in the first: FFT and wave data stay zero for such a file while
  // the level is still measured.
  Play(MakeWave("six.wav", "0.1*sin(2*PI*440*t)|0|0|0|0|0", 44100, 5.0));
  BASSAPI_GetFFTData();
  BASSAPI_GetWaveData();
  EXPECT_TRUE(AllZero(FFTBuffer));
  EXPECT_TRUE(AllZero(WaveBuffer));
  BASSAPI_GetLevel();
  EXPECT_NE(LevelValue, 0u);  // the level is real
}

TEST(FileTags, TwelveUtf8TagsOfAStreamFileOnly) {
  fxtest::StartNoSoundLibrary();
  AddBuiltInStreamFileTypes();
  AddBuiltInModuleAndVideoFileTypes();
  QTemporaryDir dir;
  QString tagged = dir.filePath("tagged.mp3");
  ASSERT_TRUE(testutil::MakeTone(
      tagged, 440, 0.5,
      {"-metadata", "title=Ünïcode Title", "-metadata", "artist=The Artist", "-metadata",
       "album=An Album", "-metadata", "genre=Jazz", "-metadata", "date=2001", "-metadata",
       "comment=A comment", "-metadata", "track=3", "-metadata", "composer=Composer",
       "-metadata", "copyright=Copyright", "-metadata", "album_artist=Album Artist",
       "-metadata", "disc=2", "-id3v2_version", "3"}));
  TVELMAP_AUDIOVIDEO_API_AudioFileTags tags = BASSAPI_GetFileTags(tagged);
  EXPECT_EQ(tags.FileName, tagged);
  EXPECT_EQ(tags.Title, QString::fromUtf8("Ünïcode Title"));
  EXPECT_EQ(tags.Artist, "The Artist");
  EXPECT_EQ(tags.Album, "An Album");
  EXPECT_EQ(tags.Genre, "Jazz");
  EXPECT_EQ(tags.Year, "2001");
  // Only the text before the first '/' is compared, so a track given as 3, or as 3 followed by a
  // slash and a total, passes.
  EXPECT_EQ(tags.Track.section('/', 0, 0), "3");
  EXPECT_EQ(tags.Composer, "Composer");
  EXPECT_EQ(tags.AlbumArtist, "Album Artist");

  QString plain = dir.filePath("plain.wav");
  ASSERT_TRUE(testutil::MakeTone(plain, 440, 0.2));
  tags = BASSAPI_GetFileTags(plain);
  EXPECT_EQ(tags.FileName, plain);
  // A file without tags leaves all twelve texts empty but still reports its name.
  for (const QString &text : {tags.Title, tags.Artist, tags.Album, tags.Genre, tags.Year,
                              tags.Comment, tags.Track, tags.Composer, tags.Copyright,
                              tags.Subtitle, tags.AlbumArtist, tags.Disc})
    EXPECT_TRUE(text.isEmpty());

  // Not a stream file: no tags read at all.
  QString module = dir.filePath("song.xm");
  testutil::WriteFile(module, "not read");
  tags = BASSAPI_GetFileTags(module);
  EXPECT_EQ(tags.FileName, module);
  EXPECT_TRUE(tags.Title.isEmpty());
}

namespace {
// A four-channel ProTracker module: title, two named samples, one pattern.
QByteArray MakeMod() {
  // ProTracker layout: a 20-byte title, then 31 sample headers of 30 bytes each (22-byte name,
  // big-endian length in words at bytes 22-23, volume at byte 25).
  QByteArray mod(20, '\0');
  mod.replace(0, 14, "fx test module");
  for (int i = 0; i < 31; ++i) {
    QByteArray header(30, '\0');
    const char *name = i == 0 ? "kick" : i == 1 ? "snare" : "";
    header.replace(0, int(strlen(name)), name);
    if (i < 2) {
      header[22] = 0;  // length in words: 16
      header[23] = 16;
      header[25] = 64;  // volume
    }
    mod += header;
  }
  mod += char(1);  // song length
  // A byte of 127 follows the song length, then come the 128-entry order list and the M.K. tag for
  // four channels.
  mod += char(127);
  mod += QByteArray(128, '\0');  // order list: pattern 0
  mod += "M.K.";
  // One pattern is 64 rows of four 4-byte cells; the first cell's bytes 01 AC 10 give period 0x1AC
  // = 428 and sample number 1.
  QByteArray pattern(1024, '\0');
  pattern[0] = 0x01;  // note C-2 with sample 1
  pattern[1] = char(0xAC);
  pattern[2] = 0x10;
  mod += pattern;
  // Two samples of 16 words take 32 bytes each, filled with a square wave of +100 and -100.
  for (int i = 0; i < 64; ++i) mod += char(i % 2 ? 100 : -100);  // two samples of 32 bytes
  return mod;
}
}  // namespace

TEST(ModuleInfo, NameAndSamplesOfAModuleOnly) {
  fxtest::StartNoSoundLibrary();
  AddBuiltInStreamFileTypes();
  AddBuiltInModuleAndVideoFileTypes();
  QTemporaryDir dir;
  QString module = dir.filePath("test.mod");
  testutil::WriteFile(module, MakeMod());
  QString name, message;
  QStringList instruments, samples;
  BASSAPI_GetModuleInfo(module, name, message, instruments, samples);
  EXPECT_EQ(name, "fx test module");
  ASSERT_GE(samples.size(), 2);
  EXPECT_EQ(samples[0], "1 kick");
  EXPECT_EQ(samples[1], "2 snare");

  QString other = dir.filePath("tone.wav");
  ASSERT_TRUE(testutil::MakeTone(other, 440, 0.2));
  // These preset values show that a file that is not a module leaves name and samples as they
  // were.
  name = "untouched";
  samples = QStringList{"kept"};
  BASSAPI_GetModuleInfo(other, name, message, instruments, samples);
  EXPECT_EQ(name, "untouched");
  EXPECT_EQ(samples, QStringList{"kept"});
}
