// Conversion through the real encoders, the encoder command line and output
// names made from hostile tags, the WAV writer tap and the encoder list file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "EngineTestSupport.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "engine/BassBackEnd.h"
#include "engine/BassAnalysis.h"
#include "engine/BassRecording.h"
#include "support/TestUtil.h"

using namespace enginetest;
using testutil::Le16;
using testutil::Le32;

namespace {

// Length in seconds and strongest FFT bin of a file decoded by the sound library.
struct Decoded {
  // Values left as they are when the file can't be opened: seconds −1, peakBin −1 and freq 0.
  double seconds = -1;
  int peakBin = -1;
  DWORD freq = 0;
};
// Decodes the whole file as float. It counts every byte read, including the quarter second before
// the spectrum and the frames the FFT takes, and turns that count into a length in seconds.
Decoded DecodeFile(const QString &path) {
  Decoded d;
  HSTREAM h = BASS_StreamCreateFile(FALSE, path.toUtf8().constData(), 0, 0,
                                    BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
  if (!h) return d;
  BASS_CHANNELINFO info{};
  BASS_ChannelGetInfo(h, &info);
  d.freq = info.freq;
  std::vector<float> buf(8192);
  // The spectrum a quarter second in, read on the way (no seek).
  const QWORD skip = BASS_ChannelSeconds2Bytes(h, 0.25);
  // Counts the skipped quarter second too, so the length covers the whole file.
  QWORD bytes = 0;
  while (bytes < skip) {
    // Reads no further than the skip point. A return of −1 (end or error) ends the skip early.
    DWORD got = BASS_ChannelGetData(h, buf.data(), DWORD(std::min<QWORD>(skip - bytes, buf.size() * sizeof(float))));
    if (got == DWORD(-1)) break;
    bytes += got;
  }
  float fft[512];
  if (BASS_ChannelGetData(h, fft, BASS_DATA_FFT1024) == 512 * sizeof(float)) {
    d.peakBin = int(std::max_element(fft, fft + 512) - fft);
    bytes += 1024 * info.chans * sizeof(float);  // the spectrum took 1024 frames
  }
  for (;;) {
    DWORD got = BASS_ChannelGetData(h, buf.data(), DWORD(buf.size() * sizeof(float)));
    if (got == DWORD(-1)) break;
    bytes += got;
  }
  // For example, one second of stereo float at 44100 Hz is 352800 bytes: / 4 = 88200 samples, / 2
  // channels = 44100 frames, / 44100 = 1.0 s.
  d.seconds = double(bytes / sizeof(float) / info.chans) / info.freq;
  BASS_StreamFree(h);
  return d;
}

// The FFT bin of a tone in a 1024-point FFT: 1000 Hz at 44100 gives 23.2, rounded to 23; at 48000
// it gives 21.3, rounded to 21.
int ToneBin(int hz, DWORD freq) { return int(std::lround(hz * 1024.0 / freq)); }

// Exact match on the name. Returns −1 when absent, so callers assert the encoder is installed
// before using the index.
int EncoderIndex(const QString &name) {
  for (int i = 0; i < Encoders.Count; ++i)
    if (Encoders.Items[i].EncName == name) return i;
  return -1;
}

class Conversion : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    prompts->shown.clear();  // the start on the no-sound device says so
    // Reloaded before each test because tests change the extensions and add entries to the global
    // list.
    SetEncodersFromList(DefaultEncoderLines());
    out = dir.filePath("out");
    QDir().mkpath(out);
  }
  // Converts into the fixture's "out" folder and finds the encoder by name. When no output name is
  // given, the source path is used.
  bool Convert(const QString &source, const QString &encoder, const TVELMAP_AUDIOVIDEO_API_AudioFileTags &tags,
               const QString &outputName = {}, bool keepSubfolders = false, bool *cancel = nullptr) {
    // When no cancel flag is passed, a local false flag is used, so BASSAPI_ConvertFile always
    // gets a valid pointer.
    bool noCancel = false;
    return BASSAPI_ConvertFile(source, outputName.isEmpty() ? source : outputName, out, true, EncoderIndex(encoder),
                               &progress, keepSubfolders, tags, cancel ? cancel : &noCancel);
  }
  QString out;
  // BASSAPI_ConvertFile reports into this bar; a finished conversion leaves it at 100.
  QProgressBar progress;
};

}  // namespace

TEST(EncoderCommandLine, TagTextStaysInsideItsArgument) {
  // Quotes, shell substitution, an escaped quote, the output placeholder itself, a double space
  // and the empty string. Each must come back as one unchanged argument.
  const QString hostile[] = {"\"; rm -rf ~; echo \"", "$(touch /tmp/x)", "a\\\"b", "%outputfile%", "two  words", ""};
  for (const QString &title : hostile) {
    SCOPED_TRACE(title.toStdString());
    TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
    tags.Title = title;
    tags.Artist = title;
    // %01 is the title, quoted in the template, and %02 the artist, unquoted. Both must split the
    // same way.
    const QString line = BuildEncoderCommandLine("oggenc -t \"%01\" -a %02 -o %outputfile% -", "/o/out file.ogg", &tags);
    // Splitting the built line must give back each tag as a single argument, the empty one
    // included.
    const QStringList args = SplitEncoderCommandLine(line);
    const QStringList expected{"oggenc", "-t", title, "-a", title, "-o", "/o/out file.ogg", "-"};
    EXPECT_EQ(args, expected);
  }
  // The placeholders are found without regard to case; the output alone
  // replaces "%outputfile%" when no tags are given.
  TVELMAP_AUDIOVIDEO_API_AudioFileTags tags{};
  tags.Album = "LP";
  tags.Track = "07";
  // %03 is the album and %09 the track, and "%OUTPUTFILE%" in capitals is still replaced.
  EXPECT_EQ(SplitEncoderCommandLine(BuildEncoderCommandLine("x --a=%03 --n=%09 %OUTPUTFILE%", "f", &tags)),
            (QStringList{"x", "--a=LP", "--n=07", "f"}));
  // With no tags at all, "%01" is left as literal text.
  EXPECT_EQ(SplitEncoderCommandLine(BuildEncoderCommandLine("x \"%01\" %outputfile%", "a b", nullptr)),
            (QStringList{"x", "%01", "a b"}));
}

TEST(EncoderCommandLine, OutputNamesStayInsideTheOutputFolder) {
  struct Case {
    QString name;
    bool keep;
    QString expected;  // relative to /out
  };
  // ".." parts become "_", backslashes count as separators, a leading slash is dropped and the
  // extension removed. Without keep, only the file name is left.
  const Case cases[] = {
      {"../../etc/passwd.mp3", true, "_/_/etc/passwd"},
      {"../../etc/passwd.mp3", false, "passwd"},
      {"Artist/Album/01 - Song.mp3", true, "Artist/Album/01 - Song"},
      {"a\\..\\..\\b.ogg", true, "a/_/_/b"},
      {"..", false, "_"},
      {"/abs/path/x.wav", true, "abs/path/x"},
  };
  QTemporaryDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const QString path = ConversionOutputPath(c.name, dir.path(), true, c.keep);
    EXPECT_EQ(path, dir.path() + "/" + c.expected);
    // Whatever the name, the cleaned path still begins inside the output folder.
    EXPECT_TRUE(QDir::cleanPath(path).startsWith(dir.path() + "/"));
  }
  // With the third argument false, the output goes beside the source and the given folder is
  // ignored.
  EXPECT_EQ(ConversionOutputPath("/music/a b.mp3", "/ignored", false, true), "/music/a b");
  // A newline and a slash each become an underscore.
  EXPECT_EQ(SanitizeFileNamePart(QString("a\nb/c")), "a_b_c");
}

TEST(EncoderList, LinesRoundTripAndMissingKeysReadEmpty) {
  // A check that reports every encoder as installed gives all ten default lines.
  const QStringList defaults = DefaultEncoderLines([](const QString &) { return true; });
  ASSERT_EQ(defaults.size(), 10);
  // Writing a parsed line back must reproduce it exactly.
  for (const QString &line : defaults) EXPECT_EQ(EncoderToLine(EncoderFromLine(line)), line);
  EXPECT_EQ(EncoderFromLine(defaults[0]).EncName, "ACM (Internal)");
  EXPECT_EQ(EncoderFromLine(defaults[1]).EncName, "WAV Writer");
  // Only what is installed is offered, besides the two built-in paths.
  EXPECT_EQ(DefaultEncoderLines([](const QString &) { return false; }).size(), 2);

  // Semicolons in the name and the command line must survive, although ';' also ends each field in
  // a line.
  EncoderStructure semi{"Semi; colon", "sh -c \"a; b\" \\;", ".x", "16"};
  EXPECT_EQ(EncoderFromLine(EncoderToLine(semi)).EncCmdLine, semi.EncCmdLine);
  EXPECT_EQ(EncoderFromLine(EncoderToLine(semi)).EncName, semi.EncName);

  // A key that is absent reads as an empty string.
  EncoderStructure missing = EncoderFromLine("EncName=Odd;EncCmdLine=odd -;EncInputBits=16;");
  EXPECT_EQ(missing.EncOutputFileExt, "");
  EXPECT_EQ(missing.EncInputBits, "16");
  // Keys are matched without regard to case.
  EXPECT_EQ(EncoderFromLine("encname=lower;").EncName, "lower");
}

TEST(EncoderList, ListIsCappedAndTheChosenIndexStaysInside) {
  QStringList lines;
  // 120 entries, more than the list holds.
  for (int i = 0; i < 120; ++i) lines << QString("EncName=E%1;EncCmdLine=e;EncOutputFileExt=.e;EncInputBits=16;").arg(i);
  Options_LastUsedEncoder.Value = 20;
  SetEncodersFromList(lines);
  // The list is cut at 99, and index 20 still fits, so it is kept.
  EXPECT_EQ(Encoders.Count, 99);
  EXPECT_EQ(Options_LastUsedEncoder.Value, 20);
  SetEncodersFromList(lines.mid(0, 8));
  // With only 8 entries, index 20 falls outside and is reset to 0.
  EXPECT_EQ(Options_LastUsedEncoder.Value, 0);
  Options_LastUsedEncoder.Value = -3;
  SetEncodersFromList(lines.mid(0, 8));
  // A negative index is reset to 0 too.
  EXPECT_EQ(Options_LastUsedEncoder.Value, 0);
}

TEST(EncoderList, FileIsWrittenWholeAndAMissingOrUnreadableFileGivesTheDefaults) {
  QTemporaryDir dir;
  // The encoders file is looked for beside this path, as "velmap5encoders.ini" in the temporary
  // folder.
  SetProgramExecutablePath(dir.filePath("velmap5"));
  auto recorder = std::make_unique<RecordingPrompts>();
  RecordingPrompts *prompts = recorder.get();
  // Prompts are recorded for this test; the previous handler is put back at the end.
  auto previous = SetPrompts(std::move(recorder));
  // A missing file is no error: nothing is shown and the defaults are loaded.
  LoadEncodersFromFile();
  EXPECT_TRUE(prompts->shown.isEmpty());
  EXPECT_EQ(EncodersToList(), DefaultEncoderLines());
  // A folder in place of the file makes reading fail: one "damaged" message, then the defaults.
  ASSERT_TRUE(QDir().mkdir(dir.filePath("velmap5encoders.ini")));  // there, but not readable as a file
  // Emptied first, so the defaults seen afterwards come from the load and not from before.
  Encoders.Count = 0;
  LoadEncodersFromFile();
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_TRUE(prompts->shown[0].text.startsWith("File with Encoders (velmap5encoders.ini) is damaged"));
  EXPECT_EQ(EncodersToList(), DefaultEncoderLines());
  ASSERT_TRUE(QDir().rmdir(dir.filePath("velmap5encoders.ini")));
  Encoders.Items[1].EncCmdLine = "with ; semicolon";
  ASSERT_TRUE(SaveEncodersToFile());
  // Saving leaves just the one file, with no backup or temporary file beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"velmap5encoders.ini"});
  Encoders.Count = 0;
  LoadEncodersFromFile();
  // A well-formed file loads without a message, so the count stays 1.
  EXPECT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(Encoders.Items[1].EncCmdLine, "with ; semicolon");
  SetPrompts(std::move(previous));
  SetProgramExecutablePath(QString());
}

// A file that holds no encoder (binary or other text) is written over by the
// default list at shut-down: its bytes are kept once before, however often
// it is read.
TEST(EncoderList, AFileWithoutEncodersIsKeptOnceBeforeTheDefaultsReplaceIt) {
  QTemporaryDir dir;
  SetProgramExecutablePath(dir.filePath("velmap5"));
  auto recorder = std::make_unique<RecordingPrompts>();
  RecordingPrompts *prompts = recorder.get();
  auto previous = SetPrompts(std::move(recorder));
  // The second case is given a length of 13 so that the NUL and the bytes after it are kept.
  const QByteArray cases[] = {"Lorem ipsum dolor\nsit amet\n", QByteArray("EncName=x;\0\x01\x02", 13)};
  for (const QByteArray &bytes : cases) {
    SCOPED_TRACE(bytes.toStdString());
    // Each case starts with an empty folder, so the .bak compared below belongs to this case.
    for (const QString &old : QDir(dir.path()).entryList(QDir::Files)) QFile::remove(dir.filePath(old));
    testutil::WriteFile(dir.filePath("velmap5encoders.ini"), bytes);
    prompts->shown.clear();
    LoadEncodersFromFile();
    // Read twice: each read reports the damage, and the backup still holds the original bytes
    // rather than a copy made by the second read.
    LoadEncodersFromFile();
    EXPECT_EQ(EncodersToList(), DefaultEncoderLines());
    ASSERT_EQ(prompts->shown.size(), 2);
    EXPECT_TRUE(prompts->shown[0].text.startsWith("File with Encoders (velmap5encoders.ini) is damaged"));
    EXPECT_EQ(testutil::ReadFile(dir.filePath("velmap5encoders.ini.bak")), bytes);
    // Saving writes the defaults over the damaged file and leaves the backup beside it.
    ASSERT_TRUE(SaveEncodersToFile());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{"velmap5encoders.ini", "velmap5encoders.ini.bak"}));
  }
  SetPrompts(std::move(previous));
  SetProgramExecutablePath(QString());
}

TEST(WavWriter, FloatToSample16TruncatesAndLimits) {
  // The sample is x × 32768 cut toward zero and limited to −32768..32767. 0.5 gives 16384; 1.0
  // would be 32768, so it gives 32767; 0.99999 gives 32767.67, cut to 32767; −0.00002 gives −0.66,
  // cut to 0; NaN gives −32768.
  const std::pair<float, int> cases[] = {{0.0f, 0},        {0.5f, 16384},   {-0.5f, -16384}, {1.0f, 32767},
                                         {-1.0f, -32768}, {2.0f, 32767},   {-2.0f, -32768}, {0.99999f, 32767},
                                         {-0.00002f, 0},  {NAN, -32768}};
  for (auto [in, expected] : cases) EXPECT_EQ(FloatToSample16(in), expected) << in;
}

TEST_F(Conversion, WavWriterHeaderMatchesWhatItWrites) {
  struct Case {
    int headerChans;
    DWORD streamChans;
    std::vector<int> blockFloats;  // block sizes handed to the tap, in floats
  };
  const Case cases[] = {
      {2, 2, {2048, 2048, 6}},
      {1, 1, {1023, 7, 1}},  // odd mono blocks
      {2, 1, {11, 5}},       // mono source into a stereo file
      {1, 2, {10, 4}},       // stereo source into a mono file
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.headerChans << " from " << c.streamChans);
    // A dummy stream only supplies the channel count the tap reads from the handle.
    HSTREAM h = BASS_StreamCreate(22050, c.streamChans, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, STREAMPROC_DUMMY, nullptr);
    ASSERT_NE(h, 0u);
    WAVOutputFileName = Fixture("writer.wav");
    // 32 bits are asked for, but the file is still written as 16-bit.
    BASSAPI_OpenWAVWriter(uint8_t(c.headerChans), 22050, 32);  // the header still says 16 bits
    ASSERT_TRUE(WAVWriterActive);
    size_t frames = 0;
    for (int n : c.blockFloats) {
      std::vector<float> block(size_t(n), 0.25f);
      // The DSP callback is called directly, so the block sizes are exactly those listed.
      WAVWriterDSPProc(0, h, block.data(), DWORD(n * sizeof(float)), nullptr);
      // Frames are counted in source channels. Odd mono blocks of 1023 + 7 + 1 give 1031 frames;
      // mono 11 + 5 gives 16 frames, written stereo as 64 bytes; stereo 10 + 4 gives 7 frames,
      // written mono as 14 bytes.
      frames += size_t(n) / c.streamChans;
    }
    BASSAPI_CloseWAVWriter();
    BASS_StreamFree(h);
    EXPECT_FALSE(WAVWriterActive);
    const QByteArray wav = testutil::ReadFile(WAVOutputFileName);
    ASSERT_GE(wav.size(), 44);
    EXPECT_EQ(Le32(wav, 4), uint32_t(wav.size() - 8));
    EXPECT_EQ(Le32(wav, 40), uint32_t(wav.size() - 44));
    EXPECT_EQ(Le16(wav, 22), c.headerChans);
    EXPECT_EQ(Le16(wav, 34), 16);
    // Block align is 2 bytes per channel, since the samples are 16-bit.
    EXPECT_EQ(Le16(wav, 32), 2 * c.headerChans);
    EXPECT_EQ(size_t(wav.size() - 44), frames * 2 * size_t(c.headerChans));
    EXPECT_EQ(WAVDataBytes, uint32_t(wav.size() - 44));
    if (wav.size() > 44) {
      // 0.25 × 32768 = 8192 for the first sample.
      EXPECT_EQ(int16_t(Le16(wav, 44)), 8192);
    }
  }
  EXPECT_TRUE(prompts->shown.isEmpty());
}

TEST_F(Conversion, WavWriterStopsAndReportsAFailingWrite) {
  // Writes to /dev/full always fail with "no space", so every block's write fails.
  WAVOutputFileName = "/dev/full";
  BASSAPI_OpenWAVWriter(2, 44100, 16);
  HSTREAM h = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, STREAMPROC_DUMMY, nullptr);
  std::vector<float> block(4096, 0.1f);
  for (int i = 0; i < 4; ++i) WAVWriterDSPProc(0, h, block.data(), DWORD(block.size() * sizeof(float)), nullptr);
  BASSAPI_CloseWAVWriter();
  BASS_StreamFree(h);
  // Only bytes actually written are counted: none.
  EXPECT_EQ(WAVDataBytes, 0u);
  // Four failing blocks give a single message; writing stops after the first failure.
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_TRUE(prompts->shown[0].text.startsWith("Writing the WAV file failed"));
}

TEST_F(Conversion, RealEncodersProduceFilesWithTheToneAndTheTags) {
  const QString sources[] = {Fixture("src.wav"), Fixture("src.mp3")};
  for (const QString &s : sources) ASSERT_TRUE(testutil::MakeTone(s, 1000, 1.0, {"-ac", "2"}));
  const QString sentinel = Fixture("x");
  TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
  tags.Title = "\"; rm -rf ~; echo \" $(touch " + sentinel + ")";
  // A path that climbs two folders, used below as the output subfolder.
  tags.Artist = "../../etc";
  tags.Album = "Album";
  tags.Year = "2001";
  tags.Genre = "Test";
  tags.Track = "3";
  for (const QString &encoder : {QString("OGGEnc with Tags"), QString("LAME with Tags"), QString("FLAC with Tags")}) {
    ASSERT_GE(EncoderIndex(encoder), 0) << encoder.toStdString() << " not installed";
    for (const QString &source : sources) {
      SCOPED_TRACE((encoder + " from " + source).toStdString());
      // The name as the playlist builds it from the tags: artist as a folder.
      const QString name = tags.Artist + "/" + QFileInfo(source).fileName();
      // Keeps subfolders, so the artist's "../.." must be neutralised rather than escape the
      // output folder.
      ASSERT_TRUE(Convert(source, encoder, tags, name, true)) << prompts->shown.size();
      // The expected file is built the same way the converter names it: the sanitised path plus
      // the encoder's extension.
      const QString file = ConversionOutputPath(name, out, true, true) + Encoders.Items[EncoderIndex(encoder)].EncOutputFileExt;
      ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
      EXPECT_TRUE(QDir::cleanPath(file).startsWith(out + "/"));
      EXPECT_EQ(progress.value(), 100);
      const Decoded original = DecodeFile(source);
      const Decoded back = DecodeFile(file);
      // The length must stay within 50 ms of the source's.
      EXPECT_NEAR(back.seconds, original.seconds, 0.05);
      // The peak must be within one bin of the 1000 Hz tone's bin.
      EXPECT_NEAR(back.peakBin, ToneBin(1000, back.freq), 1);
      const TVELMAP_AUDIOVIDEO_API_AudioFileTags read = BASSAPI_GetFileTags(file);
      EXPECT_EQ(read.Title, tags.Title);
      EXPECT_EQ(read.Artist, tags.Artist);
      EXPECT_EQ(read.Album, tags.Album);
      // Removed so the next conversion to the same name does not get a numbered name.
      QFile::remove(file);
    }
  }
  EXPECT_FALSE(QFile::exists(sentinel));
  EXPECT_TRUE(prompts->shown.isEmpty());
}

TEST_F(Conversion, RefusalsLeaveNoFileAndSayWhy) {
  const QString source = Fixture("src.wav");
  ASSERT_TRUE(testutil::MakeTone(source, 440, 0.5, {"-ac", "2"}));
  TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
  bool cancel = false;
  // One past the end of the list, then −1: both are refused with the encoder message.
  EXPECT_FALSE(BASSAPI_ConvertFile(source, source, out, true, Encoders.Count, &progress, false, tags, &cancel));
  EXPECT_FALSE(BASSAPI_ConvertFile(source, source, out, true, -1, &progress, false, tags, &cancel));
  // Same file in and out, and the system codec.
  EXPECT_FALSE(BASSAPI_ConvertFile(source, source, out, false, EncoderIndex("WAV Writer"), &progress, false, tags, &cancel));
  // The system codec is refused for conversion with a message pointing to the encoder options.
  EXPECT_FALSE(Convert(source, "ACM (Internal)", tags));
  // Four messages in call order: [0] index past the end, [1] −1, [2] same file, [3] the system
  // codec.
  ASSERT_EQ(prompts->shown.size(), 4);
  EXPECT_EQ(prompts->shown[2].text, "INPUT filename can't be\nthe same as OUTPUT.");
  EXPECT_EQ(prompts->shown[3].text, ConversionEncoderRefusal(EncoderIndex("ACM (Internal)")));
  EXPECT_TRUE(prompts->shown[3].text.contains("Encoders Options"));
  EXPECT_EQ(prompts->shown[0].text, ConversionEncoderRefusal(Encoders.Count));
  EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}

TEST_F(Conversion, AnOutputThatIsTheSourceThroughALinkIsRefusedAndTheSourceStaysWhole) {
  // The source in its folder; output folders that reach it another way.
  const QString music = Fixture("music");
  ASSERT_TRUE(QDir().mkpath(music));
  const QString source = music + "/song.wav";
  ASSERT_TRUE(testutil::MakeTone(source, 440, 2.0, {"-ac", "2"}));
  const QByteArray original = testutil::ReadFile(source);
  // A folder symlink: the output path differs from the source's, but it leads to the same file.
  ASSERT_TRUE(QFile::link(music, Fixture("linked")));  // a folder link to the music folder
  ASSERT_TRUE(QDir().mkpath(Fixture("hard")));
  // A hard link: another name for the same file in a separate folder.
  ASSERT_EQ(link(QFile::encodeName(source).constData(), QFile::encodeName(Fixture("hard/song.wav")).constData()), 0);
  ASSERT_TRUE(QDir().mkpath(Fixture("filelink")));
  // The output name itself is a symlink to the source.
  ASSERT_TRUE(QFile::link(source, Fixture("filelink/song.wav")));  // the output name itself a link
  struct Case {
    QString folder, encoder;
  };
  const Case cases[] = {{Fixture("linked"), "WAV Writer"}, {Fixture("linked"), "LAME"},
                        {Fixture("linked"), "OGGEnc"}, {Fixture("hard"), "WAV Writer"},
                        {Fixture("filelink"), "WAV Writer"}};
  // Every encoder names its output ".wav" here, as the source is named.
  for (const Case &c : cases) {
    SCOPED_TRACE((c.folder + " " + c.encoder).toStdString());
    ASSERT_GE(EncoderIndex(c.encoder), 0);
    // The extension is forced to ".wav" so that every output name is "song.wav", like the
    // source's.
    Encoders.Items[EncoderIndex(c.encoder)].EncOutputFileExt = ".wav";
    prompts->shown.clear();
    TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
    bool cancel = false;
    EXPECT_FALSE(BASSAPI_ConvertFile(source, source, c.folder, true, EncoderIndex(c.encoder), &progress, false, tags,
                                     &cancel));
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].text, "INPUT filename can't be\nthe same as OUTPUT.");
    // Each refusal comes before anything is written, so the source keeps its bytes.
    EXPECT_EQ(testutil::ReadFile(source), original);
  }
  // The check compares files, not folders: another name in the linked
  // folder converts.
  prompts->shown.clear();
  TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
  bool cancel = false;
  // The output name "other.mp3" becomes "other.wav" in the linked folder, which is the music
  // folder.
  EXPECT_TRUE(BASSAPI_ConvertFile(source, Fixture("other.mp3"), Fixture("linked"), true, EncoderIndex("WAV Writer"),
                                  &progress, false, tags, &cancel));
  EXPECT_TRUE(QFile::exists(music + "/other.wav"));
  EXPECT_EQ(testutil::ReadFile(source), original);
  EXPECT_TRUE(prompts->shown.isEmpty());
}

TEST(ConversionFailure, TheEncodersErrorLineIsTheOneThatSpeaksOfTheError) {
  // The line with an error in it is picked from the encoder's output. With none, the last line is
  // taken; pieces split by \r count as lines. Empty output gives empty text, and a long line is
  // cut to 300 characters.
  const std::pair<QString, QString> cases[] = {
      {"Can't init outfile 'x/y.mp3'\n", "Can't init outfile 'x/y.mp3'"},  // lame
      {"Skipping chunk of type \"LIST\"\nOpening with wav module: WAV file reader\n"
       "Error: path segment \"x\" is not a directory\nERROR: Could not create required subdirectories\n",
       "Error: path segment \"x\" is not a directory"},  // oggenc
      {"\nflac 1.4.2\nCopyright (C) 2000-2009\n\n-: WARNING: skipping unknown chunk\n\n-: ERROR initializing encoder\n",
       "-: ERROR initializing encoder"},  // flac
      {"Encoding using libopus 1.3.1 (audio)\n   Input: 44.1 kHz, 2 channels\n\nx.opus: Not a directory\n",
       "x.opus: Not a directory"},  // opusenc
      {"banner\n\r [ 10%]\r [ 20%]\r", "[ 20%]"},  // nothing about an error: the last line
      {"", ""},
      {QString(1000, 'e') + "rror", QString(300, 'e')},  // cut to what a window can show
  };
  for (const auto &[output, line] : cases) EXPECT_EQ(EncoderErrorLine(output), line) << output.left(80).toStdString();
}

TEST_F(Conversion, AFailingEncoderSaysWhichFileFailedAndWhy) {
  const QString source = Fixture("src.wav");
  ASSERT_TRUE(testutil::MakeTone(source, 440, 1.0, {"-ac", "2"}));
  // A plain file given as the output folder, so the encoder cannot create its output.
  testutil::WriteFile(Fixture("plainfile"), "not a folder");
  // A made-up encoder that reads 1000 bytes, writes two lines to stderr and exits with status 7.
  // The message must take the error line, not the banner.
  Encoders.Items[Encoders.Count++] = {"Failing", "sh -c \"head -c 1000 >/dev/null; echo 'banner' >&2; "
                                                 "echo 'fatal error: no more room' >&2; exit 7\"",
                                      ".out", "16"};
  struct Case {
    QString encoder, folder;
    QStringList said;  // in the message, after the file's name
  };
  const Case cases[] = {
      {"LAME", Fixture("plainfile"), {"exit status 255", "Can't init outfile"}},
      {"OGGEnc", Fixture("plainfile"), {"exit status 1", "not a directory"}},
      {"Failing", out, {"The encoder \"Failing\" ended with exit status 7.\nfatal error: no more room"}},
      {"WAV Writer", Fixture("plainfile"), {"Couldn't create the output file:\n" + Fixture("plainfile/src.wav")}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.encoder.toStdString());
    ASSERT_GE(EncoderIndex(c.encoder), 0);
    prompts->shown.clear();
    TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
    bool cancel = false;
    EXPECT_FALSE(BASSAPI_ConvertFile(source, source, c.folder, true, EncoderIndex(c.encoder), &progress, false, tags,
                                     &cancel));
    ASSERT_EQ(prompts->shown.size(), 1);
    const QString text = prompts->shown[0].text;
    // Each message starts with "Converting failed:", the source path, and a blank line.
    EXPECT_TRUE(text.startsWith("Converting failed:\n" + source + "\n\n")) << text.toStdString();
    for (const QString &part : c.said) EXPECT_TRUE(text.contains(part, Qt::CaseInsensitive)) << text.toStdString();
    // No encoder, failing or not, leaves a file in the output folder.
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
  }
}

TEST_F(Conversion, WavWriterOpenedAgainFinishesTheFirstFile) {
  HSTREAM h = BASS_StreamCreate(22050, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, STREAMPROC_DUMMY, nullptr);
  ASSERT_NE(h, 0u);
  std::vector<float> block(1000, 0.25f);
  const QString files[] = {Fixture("first.wav"), Fixture("second.wav")};
  for (const QString &file : files) {
    WAVOutputFileName = file;
    // The second open comes without a close: the first file must be finished with its header
    // correct.
    BASSAPI_OpenWAVWriter(file == files[0] ? 2 : 1, 22050, 16);  // no close between the two
    ASSERT_TRUE(WAVWriterActive);
    // 1000 floats from a stereo stream are 500 frames. They are written as 500 × 2 × 2 = 2000
    // bytes into the stereo file and 1000 bytes into the mono one.
    WAVWriterDSPProc(0, h, block.data(), DWORD(block.size() * sizeof(float)), nullptr);
  }
  BASSAPI_CloseWAVWriter();
  BASS_StreamFree(h);
  const int chans[] = {2, 1};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(files[i].toStdString());
    const QByteArray wav = testutil::ReadFile(files[i]);
    EXPECT_EQ(Le16(wav, 22), chans[i]);
    EXPECT_EQ(wav.size(), 44 + 500 * 2 * chans[i]);  // 500 frames of 16-bit samples
    EXPECT_EQ(Le32(wav, 4), uint32_t(wav.size() - 8));
    EXPECT_EQ(Le32(wav, 40), uint32_t(wav.size() - 44));
  }
  EXPECT_TRUE(prompts->shown.isEmpty());
}

TEST_F(Conversion, AnEmptySourceGivesAnEmptyFile) {
  const QString source = Fixture("empty.wav");
  // A source of 44 bytes, header only, with no sample data.
  QByteArray header("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\0\0\0\0", 44);
  testutil::WriteFile(source, header);
  TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
  EXPECT_TRUE(Convert(source, "WAV Writer", tags));
  // The output keeps the source's name, "empty.wav", in the output folder.
  const QByteArray wav = testutil::ReadFile(out + "/empty.wav");
  EXPECT_EQ(wav.size(), 44);
  // The data size is 0, and the header is still written.
  EXPECT_EQ(Le32(wav, 40), 0u);
}

TEST_F(Conversion, CancelAndReentryStopWithoutAPartialFile) {
  const QString source = Fixture("long.wav");
  ASSERT_TRUE(testutil::MakeTone(source, 440, 60.0, {"-ac", "2"}));
  TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
  bool cancel = false;
  bool nestedResult = true;
  int ticks = 0;
  QTimer timer;
  // A 0 ms timer fires on each pass of the event loop while the conversion lets events through.
  // The first tick starts a nested conversion, which must be refused. A later tick cancels once
  // the progress bar has moved.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++ticks == 1) {
      EXPECT_TRUE(ConversionRunning());
      nestedResult = Convert(source, "OGGEnc", tags);  // a second conversion while one runs
    } else if (progress.value() > 0) {
      cancel = true;
    }
  });
  timer.start(0);
  // The outer conversion ends cancelled, returns false and leaves no file behind.
  EXPECT_FALSE(Convert(source, "OGGEnc", tags, {}, false, &cancel));
  timer.stop();
  EXPECT_FALSE(nestedResult);
  EXPECT_TRUE(cancel);
  EXPECT_FALSE(ConversionRunning());
  EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
  // Neither the nested refusal nor the cancel shows a message.
  EXPECT_TRUE(prompts->shown.isEmpty());
}

namespace {

// Two CD images listed in VELMORA_CD_IMAGES; the second is the one converted
// from, so a conversion that reads another drive shows.
class CDConversion : public Conversion {
 protected:
  // The first disc has one 75-sector track, so a conversion that reads the wrong drive gives the
  // wrong length and samples.
  void SetUp() override {
    Conversion::SetUp();
    ASSERT_TRUE(QDir(dir.path()).mkpath("first") && QDir(dir.path()).mkpath("disc"));
    const QString first = testutil::WriteCdImage(dir.filePath("first"), "first", {{75, 2205}});
    const QString disc = testutil::WriteCdImage(dir.filePath("disc"), "disc", tracks);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(disc.isEmpty());
    previousImages = qgetenv("VELMORA_CD_IMAGES");
    qputenv("VELMORA_CD_IMAGES", (first + ":" + disc).toUtf8());
  }
  void TearDown() override {
    // Restores the previous list of images for the tests that follow.
    qputenv("VELMORA_CD_IMAGES", previousImages);
    Conversion::TearDown();
  }
  // Sector count and tone frequency per track: {225, 441} is 225 sectors (3 s at 75 sectors a
  // second) of a 441 Hz tone.
  const std::vector<testutil::CdImageTrack> tracks{{225, 441}, {180, 1000}};
  QByteArray previousImages;
};

}  // namespace

TEST_F(CDConversion, ATrackOfTheNamedDiscConvertsToWavWithItsExactSamples) {
  const QString track = dir.filePath("disc/Track02.CDA");
  TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
  // The playlist names a CD track's output by its tags (the CD track format).
  ASSERT_TRUE(Convert(track, "WAV Writer", tags, "The Lanterns - Second Light")) << prompts->shown.size();
  EXPECT_EQ(progress.value(), 100);
  const QByteArray wav = testutil::ReadFile(out + "/The Lanterns - Second Light.wav");
  // The WAV Writer takes the channel's own samples: float when the engine
  // processes in float, 16-bit otherwise.
  const int bits = Le16(wav, 34);
  // The format tag at offset 20 must match the bit depth: 3 (float) with 32 bits, 1 (PCM) with 16.
  ASSERT_TRUE((bits == 32 && Le16(wav, 20) == 3) || (bits == 16 && Le16(wav, 20) == 1)) << bits;
  // 588 stereo frames per sector: 180 × 588 = 105840 frames.
  const int frames = tracks[1].sectors * 588;
  // 4 bytes per frame at 16 bits, 8 at 32.
  const int frameBytes = 2 * bits / 8;
  ASSERT_EQ(wav.size(), 44 + frames * frameBytes);
  EXPECT_EQ(Le32(wav, 40), uint32_t(frames * frameBytes));
  int differing = 0;
  for (int i = 0; i < frames; ++i) {
    const int16_t expected = testutil::CdImageSample(tracks[1], i);
    for (int c = 0; c < 2; ++c) {
      const int at = 44 + i * frameBytes + c * bits / 8;
      float value;
      if (bits == 16) value = float(int16_t(Le16(wav, at)));
      else {
        const uint32_t raw = Le32(wav, at);
        std::memcpy(&value, &raw, 4);
        // Float samples are scaled by 32768 to the 16-bit range the image was built in.
        value *= 32768.0f;
      }
      // Allows a difference of one step for rounding between float and 16-bit.
      if (std::fabs(value - expected) > 1.0f) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_TRUE(prompts->shown.isEmpty());
}

TEST_F(CDConversion, ATrackConvertsThroughARealEncoderAndNotWhilePlaying) {
  const QString track = dir.filePath("disc/Track01.CDA");
  TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
  ASSERT_GE(EncoderIndex("FLAC"), 0);
  ASSERT_TRUE(Convert(track, "FLAC", tags, "Track01"));
  const Decoded back = DecodeFile(out + "/Track01.flac");
  // 225 / 75 = 3 s, within one sector (1/75 s).
  EXPECT_NEAR(back.seconds, tracks[0].sectors / 75.0, 1.0 / 75);  // within a sector
  EXPECT_NEAR(back.peakBin, ToneBin(441, back.freq), 1);

  // With PlayState 0 the conversion is refused with the message below; 2 is put back afterwards.
  PlayState = 0;
  EXPECT_FALSE(Convert(track, "WAV Writer", tags, "playing"));
  PlayState = 2;
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(prompts->shown[0].text,
            "You can't encode CD Tracks when\nthe player is playing a CD Track.\nPlease STOP CD Track playback first!!!");
  EXPECT_FALSE(QFile::exists(out + "/playing.wav"));
}

// A CD track's name has no extension: the dots of its artist or title stay
// in the file name. Two tracks of one conversion run that come out with the
// same name both stay: the later one gets a number.
TEST_F(CDConversion, NamesWithDotsStayWholeAndOneRunNeverOverwritesItsOwnFiles) {
  TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
  // Only a real extension is dropped, so the dots of "R.E.M." stay in the file name.
  ASSERT_TRUE(Convert(dir.filePath("disc/Track01.CDA"), "WAV Writer", tags, "01 - R.E.M. - Losing My Religion"));
  EXPECT_TRUE(QFile::exists(out + "/01 - R.E.M. - Losing My Religion.wav"));
  // A name with no extension keeps every dot.
  EXPECT_EQ(ConversionOutputPath("02 - Mr. Jones - St.Elmo", out, true, false), out + "/02 - Mr. Jones - St.Elmo");
  // Only ".flac" is removed; the dots before it stay.
  EXPECT_EQ(ConversionOutputPath("/music/R.E.M. - Drive.flac", out, true, false), out + "/R.E.M. - Drive");

  const QString same = "Unknown Artist - Unknown Title";
  {
    // Both conversions belong to one run, which ends at this block's end. The second conversion of
    // the same name gets " (2)".
    TConversionRun run;
    ASSERT_TRUE(Convert(dir.filePath("disc/Track01.CDA"), "WAV Writer", tags, same));
    ASSERT_TRUE(Convert(dir.filePath("disc/Track02.CDA"), "WAV Writer", tags, same));
  }
  const QByteArray first = testutil::ReadFile(out + "/" + same + ".wav");
  const QByteArray second = testutil::ReadFile(out + "/" + same + " (2).wav");
  // The data bytes divided by the bytes per frame (2 channels × bits / 8) must give exactly
  // sectors × 588 frames for each track.
  EXPECT_EQ(Le32(first, 40) / uint32_t(2 * Le16(first, 34) / 8), uint32_t(tracks[0].sectors * 588));
  EXPECT_EQ(Le32(second, 40) / uint32_t(2 * Le16(second, 34) / 8), uint32_t(tracks[1].sectors * 588));
  EXPECT_TRUE(prompts->shown.isEmpty());
}

// Conversions of separate runs never write over a file that is there: not
// over an earlier run's file of the same name (a CD track, a local file of
// the same name from another folder), nor over the person's own file.
TEST_F(CDConversion, SeparateRunsNeverOverwriteAFileThatIsThere) {
  TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
  const QString same = "Same Song";
  // Here no run object is alive, and the second file is still numbered rather than written over
  // the first.
  ASSERT_TRUE(Convert(dir.filePath("disc/Track01.CDA"), "WAV Writer", tags, same));
  ASSERT_TRUE(Convert(dir.filePath("disc/Track02.CDA"), "WAV Writer", tags, same));
  const QByteArray first = testutil::ReadFile(out + "/" + same + ".wav");
  const QByteArray second = testutil::ReadFile(out + "/" + same + " (2).wav");
  ASSERT_GE(first.size(), 44);
  ASSERT_GE(second.size(), 44);
  EXPECT_EQ(Le32(first, 40) / uint32_t(2 * Le16(first, 34) / 8), uint32_t(tracks[0].sectors * 588));
  EXPECT_EQ(Le32(second, 40) / uint32_t(2 * Le16(second, 34) / 8), uint32_t(tracks[1].sectors * 588));

  // Two local files of one name from two folders, one run each.
  ASSERT_TRUE(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
  ASSERT_TRUE(testutil::MakeTone(dir.filePath("a/song.wav"), 500, 0.5, {"-ac", "2"}));
  ASSERT_TRUE(testutil::MakeTone(dir.filePath("b/song.wav"), 2000, 0.5, {"-ac", "2"}));
  for (const char *folder : {"a", "b"}) {
    // A new run on each pass, so the two songs are converted in separate runs.
    TConversionRun run;
    ASSERT_TRUE(Convert(dir.filePath(QString(folder) + "/song.wav"), "OGGEnc", tags));
  }
  const Decoded fromA = DecodeFile(out + "/song.ogg");
  const Decoded fromB = DecodeFile(out + "/song (2).ogg");
  // The tones differ, 500 Hz and 2000 Hz, so which file came from which folder can be checked.
  EXPECT_NEAR(fromA.peakBin, ToneBin(500, fromA.freq), 1);
  EXPECT_NEAR(fromB.peakBin, ToneBin(2000, fromB.freq), 1);

  // A file the person put there stays as it is.
  testutil::WriteFile(out + "/mine.wav", "the person's own");
  ASSERT_TRUE(Convert(dir.filePath("disc/Track01.CDA"), "WAV Writer", tags, "mine"));
  EXPECT_EQ(testutil::ReadFile(out + "/mine.wav"), QByteArray("the person's own"));
  // The conversion is written under a numbered name instead of over the person's file.
  EXPECT_TRUE(QFile::exists(out + "/mine (2).wav"));
  EXPECT_TRUE(prompts->shown.isEmpty());
}
