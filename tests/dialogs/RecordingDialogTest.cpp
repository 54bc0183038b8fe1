// The recording settings window: start and stop with its button, the
// progress window following the recording, close stops it, the output folder
// locked while recording; and Cancel of the conversion progress dialog.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <functional>

#include "EngineTestSupport.h"
#include "core/Settings.h"
#include "dialogs/RecordingDialog.h"
#include "engine/BassBackEnd.h"
#include "engine/BassRecording.h"
#include "dialogs/ConversionProgressDialog.h"
#include "support/TestUtil.h"

using namespace enginetest;
using testutil::Le32;

namespace {

// Fixture that records from SDL's disk driver instead of a sound card, so every take holds the
// same generated tone. The settings below pick the WAV Writer, write into the fixture's temporary
// folder under the name "take", and read input 0 at 44100 Hz stereo.
class RecordingDialog : public EngineTest {
 protected:
  void SetUp() override {
    // SDL's disk driver captures a file of float stereo samples: a 1 kHz tone.
    QByteArray raw(44100 * 2 * 2 * int(sizeof(float)), '\0');
    auto *f = reinterpret_cast<float *>(raw.data());
    // raw.size() / sizeof(float) / 2 = 705600 / 4 / 2 = 88200 frames, two seconds at 44100 Hz.
    // Each frame puts the same sample, at half amplitude, in both channels.
    for (int i = 0; i < raw.size() / int(sizeof(float)) / 2; ++i)
      f[2 * i] = f[2 * i + 1] = 0.5f * float(std::sin(2 * M_PI * 1000.0 * i / 44100.0));
    // The input file must exist before the driver is pointed at it below, so a temporary folder
    // that could not be created ends the test here.
    ASSERT_TRUE(input.isValid());
    testutil::WriteFile(input.filePath("in.raw"), raw);
    // The base set-up starts the engine, which lists the inputs with whatever recording device it
    // finds. Recording is then freed and started again on the disk driver.
    EngineTest::SetUp();
    // The engine start lists the inputs; recording needs the disk driver.
    BASS_RecordFree();
    // Both variables are set between the free and the new init so that the re-initialised
    // recording device reads from in.raw.
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILEIN", input.filePath("in.raw").toLocal8Bit());
    ASSERT_TRUE(BASS_RecordInit(-1));
    // A fixed input list, so the dialog's source field reads "Capture (Line)" whatever the machine
    // has.
    RecordingInputNames = QStringList{"Capture (Line)"};
    // Messages left over from the engine start would break the later checks on how many prompts
    // were shown.
    prompts->shown.clear();
    SetEncodersFromList(DefaultEncoderLines());
    Options_LastUsedEncoder.Value = 1;  // WAV Writer
    // Tests list this folder to check exactly which files a take left behind.
    Options_RecordingOutputDir.Value = dir.path();
    Options_EncoderOutputFile.Value = "take";
    Options_RecordingSourceInput.Value = 0;
    Options_RecordingSamplingRate.Value = 44100;
    Options_RecordingChannels.Value = 2;
    FloatDSPEnabled = true;
    // Both forms are created here because every test reaches them through the global form
    // pointers.
    CreateRecordDialogForm();
    CreateRecordingDialogForm();
  }
  void TearDown() override {
    // Stopping first means a test that fails mid-take still has its file closed and its handle
    // freed before the forms hide and the engine shuts down.
    StopRecording();
    HideRecordDialogForm();
    EngineTest::TearDown();
  }
  // Holds in.raw; it lives as long as the fixture because SDL_DISKAUDIOFILEIN points into it.
  QTemporaryDir input;
};

}  // namespace

TEST_F(RecordingDialog, TheButtonStartsAndStopsAndTheFileHoldsWhatWasRecorded) {
  // The dialog is reached through the API function pointer, so an unset pointer ends the test here
  // rather than crashing on the call.
  ASSERT_TRUE(VELMAP_AUDIOVIDEO_API_ShowRecordingDialog);
  VELMAP_AUDIOVIDEO_API_ShowRecordingDialog();
  EXPECT_TRUE(RecordingDialogForm->isVisible());
  EXPECT_FALSE(RecordingDialogForm->isModal());
  EXPECT_EQ(RecordingDialogForm->LabeledEdit1->text(), "Capture (Line)");
  EXPECT_EQ(RecordingDialogForm->LabeledEdit2->text(), "WAV Writer");
  // The file name shown is the output name plus the WAV Writer's ".wav".
  EXPECT_EQ(RecordingDialogForm->LabeledEdit4->text(), "take.wav");

  RecordingDialogForm->Button1->click();
  // RecordingState reads 0 while recording and 2 once stopped. On failure, the first prompt's text
  // is printed to show why recording did not start.
  ASSERT_EQ(RecordingState, 0) << (prompts->shown.isEmpty() ? "" : prompts->shown[0].text.toStdString());
  EXPECT_EQ(RecordingDialogForm->Button1->text(), "Stop Recording");
  EXPECT_TRUE(RecordDialogForm->isVisible());
  // While recording the output folder stays as it is.
  RecordingFolderChooser() = [](const QString &) { return QString("/elsewhere"); };
  // The chooser would answer "/elsewhere", but the click is refused with a message and the setting
  // keeps the fixture's folder.
  RecordingDialogForm->ChangeOutputDirButton->click();
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(prompts->shown[0].text, "Changing Output Directory is NOT allowed when Recording is in progress");
  EXPECT_EQ(Options_RecordingOutputDir.Value, dir.path());

  const QString file = dir.filePath("take.wav");
  // Waits up to 200 × 10 ms = 2 s, until the file holds the 44-byte header plus 44100 data bytes.
  for (int i = 0; i < 200 && QFileInfo(file).size() < 44 + 44100; ++i) QThread::msleep(10);
  RecordingDialogForm->Button1->click();
  EXPECT_EQ(RecordingState, 2);
  // Stopping releases the recording handle as well as changing the state.
  EXPECT_EQ(RecordHandle, 0u);
  EXPECT_EQ(RecordingDialogForm->Button1->text(), "Start Recording");
  EXPECT_FALSE(RecordDialogForm->isVisible());
  const QByteArray wav = testutil::ReadFile(file);
  ASSERT_GT(wav.size(), 44);
  // In the WAV header the RIFF size at offset 4 is the file size minus 8, and the data size at
  // offset 40 is the file size minus 44. Both must match the final length, so the header is
  // rewritten on stop.
  EXPECT_EQ(Le32(wav, 4), uint32_t(wav.size() - 8));
  EXPECT_EQ(Le32(wav, 40), uint32_t(wav.size() - 44));
}

TEST_F(RecordingDialog, EveryWayTheWindowGoesAwayStopsTheRecording) {
  // Three ways to make the window go away; each must stop a running take just as the button does.
  const std::pair<const char *, std::function<void()>> ways[] = {
      {"close", [] { RecordingDialogForm->close(); }},
      {"Escape", [] { QTest::keyClick(RecordingDialogForm, Qt::Key_Escape); }},
      {"hide", [] { RecordingDialogForm->hide(); }},
  };
  for (const auto &[name, away] : ways) {
    SCOPED_TRACE(name);
    // The dialog is shown again on each pass, because the previous way left it hidden.
    VELMAP_AUDIOVIDEO_API_ShowRecordingDialog();
    RecordingDialogForm->Button1->click();
    ASSERT_EQ(RecordingState, 0);
    away();
    EXPECT_FALSE(RecordingDialogForm->isVisible());
    EXPECT_EQ(RecordingState, 2);
    EXPECT_EQ(RecordHandle, 0u);
    EXPECT_EQ(RecordingDialogForm->Button1->text(), "Start Recording");
    EXPECT_FALSE(RecordDialogForm->isVisible());
  }
}

TEST_F(RecordingDialog, TheWindowShowsTheFileNameAsWrittenAndTheProgressWindowBesideIt) {
  // The slash would make a subfolder; the window shows it turned into an underscore,
  // "live_take.wav".
  Options_EncoderOutputFile.Value = "live/take";
  VELMAP_AUDIOVIDEO_API_ShowRecordingDialog();
  EXPECT_EQ(RecordingDialogForm->LabeledEdit4->text(), "live_take.wav");
  RecordingDialogForm->Button1->click();
  ASSERT_EQ(RecordingState, 0);
  EXPECT_EQ(RecordingDialogForm->LabeledEdit4->text(), "live_take.wav");
  ASSERT_TRUE(RecordDialogForm->isVisible());
  // The progress window's frame must not overlap the settings window's frame. On failure, its
  // position is printed.
  EXPECT_FALSE(RecordDialogForm->frameGeometry().intersects(RecordingDialogForm->frameGeometry()))
      << RecordDialogForm->frameGeometry().x() << "," << RecordDialogForm->frameGeometry().y();
  RecordingDialogForm->Button1->click();
  // Only files are listed, so this checks that exactly one file was written, under the underscored
  // name.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"live_take.wav"});
}

// A second take of the same name never writes over the first: it gets a
// number, and the window shows the name it is written under.
TEST_F(RecordingDialog, ASecondTakeKeepsTheFirst) {
  VELMAP_AUDIOVIDEO_API_ShowRecordingDialog();
  RecordingDialogForm->Button1->click();
  ASSERT_EQ(RecordingState, 0);
  RecordingDialogForm->Button1->click();
  // The first take is read after it is stopped, so its header is final and can be compared byte
  // for byte later.
  const QByteArray first = testutil::ReadFile(dir.filePath("take.wav"));
  ASSERT_GE(first.size(), 44);

  VELMAP_AUDIOVIDEO_API_ShowRecordingDialog();
  RecordingDialogForm->Button1->click();
  ASSERT_EQ(RecordingState, 0);
  // The second take is numbered before it is written, and the window shows that name while
  // recording.
  EXPECT_EQ(RecordingDialogForm->LabeledEdit4->text(), "take (2).wav");
  RecordingDialogForm->Button1->click();
  EXPECT_EQ(testutil::ReadFile(dir.filePath("take.wav")), first);
  // The list is sorted by name: "take (2).wav" comes first because a space sorts before a dot.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"take (2).wav", "take.wav"}));
}

TEST(RecordingWindows, TheProgressWindowGoesBesideTheSettingsWindow) {
  const QRect area(0, 0, 1280, 1024);
  const QSize size(300, 150);
  struct Case {
    QRect anchor;
    QPoint expected;
  };
  // The gap is 4 px. Right of (100,100,400,300): 100 + 400 + 4 = 504. At x 800, right would need
  // 1204 + 300 > 1280, so left: 800 − 4 − 300 = 496. Below: 100 + 300 + 4 = 404. Above: 700 − 4 −
  // 150 = 546. At y 900, 900 + 150 > 1024, so it is lifted to 1024 − 150 = 874.
  const Case cases[] = {
      {QRect(100, 100, 400, 300), QPoint(504, 100)},   // right
      {QRect(800, 100, 400, 300), QPoint(496, 100)},   // no room right: left
      {QRect(0, 100, 1280, 300), QPoint(0, 404)},      // as wide as the screen: below
      {QRect(0, 700, 1280, 324), QPoint(0, 546)},      // at the bottom too: above
      {QRect(100, 900, 400, 300), QPoint(504, 874)},   // right, lifted into the screen
      {QRect(0, 0, 1280, 1024), QPoint(0, 0)},         // nowhere beside it: the corner
  };
  for (const Case &c : cases) {
    // Only the anchor rectangle, the window size and the screen area go in, so the placement can
    // be checked without showing a window.
    const QPoint place = PlaceBesideWindow(c.anchor, size, area);
    EXPECT_EQ(place, c.expected) << c.anchor.x() << "," << c.anchor.y();
  }
}

TEST_F(RecordingDialog, SettingsReachTheEngineUnchanged) {
  Options_RecordingSamplingRate.Value = 8000;
  Options_RecordingChannels.Value = 1;
  // The slash becomes an underscore and the dots stay, so the output remains a file named ".._up"
  // inside the folder.
  Options_EncoderOutputFile.Value = "../up";
  ASSERT_TRUE(PrepareRecordingFromSettings());
  EXPECT_EQ(RecordingSampleRateSetting, 8000u);
  EXPECT_EQ(RecordingChannelsSetting, 1u);
  EXPECT_EQ(CurrentEncoder.OutputPath, dir.path() + "/.._up");
  EXPECT_EQ(CurrentEncoder.Extension, ".wav");
  // The default list has no encoder at index 99, so preparing must fail rather than record with no
  // encoder.
  Options_LastUsedEncoder.Value = 99;
  EXPECT_FALSE(PrepareRecordingFromSettings());
}

TEST_F(RecordingDialog, ConversionCancelFromTheProgressDialogLeavesNoFile) {
  const QString source = Fixture("long.wav");
  // Sixty seconds of tone keeps the conversion running long enough for the 50 ms timer to act
  // several times.
  ASSERT_TRUE(testutil::MakeTone(source, 440, 60.0, {"-ac", "2"}));
  QDir().mkpath(Fixture("out"));
  // Cancel stops it at once; Escape and the window's close button ask first
  // (a "No" lets it run on). The dialog stays until the conversion returns.
  struct Way {
    const char *name;
    std::function<void(TProgressDialogEnhancedForm &)> act;
    QList<PromptResult> answers;
  };
  const Way ways[] = {
      {"Cancel", [](TProgressDialogEnhancedForm &d) { d.Button1->click(); }, {}},
      {"Escape", [](TProgressDialogEnhancedForm &d) { QTest::keyClick(&d, Qt::Key_Escape); },
       {PromptResult::No, PromptResult::Yes}},
      {"close", [](TProgressDialogEnhancedForm &d) { d.close(); }, {PromptResult::No, PromptResult::Yes}},
  };
  for (const Way &way : ways) {
    SCOPED_TRACE(way.name);
    prompts->shown.clear();
    prompts->answers = way.answers;
    TProgressDialogEnhancedForm dialog;
    dialog.show();
    int asked = 0;
    bool visibleAfterNo = false, visibleAfterYes = false;
    QTimer timer;
    // The timer only fires while BASSAPI_ConvertFile lets Qt events through; visibleAfterYes is
    // expected true, which relies on that. For Cancel one click ends the test. For the others, the
    // first act is answered No: the dialog must stay with no cancel requested. The second is
    // answered Yes.
    QObject::connect(&timer, &QTimer::timeout, &dialog, [&] {
      if (way.answers.isEmpty()) {
        way.act(dialog);
        visibleAfterYes = dialog.isVisible();
        timer.stop();
        return;
      }
      way.act(dialog);
      if (++asked == 1) {
        visibleAfterNo = dialog.isVisible() && !dialog.CancelRequested;
      } else {
        visibleAfterYes = dialog.isVisible();
        timer.stop();
      }
    });
    timer.start(50);
    TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
    // The dialog's own flag is the cancel flag, and its bar the progress bar. The call returns
    // false once the flag stops it.
    EXPECT_FALSE(BASSAPI_ConvertFile(source, source, Fixture("out"), true, 2, dialog.ProgressBar1, false, tags,
                                     &dialog.CancelRequested));
    EXPECT_TRUE(dialog.CancelRequested);
    EXPECT_TRUE(visibleAfterYes);
    // Cancelling sets the flag but leaves the dialog open until the conversion returns.
    EXPECT_TRUE(dialog.isVisible());
    if (!way.answers.isEmpty()) {
      EXPECT_TRUE(visibleAfterNo);
      // One confirmation per act, the No and then the Yes.
      ASSERT_EQ(prompts->shown.size(), 2);
      EXPECT_EQ(prompts->shown[0].text, "Cancel the conversion?");
    } else {
      EXPECT_TRUE(prompts->shown.isEmpty());
    }
    // A cancelled conversion deletes whatever it had begun to write.
    EXPECT_TRUE(QDir(Fixture("out")).entryList(QDir::Files).isEmpty());
  }
}

TEST_F(RecordingDialog, TheConversionProgressDialogOpensOnTheCentreOfTheDesktop) {
  QWidget owner;
  // The owner sits in a corner, so a dialog centred on its owner would fail the check below.
  owner.setGeometry(0, 0, 200, 100);  // in a corner of the screen
  owner.show();
  TProgressDialogEnhancedForm dialog(&owner);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QCoreApplication::processEvents();
  const QRect area = owner.screen()->availableGeometry();
  // Allows 2 px in total, for rounding when the sizes are odd.
  EXPECT_LE((dialog.geometry().center() - area.center()).manhattanLength(), 2)
      << dialog.geometry().x() << "," << dialog.geometry().y() << " " << dialog.width() << "x" << dialog.height()
      << " in " << area.width() << "x" << area.height();
}

namespace {

// Puts the Qt codec dialog back however a test ends.
struct ChooserRestore {
  // Copies the chooser current at construction.
  std::function<int(const QStringList &, int)> saved = AcmCodecChooser();
  // Runs even when an ASSERT leaves the test early, so later tests get the chooser back.
  ~ChooserRestore() { AcmCodecChooser() = saved; }
};

}  // namespace

TEST_F(RecordingDialog, TheSystemCodecRecordsIntoTheChosenCodecsOwnFile) {
  ChooserRestore restore;
  Options_LastUsedEncoder.Value = 0;  // ACM (Internal)
  QStringList offered;
  int defaultIndex = -1;
  // Records the list offered and the index given as default, and picks the first FLAC entry. It
  // returns −1 when there is none.
  AcmCodecChooser() = [&](const QStringList &codecs, int given) {
    offered = codecs;
    defaultIndex = given;
    for (int i = 0; i < codecs.size(); ++i)
      if (codecs[i].startsWith("FLAC")) return i;
    return -1;
  };
  VELMAP_AUDIOVIDEO_API_ShowRecordingDialog();
  // Before the codec is chosen, the name still carries the ".wav" of a plain WAV.
  EXPECT_EQ(RecordingDialogForm->LabeledEdit4->text(), "take.wav");
  RecordingDialogForm->Button1->click();
  ASSERT_EQ(RecordingState, 0) << (prompts->shown.isEmpty() ? "" : prompts->shown[0].text.toStdString());
  ASSERT_FALSE(offered.isEmpty());
  // The first entry offered is plain PCM in the recording's own format, 44100 Hz stereo.
  EXPECT_TRUE(offered[0].startsWith("PCM 16-bit, 44100 Hz, stereo")) << offered[0].toStdString();
  // The codec writes its own container: the file and the window say ".flac".
  EXPECT_EQ(RecordingDialogForm->LabeledEdit4->text(), "take.flac");
  EXPECT_TRUE(RecordDialogForm->isVisible());
  // 44100 × 2 × 4 = 352800 bytes, one second of stereo float.
  const QWORD second = 44100 * 2 * sizeof(float);
  // Waits at most 300 × 10 ms = 3 s for one second of recorded data.
  for (int i = 0; i < 300 && BASS_ChannelGetPosition(RecordHandle, BASS_POS_BYTE) < second; ++i) QThread::msleep(10);
  RecordingDialogForm->Button1->click();
  EXPECT_EQ(RecordingState, 2);
  EXPECT_TRUE(prompts->shown.isEmpty());

  const QString file = dir.filePath("take.flac");
  ASSERT_TRUE(QFileInfo::exists(file));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("take.wav")));
  HSTREAM back = BASS_StreamCreateFile(FALSE, QFile::encodeName(file).constData(), 0, 0,
                                       BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  ASSERT_NE(back, 0u) << BASS_ErrorGetCode();
  EXPECT_GE(BASS_ChannelBytes2Seconds(back, BASS_ChannelGetLength(back, BASS_POS_BYTE)), 0.9);
  // Seeks half a second in, well inside the tone, before taking the spectrum.
  ASSERT_TRUE(BASS_ChannelSetPosition(back, BASS_ChannelSeconds2Bytes(back, 0.5), BASS_POS_BYTE));
  float fft[512];
  // A 1024-point FFT gives 512 magnitudes.
  ASSERT_EQ(BASS_ChannelGetData(back, fft, BASS_DATA_FFT1024), 512 * sizeof(float));
  // 1000 × 1024 / 44100 ≈ 23.2, so the peak falls in bin 23.
  EXPECT_EQ(std::max_element(fft, fft + 512) - fft, 23);  // 1 kHz at 44.1 kHz
  BASS_StreamFree(back);

  // The next dialog starts on the codec chosen last.
  RecordingDialogForm->Button1->click();
  ASSERT_EQ(RecordingState, 0);
  // On this second start the chooser's default index points at the FLAC codec chosen the first
  // time.
  EXPECT_TRUE(offered[defaultIndex].startsWith("FLAC"));
  RecordingDialogForm->Button1->click();
}

TEST_F(RecordingDialog, ACancelledCodecDialogEndsQuietly) {
  ChooserRestore restore;
  Options_LastUsedEncoder.Value = 0;  // ACM (Internal)
  // −1 is what the chooser returns when the person cancels.
  AcmCodecChooser() = [](const QStringList &, int) { return -1; };
  VELMAP_AUDIOVIDEO_API_ShowRecordingDialog();
  RecordingDialogForm->Button1->click();
  // No take starts: the state stays stopped and no handle is held.
  EXPECT_EQ(RecordingState, 2);
  EXPECT_EQ(RecordHandle, 0u);
  EXPECT_TRUE(prompts->shown.isEmpty());
  EXPECT_EQ(RecordingDialogForm->Button1->text(), "Start Recording");
  EXPECT_FALSE(RecordDialogForm->isVisible());
  // Nothing was written, not even an empty file.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}
