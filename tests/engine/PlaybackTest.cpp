// Opening, playing, pausing, seeking and end detection on generated files,
// played in real time on the no-sound device.
#include <QFileInfo>
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "support/TestUtil.h"
#include "engine/BassBackEnd.h"

using enginetest::EngineTest;

namespace {

// Playback adds nothing of its own to EngineTest; each test below runs with that fixture's set-up
// and tear-down and uses its Fixture paths and Open.
class Playback : public EngineTest {};

// An ID3v2.3 tag holding one picture frame of PictureBytes bytes.
QByteArray PictureTag(int PictureBytes) {
  // The APIC frame body: text encoding byte 0, the MIME type ending in a NUL (12 bytes in all),
  // picture type 3, an empty description closed by one NUL, then the picture.
  QByteArray frame = QByteArray("\0image/jpeg\0", 12) + char(3) + QByteArray(1, '\0');
  // The picture is one repeated byte; only its size counts here.
  frame += QByteArray(PictureBytes, char(0x5A));
  QByteArray tag = "APIC";
  // In ID3v2.3 a frame's size is a plain 32-bit big-endian count of the body, so all eight bits of
  // each byte are kept; for 2,600,000 picture bytes the body is 12 + 1 + 1 + 2,600,000 =
  // 2,600,014.
  for (int shift : {24, 16, 8, 0}) tag += char((frame.size() >> shift) & 0xFF);
  // Two zero flag bytes complete the 10-byte frame header before the body.
  tag += QByteArray(2, '\0') + frame;
  QByteArray header = QByteArray("ID3\x03\0\0", 6);
  // The tag size is sync-safe: seven bits per byte, high bit always 0, counting everything after
  // the 10-byte header; with the 2,600,000 picture that is 4 + 4 + 2 + 2,600,014 = 2,600,024.
  for (int shift : {21, 14, 7, 0}) header += char((tag.size() >> shift) & 0x7F);
  return header + tag;
}

// The rate is that of the sound: a cover picture of a few megabytes, or a
// tag at the end, is no part of it.
TEST_F(Playback, BitRateLeavesTheTagsOut) {
  const QString plain = Fixture("plain.mp3");
  // "-id3v2_version 0" keeps ffmpeg from writing a tag of its own, so the only tags are the ones
  // joined on below.
  ASSERT_TRUE(testutil::MakeTone(plain, 440, 2.0, {"-ac", "2", "-b:a", "128k", "-id3v2_version", "0"}));
  const QByteArray sound = testutil::ReadFile(plain);
  // An ID3v1 tag is exactly 128 bytes at the file's end: "TAG" and 125 bytes of fields, here all
  // spaces.
  QByteArray id3v1 = "TAG" + QByteArray(125, ' ');
  const struct {
    const char *name;
    QByteArray bytes;
  } cases[] = {
      {"picture.mp3", PictureTag(2600 * 1000) + sound},
      {"both-ends.mp3", PictureTag(300 * 1000) + sound + id3v1},
  };
  // Every case wraps the same 2 s, 128 kbps sound, so the same length and rate bounds hold;
  // counted over the whole file, the first case would give about (2,600,024 + sound) × 8 / 2 /
  // 1000, over 10,000 kbps.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = Fixture(c.name);
    testutil::WriteFile(file, c.bytes);
    ASSERT_TRUE(Open(file));
    EXPECT_EQ(MediaLengthSeconds, 2);
    EXPECT_GE(BitRateKbps, 110);
    EXPECT_LE(BitRateKbps, 150);
    // Closing before the next case keeps one case's channel from being read as the next one's.
    BASSAPI_CloseCurrentFile();
  }
}

TEST_F(Playback, TransportOnEachFormat) {
  struct Case {
    const char *name;
    QStringList options;  // ffmpeg output options; empty for the module
    VELMAP_AUDIOVIDEO_API_MediaFileType type;
    int minKbps, maxKbps;
  };
  // The WAV and AIFF bounds are 16-bit stereo at 44.1 kHz: 44,100 × 16 × 2 = 1,411,200 bit/s,
  // 1411.2 kbps, so either rounding passes; Vorbis varies in rate, hence the wide range, and the
  // module must show a rate of 0.
  const Case cases[] = {
      {"tone.wav", {"-ac", "2"}, VELMAP_AUDIOVIDEO_API_mtStream, 1411, 1412},
      {"tone.mp3", {"-ac", "2", "-b:a", "128k"}, VELMAP_AUDIOVIDEO_API_mtStream, 110, 150},
      {"tone.ogg", {"-ac", "2", "-c:a", "libvorbis"}, VELMAP_AUDIOVIDEO_API_mtStream, 1, 500},
      // The table gives AIFF to the media framework; the sound library plays
      // it, within its metadata bounds.
      {"tone.aiff", {"-ac", "2"}, VELMAP_AUDIOVIDEO_API_mtStream, 1411, 1412},
      {"tune.mod", {}, VELMAP_AUDIOVIDEO_API_mtMOD, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = Fixture(c.name);
    // An empty option list picks the module row, whose bytes come from MakeModule instead of
    // ffmpeg.
    if (c.options.isEmpty())
      testutil::WriteFile(file, enginetest::MakeModule());
    else
      ASSERT_TRUE(testutil::MakeTone(file, 440, 2.0, c.options));
    ASSERT_TRUE(Open(file));
    EXPECT_EQ(CurrentMediaType, c.type);
    EXPECT_EQ(MediaLengthSeconds, 2);
    EXPECT_GE(BitRateKbps, c.minKbps);
    EXPECT_LE(BitRateKbps, c.maxKbps);
    EXPECT_EQ(CurrentChannelFormat.SampleRate, 44100u);
    EXPECT_TRUE(TempoProcessingEnabled) << "mono and stereo play through the tempo stream";
    EXPECT_NE(CurrentChannelHandle(), 0u);
    // BASSAPI_GetFileLength takes only a path and must agree with the 2 s that Open gave.
    EXPECT_EQ(BASSAPI_GetFileLength(file), 2);

    // The PlayState codes, as this test expects them: 0 playing, 1 paused, 2 stopped, 3 ended.
    BASSAPI_Play();
    EXPECT_EQ(PlayState, 0);
    BASSAPI_Pause();
    EXPECT_EQ(PlayState, 1);
    // A poll while paused must leave the state at 1, not turn it to 3, though the channel is not
    // playing.
    BASSAPI_UpdatePlaybackState();
    EXPECT_EQ(PlayState, 1) << "no end detection while paused";
    BASSAPI_Resume();
    EXPECT_EQ(PlayState, 0);
    // Half of 2 s is second 1; the upper bound 2 allows for the real-time playback moving on
    // before the position is read.
    SeekPercent = 50;
    BASSAPI_Seek();
    BASSAPI_UpdatePosition();
    EXPECT_GE(CurrentPositionSeconds, 1);
    EXPECT_LE(CurrentPositionSeconds, 2);
    // Under a minute, the minutes part is 0 and the seconds part is the whole position.
    EXPECT_EQ(PositionMinutesPart, 0);
    EXPECT_EQ(PositionSecondsPart, CurrentPositionSeconds);
    // After an update, the slider value and PositionPercent must agree, whatever percentage the
    // seek was given.
    EXPECT_EQ(SeekPercent, PositionPercent);

    // Playback is in real time: up to 15 s for the remaining second to play out.
    ASSERT_TRUE(enginetest::WaitForEnd(15000));
    EXPECT_EQ(PlayState, 3);
    EXPECT_TRUE(EndOfMediaReached);
    // Reset by hand so the next format's end cannot pass on a flag left from this one.
    EndOfMediaReached = false;
    BASSAPI_Stop();
    EXPECT_EQ(PlayState, 2);
    BASSAPI_CloseCurrentFile();
    // Close must zero both handles whichever kind of file was open, stream or module.
    EXPECT_EQ(StreamHandle, 0u);
    EXPECT_EQ(MusicHandle, 0u);
  }
  // Checked once after the loop: no open, play, seek or close of any format may add a prompt, so
  // the list still holds exactly one entry.
  EXPECT_EQ(prompts->shown.size(), 1) << "only the no-sound message";
}

TEST_F(Playback, SectionsOfALongFile) {
  const QString file = Fixture("long.wav");
  // A low sample rate keeps a 200 s file small on disk.
  ASSERT_TRUE(testutil::MakeTone(file, 330, 200.0, {"-ar", "8000"}));
  struct Case {
    int start, end;
    int64_t length;
    bool sectionEndsAtFullSeek;
  };
  // An end of 0 means the file's end (200 − 90 = 110); an end equal to the start also gives the
  // whole file (200).
  const Case cases[] = {
      {90, 0, 110, false},  // the end comes from the channel itself
      {90, 120, 30, true},  // ends when the shown position reaches 30
      {30, 30, 200, false},
      {0, 0, 200, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(QString("%1-%2").arg(c.start).arg(c.end).toStdString());
    // Open takes the section's start and end in seconds.
    ASSERT_TRUE(Open(file, c.start, c.end));
    EXPECT_EQ(MediaLengthSeconds, c.length);
    BASSAPI_Play();
    // Right after play the position counts from the section's start: 0 or 1, never 90 or 30.
    BASSAPI_UpdatePosition();
    EXPECT_GE(CurrentPositionSeconds, 0);
    EXPECT_LE(CurrentPositionSeconds, 1);
    // 100 percent lands at the section's end, so the shown position is its length or one less: 29
    // or 30 for 90–120.
    SeekPercent = 100;
    BASSAPI_Seek();
    BASSAPI_UpdatePosition();
    EXPECT_GE(CurrentPositionSeconds, c.length - 1);
    EXPECT_LE(CurrentPositionSeconds, c.length);
    // Only the section with its own end is run to the end here; it must reach state 3 within 5 s
    // of the full seek.
    if (c.sectionEndsAtFullSeek) {
      ASSERT_TRUE(enginetest::WaitForEnd(5000));
      EXPECT_EQ(PlayState, 3);
    }
    BASSAPI_Stop();
    BASSAPI_CloseCurrentFile();
  }
}

// Section values come from playlist files: one that lies outside its file
// opens with a length of 1, plays nothing and ends at the next poll, with
// the position and its percentage inside their ranges.
TEST_F(Playback, SectionOutsideTheFilePlaysNothing) {
  const QString file = Fixture("twenty.wav");
  ASSERT_TRUE(testutil::MakeTone(file, 330, 20.0, {"-ar", "8000"}));
  struct Case {
    int start, end;
  };
  const Case cases[] = {
      {30, 0},   // starts past the end
      {20, 0},   // starts at the end
      {30, 40},  // starts past the end, with an end
      {15, 5},   // ends before it starts
      {5, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(QString("%1-%2").arg(c.start).arg(c.end).toStdString());
    // The open still succeeds; the bad section shows only as a length of 1 and a channel that does
    // not play.
    ASSERT_TRUE(Open(file, c.start, c.end));
    EXPECT_EQ(MediaLengthSeconds, 1);
    BASSAPI_Play();
    // PlayState reads 0 although the channel is stopped; the end is only noticed at the next poll.
    EXPECT_EQ(PlayState, 0);
    EXPECT_EQ(BASS_ChannelIsActive(StreamHandle), DWORD(BASS_ACTIVE_STOPPED)) << "nothing plays";
    // Each seek on the empty section must keep the position within 0 to 1 and the slider within 0
    // to 100, never negative and never past the length.
    for (int percent : {0, 50, 100}) {
      SeekPercent = percent;
      BASSAPI_Seek();
      BASSAPI_UpdatePosition();
      EXPECT_GE(CurrentPositionSeconds, 0);
      EXPECT_LE(CurrentPositionSeconds, MediaLengthSeconds);
      EXPECT_GE(SeekPercent, 0);
      EXPECT_LE(SeekPercent, 100);
    }
    // One poll is enough to turn the state to 3 and set the end flag.
    BASSAPI_UpdatePlaybackState();
    EXPECT_EQ(PlayState, 3) << "the playlist moves on";
    EXPECT_TRUE(EndOfMediaReached);
    // Reset before the next case, which must set the flag again by itself.
    EndOfMediaReached = false;
    BASSAPI_Stop();
    BASSAPI_CloseCurrentFile();
  }
  // A section inside the file still plays after one that was not.
  ASSERT_TRUE(Open(file, 5, 15));
  // 15 − 5 = 10 s, a normal length again after the failed sections.
  EXPECT_EQ(MediaLengthSeconds, 10);
  BASSAPI_Play();
  // Unlike the cases above, this channel really plays.
  EXPECT_EQ(BASS_ChannelIsActive(StreamHandle), DWORD(BASS_ACTIVE_PLAYING));
}

// Closing, and an open that fails, leave no values of the file before: the
// deck would show its length, bit rate and format for the next entry.
TEST_F(Playback, CloseAndFailedOpenClearTheShownValues) {
  const QString file = Fixture("tone.mp3");
  ASSERT_TRUE(testutil::MakeTone(file, 440, 3.0, {"-ac", "2", "-b:a", "128k"}));
  const QString notSound = Fixture("notes.mp3");
  // "plain text, not sound\n" is 22 bytes, so 2,200 bytes of text under an .mp3 name: a file whose
  // open fails.
  testutil::WriteFile(notSound, QByteArray("plain text, not sound\n").repeated(100));
  // With closeFirst false the failed open follows an open, stopped file directly, so the failed
  // open itself must clear the values.
  for (bool closeFirst : {true, false}) {
    SCOPED_TRACE(closeFirst ? "closed, then a failed open" : "a failed open alone");
    ASSERT_TRUE(Open(file));
    BASSAPI_Play();
    // The halfway seek makes the position percentage nonzero, so clearing it later can be seen.
    SeekPercent = 50;
    BASSAPI_Seek();
    BASSAPI_UpdatePosition();
    // ASSERT, not EXPECT: the checks below mean nothing unless there were values to clear.
    ASSERT_EQ(MediaLengthSeconds, 3);
    ASSERT_GT(BitRateKbps, 0);
    ASSERT_GT(PositionPercent, 0);
    BASSAPI_Stop();
    if (closeFirst) {
      BASSAPI_CloseCurrentFile();
      EXPECT_EQ(MediaLengthSeconds, 0);
      EXPECT_EQ(BitRateKbps, 0);
      EXPECT_EQ(CurrentChannelFormat.SampleRate, 0u);
    }
    // With halt off a failed open shows no prompt and returns false, as
    // FailedOpensFollowTheHaltOption checks.
    PlaylistHaltOnDefectiveFile = false;
    EXPECT_FALSE(Open(notSound));
    EXPECT_EQ(CurrentMediaType, VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE);
    EXPECT_EQ(MediaLengthSeconds, 0);
    EXPECT_EQ(BitRateKbps, 0);
    EXPECT_EQ(CurrentChannelFormat.SampleRate, 0u);
    EXPECT_EQ(CurrentChannelFormat.Channels, 0);
    // A position update after the failed open must read 0:00 and put the slider back to 0.
    BASSAPI_UpdatePosition();
    EXPECT_EQ(PositionMinutesPart * 60 + PositionSecondsPart, 0);
    EXPECT_EQ(SeekPercent, 0);
    BASSAPI_CloseCurrentFile();
  }
}

TEST_F(Playback, ShortFileCountsAsOneSecond) {
  const QString file = Fixture("short.wav");
  // 0.3 s of stereo sound, under one whole second.
  ASSERT_TRUE(testutil::MakeTone(file, 440, 0.3, {"-ac", "2"}));
  ASSERT_TRUE(Open(file));
  // Below one second, the length is held at 1 instead of 0.
  EXPECT_EQ(MediaLengthSeconds, 1);
  // With a length of 1 s the expected rate is the whole file's bits over one second: a 53,000-byte
  // file gives 53,000 × 8 / 1000 = 424.
  EXPECT_EQ(BitRateKbps, qRound(QFileInfo(file).size() * 8 / 1000.0));
  // Unlike MediaLengthSeconds, GetFileLength does not raise a short file to 1.
  EXPECT_EQ(BASSAPI_GetFileLength(file), 0) << "below one second the length reads 0";
}

// One second of sound behind a 6 MB tag: the whole file's size / length
// would pass what the deck's 16-bit bit rate holds; the sound's own rate
// is what shows.
TEST_F(Playback, BitRateOfAShortFileWithALargeTagIsTheSounds) {
  const QString tone = Fixture("tone.mp3");
  ASSERT_TRUE(testutil::MakeTone(tone, 440, 1.0, {"-ac", "2", "-b:a", "128k", "-id3v2_version", "0"}));
  // Counted over the whole file, 6,291,456 bytes in 1 s would be about 50,000 kbps on top of the
  // sound.
  constexpr int tagBytes = 6 * 1024 * 1024;
  QByteArray tagged("ID3\x03\x00\x00", 6);  // ID3v2.3, no flags, then a sync-safe size
  // 6 MiB is 3 << 21, so the four sync-safe size bytes come out 3, 0, 0, 0.
  for (int shift : {21, 14, 7, 0}) tagged.append(char((tagBytes >> shift) & 0x7f));
  tagged.append(QByteArray(tagBytes, '\0'));  // all padding
  tagged.append(testutil::ReadFile(tone));
  const QString file = Fixture("tagged.mp3");
  testutil::WriteFile(file, tagged);
  ASSERT_TRUE(Open(file));
  EXPECT_EQ(MediaLengthSeconds, 1);
  EXPECT_GE(BitRateKbps, 110);
  EXPECT_LE(BitRateKbps, 150);
}

TEST_F(Playback, SliderTextsAndValues) {
  const QString file = Fixture("tone.wav");
  ASSERT_TRUE(testutil::MakeTone(file, 440, 2.0, {"-ac", "2"}));
  ASSERT_TRUE(Open(file));
  struct Case {
    int32_t *setting;
    void (*apply)();
    int value;
    QString *text;
    const char *expected;
  };
  // The rate rows fit two straight halves around the 44,100 Hz source: 0 gives half, 50 the
  // source, 100 double, 75 gives 44,100 + 25 × 882 = 66,150; pan 75 shows 75 × 2 − 100 = 50%,
  // pitch runs −24 to 24 semitones, tempo −95% to 95%.
  const Case cases[] = {
      {&RateSetting, BASSAPI_SetSampleRate, 75, &RateText, "66150Hz"},
      {&RateSetting, BASSAPI_SetSampleRate, 0, &RateText, "22050Hz"},
      {&RateSetting, BASSAPI_SetSampleRate, 100, &RateText, "88200Hz"},
      {&RateSetting, BASSAPI_SetSampleRate, 50, &RateText, "44100Hz"},
      {&VolumeSetting, BASSAPI_SetVolume, 100, &VolumeText, "100%"},
      {&VolumeSetting, BASSAPI_SetVolume, 37, &VolumeText, "37%"},
      {&PanSetting, BASSAPI_SetPan, 0, &PanText, "-100%"},
      {&PanSetting, BASSAPI_SetPan, 75, &PanText, "50%"},
      {&PitchSetting, BASSAPI_SetPitch, 100, &PitchText, "24 semitones"},
      {&PitchSetting, BASSAPI_SetPitch, 0, &PitchText, "-24 semitones"},
      {&TempoSetting, BASSAPI_SetTempo, 0, &TempoText, "-95%"},
      {&TempoSetting, BASSAPI_SetTempo, 100, &TempoText, "95%"},
  };
  // Rows run in order on the same open file; the last rate row leaves the rate at 50, 44,100 Hz,
  // before the other sliders are set.
  for (const Case &c : cases) {
    *c.setting = c.value;
    c.apply();
    EXPECT_EQ(*c.text, c.expected) << c.value;
  }
  // Beyond the text, the rate must reach the channel: the tempo stream's frequency attribute must
  // hold 66,150 Hz.
  RateSetting = 75;
  BASSAPI_SetSampleRate();
  float rate = 0;
  ASSERT_TRUE(BASS_ChannelGetAttribute(StreamHandle, BASS_ATTRIB_TEMPO_FREQ, &rate));
  EXPECT_FLOAT_EQ(rate, 66150.0f);
  // RateSliderToSampleRate takes the slider and the source rate; slider 0 gives half of 44,100.
  EXPECT_FLOAT_EQ(RateSliderToSampleRate(0, 44100), 22050.0f);
}

TEST_F(Playback, MultichannelFilePlaysWithoutTempoStream) {
  const QString file = Fixture("six.wav");
  // Six channels: more than the mono and stereo that go through the tempo stream.
  ASSERT_TRUE(testutil::MakeTone(file, 440, 1.0, {"-ac", "6"}));
  ASSERT_TRUE(Open(file));
  EXPECT_FALSE(TempoProcessingEnabled);
  EXPECT_EQ(CurrentChannelFormat.Channels, 6);
  // StreamHandle's channel type must not be the tempo stream's, so it is the file's own channel.
  BASS_CHANNELINFO info{};
  ASSERT_TRUE(BASS_ChannelGetInfo(StreamHandle, &info));
  EXPECT_NE(info.ctype, DWORD(BASS_CTYPE_STREAM_TEMPO));
  TempoSetting = 100;
  BASSAPI_SetTempo();
  EXPECT_EQ(TempoText, "95%") << "the text changes, the sound does not";
  BASSAPI_Play();
  // The file still plays to its end in real time, within 10 s.
  ASSERT_TRUE(enginetest::WaitForEnd(10000));
  EXPECT_EQ(PlayState, 3);
}

TEST_F(Playback, ModulePanSeparationIsSetOnTheModule) {
  const QString file = Fixture("tune.mod");
  testutil::WriteFile(file, enginetest::MakeModule());
  // Set before Open, so the open itself must apply it to the module.
  ModulePanSeparationSetting = 30;
  ASSERT_TRUE(Open(file));
  ASSERT_TRUE(TempoProcessingEnabled);
  // MusicHandle is the tempo stream here; BASS_FX_TempoGetSource gives the module under it, which
  // holds the attribute.
  const DWORD module = BASS_FX_TempoGetSource(MusicHandle);
  ASSERT_NE(module, 0u);
  float separation = -1;
  ASSERT_TRUE(BASS_ChannelGetAttribute(module, BASS_ATTRIB_MUSIC_PANSEP, &separation));
  EXPECT_FLOAT_EQ(separation, 30.0f);
  // A later change reaches the open module only through BASSAPI_SetModulePanSeparation.
  ModulePanSeparationSetting = 80;
  BASSAPI_SetModulePanSeparation();
  ASSERT_TRUE(BASS_ChannelGetAttribute(module, BASS_ATTRIB_MUSIC_PANSEP, &separation));
  EXPECT_FLOAT_EQ(separation, 80.0f);
}

TEST_F(Playback, FailedTempoWrapFreesItsSource) {
  const QString file = Fixture("tone.wav");
  ASSERT_TRUE(testutil::MakeTone(file, 440, 1.0));
  // A playing (not decoding) channel cannot be wrapped.
  const HSTREAM source = BASS_StreamCreateFile(FALSE, file.toUtf8().constData(), 0, 0, 0);
  ASSERT_NE(source, 0u);
  int code = 0;
  // Flags 0 make a channel that plays rather than decodes, which the tempo wrap refuses; the
  // wrapper returns 0 and reports BASS_ERROR_DECODE through code.
  EXPECT_EQ(WrapInTempoStream(source, code), 0u);
  EXPECT_EQ(code, BASS_ERROR_DECODE);
  BASS_CHANNELINFO info{};
  // After a failed wrap the source handle is no longer valid: the wrapper has freed it, so its
  // caller must not free it again.
  EXPECT_FALSE(BASS_ChannelGetInfo(source, &info)) << "the source is gone";
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(Playback, FailedOpensFollowTheHaltOption) {
  const QString missing = Fixture("missing.mp3");
  struct Case {
    QString name;
    int cdMode;
    const char *text;
  };
  // The CD rows use a folder that is no drive's and a track name without a number; the same file
  // gives a different first line in each CD playback mode.
  const Case cases[] = {
      {missing, 0, "Can't create stream\n(Error Message: can't open the file)\n(Error code: 2)"},
      {Fixture("bad.mod"), 0, "Can't load music\n(Error Message: unsupported file format)\n(Error code: 41)"},
      // A folder that is no drive's, and a name that is no track's.
      {"/cd/Track01.cda", 0, "Can't create CD stream\n(Error Message: illegal device number)\n(Error code: 23)"},
      {"/cd/Track01.cda", 1, "Can't Create CD Track\n(Error Message: illegal device number)\n(Error code: 23)"},
      {"/cd/Track1x.cda", 0, "Can't create CD stream\n(Error Message: invalid track number)\n(Error code: 13)"},
      {"/cd/Track1x.cda", 1, "Can't Create CD Track\n(Error Message: invalid track number)\n(Error code: 13)"},
      // Through the media framework: its own message, its code.
      {"/video/a.mpg", 0, "Can't Create Video Stream\r\nResource not found.\r\n(error code: 3)"},
  };
  // 3,000 bytes of 'x' under a .mod name: the module load fails with an unsupported format.
  testutil::WriteFile(Fixture("bad.mod"), QByteArray(3000, 'x'));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // The CD mode picks which of the two CD messages a .cda name gets.
    CDPlaybackModeSetting = c.cdMode;
    for (bool halt : {true, false}) {
      // Cleared each round, so each round's count is its own.
      prompts->shown.clear();
      PlaylistHaltOnDefectiveFile = halt;
      // Open returns true only when it halts and shows the failure; false lets the playlist go on
      // to the next entry.
      EXPECT_EQ(Open(c.name), halt) << "true: shown; false: the playlist moves on";
      EXPECT_EQ(CurrentMediaType, VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE);
      if (halt) {
        ASSERT_EQ(prompts->shown.size(), 1);
        EXPECT_EQ(prompts->shown[0].text, c.text);
      } else {
        EXPECT_TRUE(prompts->shown.isEmpty());
      }
    }
  }
  // A missing file and an unreachable address (port 1 on the loopback) both read a length of 0.
  EXPECT_EQ(BASSAPI_GetFileLength(missing), 0);
  EXPECT_EQ(BASSAPI_GetFileLength("http://127.0.0.1:1/"), 0);
}

TEST_F(Playback, StopAndCloseEndAnAnalogCDTrack) {
  // The flag is set before each operation, so stop and close are checked one by one, with no file
  // open.
  for (void (*operation)() : {BASSAPI_Stop, BASSAPI_CloseCurrentFile}) {
    CDAnalogPlaying = true;
    operation();
    EXPECT_FALSE(CDAnalogPlaying);
  }
  // A later file's pause and resume no longer touch the drive.
  const QString file = Fixture("tone.wav");
  ASSERT_TRUE(testutil::MakeTone(file, 440, 1.0));
  // With the flag cleared, a plain file's play, pause and resume must leave it false and end in
  // state 0.
  ASSERT_TRUE(Open(file));
  BASSAPI_Play();
  BASSAPI_Pause();
  BASSAPI_Resume();
  EXPECT_FALSE(CDAnalogPlaying);
  EXPECT_EQ(PlayState, 0);
}

}  // namespace
