// The visuals window with the built-in skin: layout, menu, drops, clicks and
// the module's life with the window and with playback.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "engine/EngineApi.h"
#include "deck/PlayPlaylistEntry.h"
#include "visuals/FullScreenBar.h"
#include "deck/PlayerCommands.h"
#include "deck/DeckWindow.h"
#include "visuals/VisualsScreen.h"
#include "plugins/VisualPluginHost.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinLoading.h"
#include "skin/SkinState.h"
#include "visuals/VisTestSupport.h"
#include "MediaTestSupport.h"
#include "engine/BassPlayback.h"
#include "engine/SubRipSubtitles.h"
#include "engine/VideoPlayback.h"
#include "support/TestUtil.h"

using namespace vistest;

namespace {

class VisualsScreen : public VisHostTest {
protected:
  void SetUp() override {
    VisHostTest::SetUp();
    if (HasFatalFailure()) return;
    InitialiseSkinEngine();
    FirstSkinUnload = true;
    FirstShowPending = false;  // the window alone, after the start-up phase
    savedHooks = VisualsVideoHooks();
    CreateVisualsScreenForm();
    ASSERT_TRUE(VisualsScreenForm);
    form = VisualsScreenForm;
    forms.Deck = &deck;
    forms.VisualsScreen = form;
    forms.VisualsDrawingPanel = form->VisualsScreenDrawingPanel;
    savedForms = SkinForms;
    SkinForms = forms;
    LoadSkin(QStringLiteral("Default"), forms);
    ASSERT_TRUE(SkinLoaded);
    RegisterSkinControlHandlers();
    deck.show();
    form->resize(300, 240);
    auto &hooks = VisualsVideoHooks();
    hooks.ChooseSubtitlesFile = [this](const QString &, const QString &) { return chosenSubtitles; };
    for (auto [name, member] : std::initializer_list<std::pair<const char *, std::function<void()> TVisualsVideoHooks::*>>{
             {"DVDNextChapter", &TVisualsVideoHooks::DVDNextChapter},
             {"DVDPreviousChapter", &TVisualsVideoHooks::DVDPreviousChapter},
             {"DVDNormalSpeed", &TVisualsVideoHooks::DVDNormalSpeed},
             {"DVDFastForward", &TVisualsVideoHooks::DVDFastForward},
             {"DVDRewind", &TVisualsVideoHooks::DVDRewind},
             {"DVDShowTitleMenu", &TVisualsVideoHooks::DVDShowTitleMenu},
             {"DVDShowRootMenu", &TVisualsVideoHooks::DVDShowRootMenu},
             {"UnloadSubtitles", &TVisualsVideoHooks::UnloadSubtitles}}) {
      const QString call = QString::fromLatin1(name);
      hooks.*member = [this, call] {
        videoCalls << call;
        if (call == "UnloadSubtitles") SubtitlesLoaded = false;
      };
    }
    hooks.SetVideoAspectMode = [this](int mode) { videoCalls << QStringLiteral("SetVideoAspectMode %1").arg(mode); };
    hooks.DVDSelectButtonAtPoint = [this](const QPoint &p) {
      videoCalls << QStringLiteral("DVDSelectButtonAtPoint %1 %2").arg(p.x()).arg(p.y());
    };
    hooks.DVDActivateButtonAtPoint = [this](const QPoint &p) {
      videoCalls << QStringLiteral("DVDActivateButtonAtPoint %1 %2").arg(p.x()).arg(p.y());
    };
    hooks.LoadSubtitles = [this](const QString &name) {
      videoCalls << "LoadSubtitles " + name;
      SubtitleFileName = name;
      SubtitlesLoaded = true;
    };
  }
  void TearDown() override {
    CurrentMediaType = VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE;
    delete VisualsScreenForm;
    SkinForms = savedForms;
    FirstSkinUnload = true;
    UnloadSkin(forms);
    VisualsVideoHooks() = savedHooks;
    SubtitlesLoaded = false;
    VisHostTest::TearDown();
  }
  void Play() {
    PlayPlaylistEntry(PlayEntry_PlaySelected);
    ASSERT_EQ(PlayState.load(), 0);
  }
  QPoint AreaPoint(int x, int y) const { return QPoint(x, y); }

  TVisualsScreenForm *form = nullptr;
  TSkinUnitTemplateForm deck;
  TSkinForms forms, savedForms;
  TVisualsVideoHooks savedHooks;
  QStringList videoCalls;
  QString chosenSubtitles;
};

TEST_F(VisualsScreen, DrawingPanelFillsTheFrameOrTheWholeWindow) {
  EXPECT_EQ(form->VisualsScreenDrawingPanel->geometry(), VisualsDrawingPanelRect(form->size()));
  const QRect inside = VisualsDrawingPanelRect(form->size());
  EXPECT_EQ(inside.left(), SkinControls[VisualsScreenForm_VisExVerticalLeftImage].Width);
  EXPECT_EQ(inside.top(), SkinControls[VisualsScreenForm_VisExTitleBarLeftImage].Height);
  EXPECT_EQ(form->VisualsScreenDrawingPaintBox->size(), inside.size());

  // Escape in windowed mode does nothing; full screen covers the window and
  // Escape leaves it.
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_FALSE(form->FullScreen());
  form->FullscreenDisplay->trigger();
  EXPECT_TRUE(form->FullScreen());
  EXPECT_EQ(form->VisualsScreenDrawingPanel->geometry(), form->rect());
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_FALSE(form->FullScreen());
}

TEST_F(VisualsScreen, MenuHasItsEntriesAndRoutesThemToTheVideoCalls) {
  const struct {
    QAction *action;
    const char *caption;
    const char *call;
  } entries[] = {
      {form->FullscreenDisplay, "Fullscreen Display", nullptr},
      {form->SubTitlesOptions, "Subtitles Options", nullptr},
      {form->Loadsubtitles, "Load Subtitles...", nullptr},
      {form->ShowHideSubtitles, "Show Subtitles", nullptr},
      {form->ViewType1, "Aspect Ratio", nullptr},
      {form->LetterBox1, "Letter Box", "SetVideoAspectMode 1"},
      {form->Stretched1, "Stretched", "SetVideoAspectMode 0"},
      {form->Cropped1, "Crop", "SetVideoAspectMode 2"},
      {form->DVDControls, "DVD Controls", nullptr},
      {form->GotoChapter, "Go To", nullptr},
      {form->NextChapter, "Next Chapter", "DVDNextChapter"},
      {form->PreviousChapter, "Previous Chapter", "DVDPreviousChapter"},
      {form->PlaySpeed, "Play Speed", nullptr},
      {form->NormalSpeed, "Normal Speed", "DVDNormalSpeed"},
      {form->FastForward, "Fast Forward", "DVDFastForward"},
      {form->Rewind, "Rewind", "DVDRewind"},
      {form->TitleMenu, "Title Menu", "DVDShowTitleMenu"},
      {form->RootMenu, "Root Menu", "DVDShowRootMenu"},
  };
  EXPECT_TRUE(form->LetterBox1->isChecked());
  for (const auto &e : entries) {
    SCOPED_TRACE(e.caption);
    ASSERT_TRUE(e.action);
    EXPECT_EQ(e.action->text(), QString::fromUtf8(e.caption));
    if (!e.call) continue;
    videoCalls.clear();
    e.action->trigger();
    EXPECT_EQ(videoCalls, QStringList(e.call));
  }
  EXPECT_TRUE(form->Cropped1->isChecked());
  EXPECT_FALSE(form->LetterBox1->isChecked());
}

// A right click opens the menu with "Fullscreen Display" checked exactly when
// full screen.
TEST_F(VisualsScreen, RightClickOpensTheMenuShowingTheFullScreenState) {
  form->show();
  for (bool full : {false, true}) {
    SCOPED_TRACE(full);
    if (full) form->EnterFullScreen();
    QTest::mouseClick(form->VisualsScreenDrawingPaintBox, Qt::RightButton, {}, QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->PopupMenu1->isVisible(); }, 2000));
    EXPECT_EQ(form->FullscreenDisplay->isChecked(), full);
    form->PopupMenu1->hide();
  }
  form->LeaveFullScreen();
}

TEST_F(VisualsScreen, SubtitlesAreLoadedRefusedUnloadedAndReloaded) {
  // Cancelled: nothing changes.
  chosenSubtitles.clear();
  form->Loadsubtitles->trigger();
  EXPECT_TRUE(videoCalls.isEmpty());
  // Another extension.
  chosenSubtitles = "/tmp/film.txt";
  const int before = prompts->shown.size();
  form->Loadsubtitles->trigger();
  ASSERT_EQ(prompts->shown.size(), before + 1);
  EXPECT_EQ(prompts->shown.last().text, "Unsupported subtitles file type");
  EXPECT_TRUE(videoCalls.isEmpty());
  // A SubRip file replaces the loaded subtitles and checks "Show Subtitles".
  form->ShowHideSubtitles->setChecked(false);
  chosenSubtitles = "/tmp/film.SRT";
  form->Loadsubtitles->trigger();
  EXPECT_EQ(videoCalls, QStringList({"UnloadSubtitles", "LoadSubtitles /tmp/film.SRT"}));
  EXPECT_TRUE(form->ShowHideSubtitles->isChecked());
  EXPECT_TRUE(SubtitlesVisible);
  // Unchecking unloads; checking again reloads the last file.
  videoCalls.clear();
  form->ShowHideSubtitles->trigger();
  EXPECT_EQ(videoCalls, QStringList({"UnloadSubtitles"}));
  EXPECT_FALSE(SubtitlesVisible);
  videoCalls.clear();
  form->ShowHideSubtitles->trigger();
  EXPECT_EQ(videoCalls, QStringList({"UnloadSubtitles", "LoadSubtitles /tmp/film.SRT"}));
  EXPECT_TRUE(SubtitlesVisible);
  // A dropped file is taken as subtitles.
  videoCalls.clear();
  form->FormDropFiles({"/tmp/other.srt", "/tmp/ignored.srt"});
  EXPECT_EQ(videoCalls, QStringList({"UnloadSubtitles", "LoadSubtitles /tmp/other.srt"}));
}

TEST_F(VisualsScreen, ShowingRunsTheModuleIntoTheDrawingAreaAndHidingStopsIt) {
  ASSERT_NO_FATAL_FAILURE(Play());
  RecordingModule record(Module("recording"));
  form->hide();  // the skin load may have shown it
  Options_VisExCurrentPluginName.Value = "tests\\recording.svp";
  form->show();
  ASSERT_TRUE(SoniqueVisThreadRunning());
  EXPECT_EQ(form->VisPluginDisplayName, "Recording test module");
  form->Timer1Timer();
  EXPECT_EQ(GetControlText(VisualsScreenForm_VisExTextWindow), "Recording test module");
  // The first picture has the start size, the next the panel's; a picture
  // of the panel's size may show before the module's first frame in it.
  const QSize panel = form->VisualsScreenDrawingPanel->size();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QImage picture = form->VisualsScreenDrawingPaintBox->Picture();
        return picture.size() == panel && (picture.pixel(0, 0) & 0xFFFFFF) == 0x336699u;
      },
      5000));
  EXPECT_EQ(form->VisualsScreenDrawingPaintBox->Picture().pixel(0, 0) & 0xFFFFFF, 0x336699u);

  // A left press reaches the module, unless a video plays; then moving and
  // releasing drive the DVD menu buttons.
  QTest::mouseClick(form->VisualsScreenDrawingPaintBox, Qt::LeftButton, {}, QPoint(12, 34));
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_mtVIDEOStream;
  QTest::mouseClick(form->VisualsScreenDrawingPaintBox, Qt::LeftButton, {}, QPoint(56, 78));
  QMouseEvent move(QEvent::MouseMove, QPointF(9, 8), form->VisualsScreenDrawingPaintBox->mapToGlobal(QPointF(9, 8)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form->VisualsScreenDrawingPaintBox, &move);
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_mtStream;
  EXPECT_EQ(record.Calls().filter("Clicked"), QStringList({"Clicked 12 34 1"}));
  EXPECT_TRUE(videoCalls.contains("DVDActivateButtonAtPoint 56 78"));
  EXPECT_TRUE(videoCalls.contains("DVDSelectButtonAtPoint 9 8"));

  form->hide();
  EXPECT_FALSE(SoniqueVisThreadRunning());
  EXPECT_FALSE(RenderThreadAlive());
  EXPECT_TRUE(record.Calls().last().startsWith("SaveSettings"));
}

// Stopping playback keeps the module: a left press on a stopped player
// reaches it and its effect is drawn, and nothing rewrites vis.ini at a stop
// or a play.
TEST_F(VisualsScreen, StoppedPlayerKeepsTheModuleAndHandsItClicks) {
  ASSERT_NO_FATAL_FAILURE(Play());
  RecordingModule record(Module("recording"));
  form->hide();
  Options_VisExCurrentPluginName.Value = "tests\\recording.svp";
  form->show();
  ASSERT_TRUE(SoniqueVisThreadRunning());
  ASSERT_TRUE(WaitUntil([&] { return !form->VisualsScreenDrawingPaintBox->Picture().isNull(); }));
  record.Reset();
  VELMAP_AUDIOVIDEO_API_Stop();
  ASSERT_EQ(PlayState.load(), 2);
  form->Timer1Timer();
  EXPECT_TRUE(SoniqueVisThreadRunning()) << "the module is kept while the window shows";
  ASSERT_TRUE(WaitUntil([] { return SoniqueVisRenderThreadSleeping(); }));
  const uint64_t rendered = SoniqueVisFramesRendered.load();
  QTest::mouseClick(form->VisualsScreenDrawingPaintBox, Qt::LeftButton, {}, QPoint(21, 22));
  EXPECT_EQ(record.Calls().filter("Clicked"), QStringList({"Clicked 21 22 1"}));
  EXPECT_TRUE(WaitUntil([&] { return SoniqueVisFramesRendered.load() > rendered; })) << "the click is drawn";
  ASSERT_NO_FATAL_FAILURE(Play());
  form->Timer1Timer();
  VELMAP_AUDIOVIDEO_API_Stop();
  form->Timer1Timer();
  EXPECT_TRUE(record.Calls().filter("Settings").isEmpty()) << record.Calls().filter("Settings").join(", ").toStdString();
}

// While nothing changes for it the timer rests, playing or not; the module
// runs on all the while. A module that could not start is not tried again
// at every tick.
TEST_F(VisualsScreen, TimerRestsWhileItHasNothingToDo) {
  form->hide();
  form->show();
  EnableVisualsTimer(true);
  form->Timer1Timer();
  EXPECT_TRUE(SoniqueVisThreadRunning());
  EXPECT_FALSE(form->Timer1->isActive());

  ASSERT_NO_FATAL_FAILURE(Play());
  form->Timer1Timer();
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_TRUE(SoniqueVisThreadRunning());

  form->hide();
  Options_VisExCurrentPluginName.Value = "tests\\missing.svp";
  form->show();
  EXPECT_FALSE(SoniqueVisThreadRunning());
  form->Timer1Timer();
  EXPECT_FALSE(form->Timer1->isActive()) << "a module that failed is not started at every tick";
  VELMAP_AUDIOVIDEO_API_Stop();
}

// Whatever the resting timer's tick would act on wakes it, and the deck's
// tick (WakeRestingTimers) hands the deck's state to the module's thread at
// once.
TEST_F(VisualsScreen, WhatItsTickFollowsWakesTheRestingTimer) {
  form->show();
  EnableVisualsTimer(true);
  form->Timer1Timer();
  ASSERT_FALSE(form->Timer1->isActive());
  const QString name = form->VisPluginDisplayName;
  ASSERT_FALSE(name.isEmpty());
  const struct {
    const char *change;
    std::function<void()> apply;
    bool deckShown, wakes;
  } changes[] = {
      {"the deck minimised", [this] { deck.showMinimized(); WakeRestingTimers(); }, false, false},
      {"the deck restored", [this] { deck.showNormal(); WakeRestingTimers(); }, true, false},
      {"the text window changed", [] { SetControlText(VisualsScreenForm_VisExTextWindow, QStringLiteral("x"));
                                       WakeRestingTimers(); }, true, true},
      {"the window shown again", [this] { form->hide(); form->show(); }, true, false},
  };
  for (const auto &c : changes) {
    c.apply();
    EXPECT_EQ(SoniqueVisDeckShown(), c.deckShown) << c.change;
    EXPECT_EQ(form->Timer1->isActive(), c.wakes) << c.change;
    form->Timer1Timer();
    EXPECT_EQ(GetControlText(VisualsScreenForm_VisExTextWindow), name) << c.change;
    EXPECT_TRUE(SoniqueVisThreadRunning()) << c.change;
    EXPECT_FALSE(form->Timer1->isActive()) << c.change;
  }
  // With nothing to do, the deck's tick leaves it resting.
  WakeRestingTimers();
  EXPECT_FALSE(form->Timer1->isActive());
}

// Minimised or hidden, the window's module draws nothing and its thread does
// not wake; restored, it draws again.
TEST_F(VisualsScreen, NoFrameIsDrawnWhileTheWindowIsMinimisedOrHidden) {
  ASSERT_NO_FATAL_FAILURE(Play());
  RecordingModule record(Module("recording"));
  form->hide();
  Options_VisExCurrentPluginName.Value = "tests\\recording.svp";
  form->show();
  ASSERT_TRUE(WaitUntil([&] { return record.Calls().filter("Render").size() >= 3; }));
  for (bool minimise : {true, false}) {
    SCOPED_TRACE(minimise ? "minimised" : "hidden");
    if (minimise) form->showMinimized();
    else form->hide();
    QTest::qWait(100);  // a frame under way ends
    const qsizetype renders = record.Calls().filter("Render").size();
    const uint64_t wakeups = SoniqueVisThreadWakeups.load();
    QTest::qWait(300);
    EXPECT_EQ(record.Calls().filter("Render").size(), renders) << "frames drawn";
    EXPECT_EQ(SoniqueVisThreadWakeups.load(), wakeups) << "the render thread woke";
    EXPECT_FALSE(form->Timer1->isActive());
    form->showNormal();
    EXPECT_TRUE(WaitUntil([&] { return record.Calls().filter("Render").size() > renders + 2; })) << "drawing again";
  }
}

}  // namespace

namespace {

// A video with SubRip lines beside it, played through the engine: its
// pictures fill the drawing area with testsrc's bars and the cue's two lines
// stand over the lower part of the picture.
// Rows of a label's picture over a plain background that hold a pixel far
// from it (the text), as first and last row; {-1, -1} when none.
std::pair<int, int> InkRows(QLabel *label, QRgb background) {
  QImage image(label->size(), QImage::Format_RGB32);
  image.fill(background);
  label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  std::pair<int, int> rows{-1, -1};
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 60) {
        if (rows.first < 0) rows.first = y;
        rows.second = y;
        break;
      }
  return rows;
}

// A subtitle line is drawn whole inside its label: the descenders of
// "gjpqy_" reach below the baseline and nothing of them is cut, as the same
// label made taller shows; and the white text reads over a white picture.
TEST_F(VisualsScreen, SubtitleLinesKeepTheirDescendersAndReadOverWhite) {
  form->resize(700, 560);
  for (const int pictureHeight : {120, 240, 480}) {
    form->PlaceSubtitleLabels(QRect(0, 0, pictureHeight * 4 / 3, pictureHeight));
    QLabel *label = form->SubtitlesPanel1a;
    const QRect line = label->geometry();
    ASSERT_EQ(line, SubtitlePanelLayout(QRect(0, 0, pictureHeight * 4 / 3, pictureHeight)).Panel1);
    label->setText(QStringLiteral("gjpqy_"));
    const std::pair<int, int> inLine = InkRows(label, qRgb(0, 0, 0));
    // The same text with room to spare above and below it.
    label->setGeometry(line.adjusted(0, -line.height(), 0, line.height()));
    const std::pair<int, int> roomy = InkRows(label, qRgb(0, 0, 0));
    label->setText(QStringLiteral("ace"));
    const std::pair<int, int> noDescenders = InkRows(label, qRgb(0, 0, 0));
    label->setGeometry(line);
    ASSERT_GE(inLine.first, 0) << pictureHeight;
    EXPECT_GT(roomy.second, noDescenders.second) << pictureHeight << ": below the baseline";
    EXPECT_EQ(inLine.second - inLine.first, roomy.second - roomy.first) << pictureHeight << ": nothing cut";

    // Over white, the letters stand out all the same.
    label->setText(QStringLiteral("gjpqy_"));
    const std::pair<int, int> overWhite = InkRows(label, qRgb(255, 255, 255));
    EXPECT_GE(overWhite.first, 0) << pictureHeight << ": white text over white is lost";
  }
}

// A line wider than the picture is wrapped, never cut: at the window's
// default size (a wide film letter-boxed into its 400 x 120 area) every
// character shows, in rows of a legible height while they fit, the second
// line right under the first and both inside the drawing area. A word wider
// than the picture is broken; lines too long for the room get lower rows.
TEST_F(VisualsScreen, ASubtitleLineThatDoesNotFitIsWrappedNotCut) {
  form->resize(480, 200);
  const QRect area = form->VisualsScreenDrawingPanel->rect();
  ASSERT_EQ(area.size(), QSize(400, 120));
  const QRect picture(93, 0, 213, 120);
  form->PlaceSubtitleLabels(picture);
  ASSERT_TRUE(DeckHooks().ShowSubtitles);
  const QString longLine = QString("Hold on. ").repeated(33).trimmed();  // 296 characters
  const struct {
    const char *name;
    QString line1, line2, joiner;
    bool legible;
  } cases[] = {
      {"words", "I thought we would be there by now, so we could rest a while", "Not yet.", " ", true},
      {"one long word", "Donaudampfschifffahrtsgesellschaftskapitaen", "", "", true},
      {"two lines at the length cap", longLine, longLine, " ", false},
  };
  TSubtitleLabel *first = form->SubtitlesPanel1a, *second = form->SubtitlesPanel2a;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    DeckHooks().ShowSubtitles(c.line1, c.line2);  // as the deck's timer does
    const QStringList rows = first->Rows();
    EXPECT_GT(rows.size(), 1);
    EXPECT_EQ(rows.join(c.joiner), c.line1) << "every character shows";
    EXPECT_EQ(second->Rows().join(c.joiner), c.line2);
    EXPECT_EQ(first->height(), rows.size() * first->RowHeight());
    EXPECT_EQ(second->height(), std::max<int>(1, second->Rows().size()) * second->RowHeight());
    EXPECT_EQ(second->y(), first->geometry().bottom() + 1);
    EXPECT_TRUE(area.contains(first->geometry())) << first->y();
    EXPECT_TRUE(area.contains(second->geometry())) << second->geometry().bottom();
    if (c.legible) {
      EXPECT_GE(first->RowHeight(), MinimumSubtitleLineHeight);
    }
    EXPECT_GE(first->RowHeight(), SmallestSubtitleRowHeight);
    // Drawn: the ink runs down over more than one row.
    const std::pair<int, int> ink = InkRows(first, qRgb(0, 0, 0));
    EXPECT_GT(ink.second - ink.first, first->RowHeight());
  }
  // One row each: the panels of the layout, moved up into the drawing area.
  DeckHooks().ShowSubtitles("Short", "Lines");
  const TSubtitlePanelLayout layout = SubtitlePanelLayout(picture);
  EXPECT_EQ(first->size(), layout.Panel1.size());
  EXPECT_EQ(second->size(), layout.Panel2.size());
  EXPECT_EQ(second->geometry().bottom(), std::min(layout.Panel2.bottom(), area.bottom()));
  EXPECT_EQ(second->y(), first->geometry().bottom() + 1);
  const QImage shot = form->grab().toImage();
  EXPECT_TRUE(shot.save(QStringLiteral(VELMORA_BINARY_DIR "/visuals-subtitles-default-size.png")));
}

TEST_F(VisualsScreen, VideoPicturesAndSubtitleLinesShowInTheDrawingArea) {
  ConnectVisualsScreenToVideo();
  const QString video = dir.filePath("film.mpg");
  ASSERT_TRUE(mediatest::MakeTestVideo(video, 3.0, {"-c:v", "mpeg2video", "-q:v", "2", "-c:a", "mp2"}));
  testutil::WriteFile(dir.filePath("film.srt"), "1\r\n00:00:01,000 --> 00:00:02,900\r\nFirst row\r\nSecond row\r\n");
  form->show();
  form->resize(400, 330);
  SubtitlesVisible = true;
  CurrentFileName = video;
  ASSERT_TRUE(VELMAP_AUDIOVIDEO_API_OpenCurrentFile());
  ASSERT_EQ(CurrentMediaType.load(), VELMAP_AUDIOVIDEO_API_mtVIDEOStream);
  ASSERT_TRUE(SubtitlesLoaded) << "the .srt beside the video is loaded with it";
  VELMAP_AUDIOVIDEO_API_Play();
  TVisualsDrawingArea *area = form->VisualsScreenDrawingPaintBox;
  ASSERT_TRUE(WaitUntil([&] { return area->Picture().size() == area->size(); }));
  int width = 0, height = 0;
  QRect picture;
  ASSERT_TRUE(FitVideoWindow(width, height, picture));
  QString why;
  EXPECT_TRUE(mediatest::HasTestsrcBars(area->Picture(), picture, &why)) << why.toStdString();
  EXPECT_FALSE(SoniqueVisThreadRunning()) << "the module draws nothing over a video";
  form->VisPluginDisplayName = QStringLiteral("Some module");
  form->Timer1Timer();
  EXPECT_EQ(GetControlText(VisualsScreenForm_VisExTextWindow), "Some module") << "the name stays over a film";
  // No hint comes up over the film, not even the window's own.
  form->setToolTip(QStringLiteral("a control's hint"));
  QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), area->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(area, &help);
  EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
  form->setToolTip(QString());

  SeekVideo(VideoHandle, 2);
  VELMAP_AUDIOVIDEO_API_UpdatePosition();
  ASSERT_TRUE(DeckHooks().ShowSubtitles);
  DeckHooks().ShowSubtitles(SubtitleLine1, SubtitleLine2);  // as the deck's timer does
  EXPECT_EQ(form->SubtitlesPanel1a->text(), "First row");
  EXPECT_EQ(form->SubtitlesPanel2a->text(), "Second row");
  EXPECT_TRUE(form->SubtitlesPanel1a->isVisible());
  const TSubtitlePanelLayout layout = SubtitlePanelLayout(picture);
  EXPECT_EQ(form->SubtitlesPanel1a->geometry(), layout.Panel1);
  EXPECT_EQ(form->SubtitlesPanel2a->geometry(), layout.Panel2);
  // The text is drawn over the picture: white pixels inside the first panel
  // (near white: the letters' edges are smoothed; the colour bars under them
  // each lack one channel).
  const QImage shot = form->VisualsScreenDrawingPanel->grab().toImage();
  int white = 0;
  for (int y = layout.Panel1.top(); y < layout.Panel1.bottom(); ++y)
    for (int x = layout.Panel1.left(); x < layout.Panel1.right(); ++x) {
      const QRgb pixel = shot.valid(x, y) ? shot.pixel(x, y) : 0;
      if (std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) >= 200) ++white;
    }
  EXPECT_GT(white, 10);

  // Another aspect mode from the menu fits the picture again.
  form->Stretched1->trigger();
  ASSERT_TRUE(FitVideoWindow(width, height, picture));
  EXPECT_EQ(picture, QRect(QPoint(), area->size()));
  EXPECT_TRUE(mediatest::HasTestsrcBars(area->Picture(), picture, &why)) << why.toStdString();
  form->LetterBox1->trigger();

  VELMAP_AUDIOVIDEO_API_Stop();
  EXPECT_FALSE(area->Picture().isNull()) << "a stopped film keeps its picture";
  VELMAP_AUDIOVIDEO_API_CloseCurrentFile();
  EXPECT_TRUE(area->Picture().isNull()) << "a closed film leaves no picture behind";
  // With the film gone the window's module runs again.
  form->Timer1Timer();
  EXPECT_TRUE(SoniqueVisThreadRunning());
  EXPECT_EQ(GetControlText(VisualsScreenForm_VisExTextWindow), "Velmora Templates");
  EXPECT_FALSE(SubtitlesLoaded);
  EXPECT_FALSE(form->SubtitlesPanel1a->isVisible());
  VideoPictureHooks() = {};
  SubtitlePanelHooks() = {};
}

}  // namespace

namespace {

TEST(FullScreenBar, StandsCentredAtTheBottomOfTheScreen) {
  EXPECT_EQ(FullScreenBarPosition(QSize(1920, 1080), QSize(600, 60)), QPoint(660, 1018));
  EXPECT_EQ(FullScreenBarPosition(QSize(1024, 768), QSize(484, 109)), QPoint(270, 657));
  EXPECT_EQ(FullScreenBarPosition(QSize(101, 50), QSize(100, 60)), QPoint(0, -12));
}

// In full screen a pointer low on the screen brings the bar up, a pointer
// higher up takes it away, and so does another window becoming active.
TEST_F(VisualsScreen, FullScreenBarFollowsThePointerAndHidesOnDeactivation) {
  CreateFullScreenControlsForm();
  ASSERT_NE(FullScreenControlsForm, nullptr);
  forms.FullScreenBar = FullScreenControlsForm;
  SkinForms = forms;
  LoadSkin(QStringLiteral("Default"), forms);
  TFullScreenControlsForm *bar = FullScreenControlsForm;
  EXPECT_EQ(bar->size(), QSize(SkinControls[FullScreenForm_FSMainImage].Width,
                               SkinControls[FullScreenForm_FSMainImage].Height));
  EXPECT_FALSE(bar->isVisible()) << "not shown by the skin load";
  form->show();
  const QRect normal = form->geometry();
  form->EnterFullScreen();
  const QRect screen = bar->screen()->geometry();
  EXPECT_EQ(form->geometry(), screen) << "full screen covers the screen";
  EXPECT_EQ(form->VisualsScreenDrawingPanel->geometry(), QRect(QPoint(), screen.size()));
  form->VisualsScreenDrawingPaintBoxMouseMove(10, screen.height() - 3);
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->pos(), screen.topLeft() + FullScreenBarPosition(screen.size(), bar->size()));
  form->VisualsScreenDrawingPaintBoxMouseMove(10, 10);
  EXPECT_FALSE(bar->isVisible());
  form->VisualsScreenDrawingPaintBoxMouseMove(10, screen.height() - 3);
  ASSERT_TRUE(bar->isVisible());
  bar->FormDeactivate();
  EXPECT_FALSE(bar->isVisible());
  // Leaving full screen with Escape takes the bar away too.
  form->VisualsScreenDrawingPaintBoxMouseMove(10, screen.height() - 3);
  ASSERT_TRUE(bar->isVisible());
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_FALSE(form->FullScreen());
  EXPECT_FALSE(bar->isVisible()) << "the bar stays on top of the desktop";
  form->EnterFullScreen();
  // Out of full screen the pointer does not bring it up.
  form->LeaveFullScreen();
  EXPECT_EQ(form->geometry(), normal) << "the window gets its place back";
  form->VisualsScreenDrawingPaintBoxMouseMove(10, screen.height() - 3);
  EXPECT_FALSE(bar->isVisible());
  delete FullScreenControlsForm;
  forms.FullScreenBar = nullptr;
  SkinForms.FullScreenBar = nullptr;
}

}  // namespace
