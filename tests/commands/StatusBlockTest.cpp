// The status block as another process sees it: read by a separate reader
// program while a generated file plays on the no-sound device.
#include "CommandsTestSupport.h"

#include "core/ProgramVersionInfo.h"
#include "engine/EngineApi.h"
#include "deck/PlayPlaylistEntry.h"
#include "playlist/PlaylistBox.h"
#include "deck/DeckWindow.h"
#include "remote/StatusBlock.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinFiles.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace commandstest;

namespace {

struct TReadText {
  int length = -1;
  bool zerosBehind = false;
  QString text;
};
struct TReadBlock {
  int exitCode = -1;
  uint32_t magic = 0;
  std::map<int, TReadText> texts;
  std::map<int, uint32_t> colours;
};

TReadBlock ReadBlockFromOtherProcess(const QString &name) {
  TReadBlock block;
  QProcess reader;
  reader.start(QStringLiteral(STATUS_BLOCK_READER), {name});
  if (!reader.waitForFinished(20000)) return block;
  block.exitCode = reader.exitCode();
  for (const QByteArray &line : reader.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.value(0) == "magic") block.magic = parts.value(1).toUInt();
    if (parts.value(0) == "colour") block.colours[parts.value(1).toInt()] = parts.value(2).toUInt();
    if (parts.value(0) == "text") {
      TReadText &field = block.texts[parts.value(1).toInt()];
      field.length = parts.value(2).toInt();
      field.zerosBehind = parts.value(3) == "1";
      // The text is everything after the fourth blank.
      qsizetype start = 0;
      for (int blanks = 0; blanks < 4; ++blanks) start = line.indexOf(' ', start) + 1;
      field.text = QString::fromUtf8(line.mid(start));
    }
  }
  return block;
}

QString UniqueBlockName() {
  static int counter = 0;
  return QStringLiteral("/velmora-test-block-%1-%2").arg(::getpid()).arg(++counter);
}

// Each test uses a block name of its own, removed afterwards.
struct TBlockNameGuard {
  TBlockNameGuard() {
    VelmoraPlayerApiUnitInit();
    savedName = ApiMappingName;
    ApiMappingName = UniqueBlockName();
  }
  ~TBlockNameGuard() {
    CloseApiMapping();
    ::shm_unlink(ApiMappingName.toUtf8().constData());
    ApiMappingName = savedName;
  }
  QString savedName;
};

class StatusBlockTest : public CommandsTest {
protected:
  TBlockNameGuard guard;
};

class PlayingStatusBlockTest : public PlayingEngineTest {
protected:
  TBlockNameGuard guard;
};

}  // namespace

TEST_F(PlayingStatusBlockTest, AnotherProcessReadsTheStateOfThePlayingFile) {
  ASSERT_TRUE(OpenApiMapping());
  TReadBlock fresh = ReadBlockFromOtherProcess(ApiMappingName);
  ASSERT_EQ(fresh.exitCode, 0);
  EXPECT_EQ(fresh.magic, 3344u);
  EXPECT_EQ(fresh.texts.size(), 13u);
  for (const auto &[offset, field] : fresh.texts) EXPECT_EQ(field.length, 0) << offset;

  // Left-overs of an earlier run are cleared by the first tick, which writes nothing else.
  TApiBlockValues stale;
  for (QString &text : stale.Texts) text = QStringLiteral("stale");
  stale.Normal = 0x123456;
  WriteApiSharedBlock(ApiSharedBlock(), stale);
  UpdateApiSharedBlock(CollectApiBlockValues);
  const TReadBlock cleared = ReadBlockFromOtherProcess(ApiMappingName);
  EXPECT_EQ(cleared.magic, 3344u);
  for (const auto &[offset, field] : cleared.texts) EXPECT_EQ(field.length, 0) << offset;
  for (const auto &[offset, colour] : cleared.colours) EXPECT_EQ(colour, 0u) << offset;

  // Play the generated file on the no-sound device until a second has passed.
  TPlayListBoxItem item = PlayListBox.Item(0);
  item.PlaylistItemTitle = QStringLiteral("Tëst Tone ♪");
  item.PlaylistItemArtist = QStringLiteral("Generator");
  item.PlaylistItemAlbum = QStringLiteral("Fixtures");
  item.PlaylistItemTagsRead = 1;  // these are its tags: the start reads nothing more
  SetPlaylistEntry(PlayListBox, 0, item);
  CallSkinControlHandler(DeckForm_PlayButton);
  ASSERT_EQ(PlayState.load(), 0) << "the tone plays";
  for (int i = 0; i < 100 && PositionSecondsPart < 1; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(50);
    VELMAP_AUDIOVIDEO_API_UpdatePosition();
  }
  ASSERT_GE(PositionSecondsPart, 1) << "position " << CurrentPositionSeconds << " state " << int(PlayState.load());
  // What the display timer does before it writes the block.
  UpdateTimeDisplay(0);
  DeckKbpsText = QString::number(BitRateKbps.load());
  DeckSampleRateText = QString::number(CurrentChannelFormat.SampleRate);
  PlaylistTextSettings.NormalBG = 0x00102030;
  PlaylistTextSettings.Current = 0x00405060;
  PlaylistTextSettings.Normal = 0x00708090;
  UpdateApiSharedBlock(CollectApiBlockValues);

  const TReadBlock playing = ReadBlockFromOtherProcess(ApiMappingName);
  ASSERT_EQ(playing.exitCode, 0);
  EXPECT_EQ(playing.magic, 3344u);
  EXPECT_EQ(playing.texts.at(ApiOffset_Title).text, "Tëst Tone ♪");
  EXPECT_EQ(playing.texts.at(ApiOffset_Artist).text, "Generator");
  EXPECT_EQ(playing.texts.at(ApiOffset_Album).text, "Fixtures");
  EXPECT_EQ(playing.texts.at(ApiOffset_PlaylistPosition).text, "1");
  EXPECT_EQ(playing.texts.at(ApiOffset_FileName).text, toneFile);
  EXPECT_EQ(playing.texts.at(ApiOffset_Status).text, "Playing");
  EXPECT_EQ(playing.texts.at(ApiOffset_ElapsedTime).text, DeckElapsedTimeText);
  EXPECT_TRUE(DeckElapsedTimeText.endsWith(QStringLiteral("00:0%1").arg(PositionSecondsPart)));
  EXPECT_EQ(playing.texts.at(ApiOffset_TotalTime).text, "02:00");
  EXPECT_EQ(playing.texts.at(ApiOffset_Channels).text, "1");
  EXPECT_EQ(playing.texts.at(ApiOffset_SampleRate).text, "44100");
  EXPECT_EQ(playing.texts.at(ApiOffset_Kbps).text, DeckKbpsText);
  EXPECT_EQ(playing.texts.at(ApiOffset_ProgramVersion).text, ProgramVersion.ProductVersion);
  EXPECT_EQ(playing.texts.at(ApiOffset_ExecutablePath).text, VELMORA_PROGRAM_DIR "/velmap5");
  EXPECT_EQ(playing.colours.at(ApiOffset_NormalBGColour), 0x00102030u);
  EXPECT_EQ(playing.colours.at(ApiOffset_CurrentColour), 0x00405060u);
  EXPECT_EQ(playing.colours.at(ApiOffset_NormalColour), 0x00708090u);
  for (const auto &[offset, field] : playing.texts) EXPECT_TRUE(field.zerosBehind) << offset;

  // Pausing shows in the status field at the next tick.
  CallSkinControlHandler(DeckForm_PauseButton);
  UpdateApiSharedBlock(CollectApiBlockValues);
  EXPECT_EQ(ReadBlockFromOtherProcess(ApiMappingName).texts.at(ApiOffset_Status).text, "Paused");

  // A seek shows in the block at once, not at the next tick (outside
  // programs follow the time there). No tick runs in between here.
  CallSkinControlHandler(DeckForm_PlayButton);
  const bool skinWasLoaded = SkinLoaded;
  SkinLoaded = true;  // the deck shows a seek only with a skin
  SetControlValueRaw(DeckForm_PosBarImage, 50);
  CallSkinControlHandler(DeckForm_PosBarImage);
  SkinLoaded = skinWasLoaded;
  EXPECT_TRUE(ReadBlockFromOtherProcess(ApiMappingName).texts.at(ApiOffset_ElapsedTime).text.endsWith(
      QStringLiteral("01:00")))
      << "half of the two minutes";
}

TEST_F(StatusBlockTest, LongTextsAreCutOnACharacterBoundaryAndTheRestZeroed) {
  uint8_t field[ApiTextFieldSize];
  std::memset(field, 0xEE, sizeof field);
  // 254 ASCII bytes and a two-byte character: the character does not fit.
  WriteApiTextField(field, QString(254, QLatin1Char('a')) + QStringLiteral("é") + QStringLiteral("tail"));
  EXPECT_EQ(field[0], 254);
  for (int i = 255; i < ApiTextFieldSize; ++i) EXPECT_EQ(field[i], 0) << i;
  // A plain 300-character text keeps its first 255 characters.
  WriteApiTextField(field, QString(300, QLatin1Char('b')));
  EXPECT_EQ(field[0], 255);
  EXPECT_EQ(field[255], 'b');
  WriteApiTextField(field, QStringLiteral("short"));
  EXPECT_EQ(field[0], 5);
  for (int i = 6; i < ApiTextFieldSize; ++i) EXPECT_EQ(field[i], 0) << i;
}

TEST_F(StatusBlockTest, ForeignOrMisshapenObjectsAreRefused) {
  struct Case {
    const char *what;
    uid_t owner;
    mode_t mode;
    off_t size;
  };
  const uid_t me = ::geteuid();
  const Case cases[] = {
      {"other users may write it", me, 0666, ApiSharedBlockSize},
      {"group may write it", me, 0620, ApiSharedBlockSize},
      {"too small", me, 0600, 16},
      {"empty", me, 0600, 0},
      {"too large", me, 0600, 8192},
      {"another owner", me == 0 ? uid_t(65534) : me, 0600, ApiSharedBlockSize},
  };
  for (const Case &c : cases) {
    if (c.owner == me && std::string(c.what) == "another owner") continue;  // only root can make one
    SCOPED_TRACE(c.what);
    const QByteArray name = ApiMappingName.toUtf8();
    ::shm_unlink(name.constData());
    const int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, c.size), 0);
    ASSERT_EQ(::fchmod(fd, c.mode), 0);
    if (c.owner != me && ::fchown(fd, c.owner, gid_t(-1)) != 0) {
      // Root of a user namespace that maps no other user (a rootless
      // container) cannot give the object away either: skipped, as for
      // users who are not root.
      ::close(fd);
      ::shm_unlink(name.constData());
      continue;
    }
    ::close(fd);

    EXPECT_FALSE(OpenApiMapping());
    EXPECT_FALSE(ApiMappingOpen);
    UpdateApiSharedBlock(CollectApiBlockValues);  // the timer skips a closed block
    CloseApiMapping();
    // The refused object is left as it was: still there, size unchanged.
    struct stat info {};
    const int check = ::shm_open(name.constData(), O_RDONLY, 0);
    ASSERT_GE(check, 0);
    ASSERT_EQ(::fstat(check, &info), 0);
    EXPECT_EQ(info.st_size, c.size);
    ::close(check);
  }
}

TEST_F(StatusBlockTest, ASecondStartSharesTheBlockAndOnlyTheCreatorRemovesIt) {
  const QByteArray name = ApiMappingName.toUtf8();
  // A block made earlier by this user, as by a running copy of the player.
  const int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, ApiSharedBlockSize), 0);
  ::close(fd);
  ASSERT_TRUE(OpenApiMapping());
  EXPECT_EQ(ReadBlockFromOtherProcess(ApiMappingName).magic, 3344u);
  CloseApiMapping();
  const int stillThere = ::shm_open(name.constData(), O_RDONLY, 0);
  EXPECT_GE(stillThere, 0);
  if (stillThere >= 0) ::close(stillThere);
  ::shm_unlink(name.constData());

  // Created here: the name goes with the close, with mode 0600.
  ASSERT_TRUE(OpenApiMapping());
  struct stat info {};
  const int mine = ::shm_open(name.constData(), O_RDONLY, 0);
  ASSERT_GE(mine, 0);
  ASSERT_EQ(::fstat(mine, &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, ApiSharedBlockSize);
  ::close(mine);
  CloseApiMapping();
  EXPECT_LT(::shm_open(name.constData(), O_RDONLY, 0), 0);
}
