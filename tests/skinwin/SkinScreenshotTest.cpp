// The deck drawn with the built-in skin, saved as a picture in the build folder
// (skinwin-deck.png, skinwin-equalizer.png, skinwin-playlist.png,
// skinwin-library.png) for a look by eye.
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinWindow.h"
#include "skin/SkinVisualEffects.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Distinct colours in a picture: a window drawn from the skin has many.
int ColourCount(const QImage &image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  return int(colours.size());
}

TEST(SkinScreenshot, WindowsDrawnWithTheBuiltInSkin) {
  QTemporaryDir dir;
  InitialiseSkinEngine();
  // Points the executable path into the temporary folder, which is deleted when dir goes out of
  // scope; it is cleared again at the end of the test.
  SetProgramExecutablePath(dir.path() + QStringLiteral("/velmap5"));
  InitSettingsTable();
  // Keeps the previous prompts so they can be put back once the test ends.
  auto previous = SetPrompts(std::make_unique<RecordingPrompts>());
  FirstSkinUnload = true;

  TSkinUnitTemplateForm deck, equalizer, playlist, library;
  TSkinForms forms;
  forms.Library = &library;
  forms.Deck = &deck;
  forms.Equalizer = &equalizer;
  forms.PlaylistEditor = &playlist;
  // All four form pointers must be set before this call; the test stops here if the skin did not
  // load.
  LoadSkin(QStringLiteral("Default"), forms);
  ASSERT_TRUE(SkinLoaded);

  // A deck in the middle of a song.
  SetControlText(DeckForm_SongArtistWindow, QStringLiteral("Velmora Test Artist"));
  // A non-ASCII letter checks that the title window draws more than plain ASCII.
  SetControlText(DeckForm_SongTitleWindow, QString::fromUtf8("Caf\u00e9 Song (Live)"));
  SetControlText(DeckForm_SongCurrectPlayingTimeWindow, QStringLiteral(" 01:23"));
  SetControlText(DeckForm_SongTotalTimeWindow, QStringLiteral("-02:41"));
  SetControlText(DeckForm_KbpsTextWindow, QStringLiteral("192"));
  SetControlText(DeckForm_KHzTextWindow, QStringLiteral("44100"));
  SetControlText(DeckForm_PlayerStatusWindow, QStringLiteral("Playing"));
  SetControlText(DeckForm_mp3modCDVideoUrlTextWindow, QStringLiteral("MP3"));
  SkinControls[DeckForm_PlayPauseStateImage].MouseState = 0;
  SetControlValue(DeckForm_PosBarImage, 34);
  SkinControls[DeckForm_StereoButton].MouseState = 3;
  SkinControls[DeckForm_MP3Button].MouseState = 3;
  SkinControls[DeckForm_TitleBarImage].MouseState = 3;
  for (int i = 0; i < 10; ++i) {
    // Equalizer band sliders sit at every second id. Their values follow a sine around 50, for
    // example i = 4 gives sin ≈ -0.757, 30 × that ≈ -22.7, and int truncates it to -22, so the
    // value is 28.
    SetControlValue(EqualizerForm_EQBand1Image + 2 * i, 50 + int(30 * std::sin(i)));
    FFT10BandValues[i] = 80 - 7 * i;
  }
  // The bars fall from 90 by one per band and are clamped at 0 from band 90 on.
  for (int i = 0; i < 128; ++i) FFT128BandValues[i] = std::max(0, 90 - i);
  Options_DeckCurrentVisualEffect.Value = 0;
  Options_EQCurrentVisualEffect.Value = 3;
  SetControlValueRaw(EqualizerForm_EQLeftVolLevelCanvas, 70);
  SetControlValueRaw(EqualizerForm_EQRightVolLevelCanvas, 55);

  const struct {
    TSkinUnitTemplateForm *form;
    const char *file;
  } shots[] = {{&deck, "skinwin-deck.png"}, {&equalizer, "skinwin-equalizer.png"}, {&playlist, "skinwin-playlist.png"},
                {&library, "skinwin-library.png"}};
  // Each window is rendered off screen at its form's size. More than 8 colours rules out a blank
  // or single-colour picture, and the file lands in the build folder.
  for (const auto &shot : shots) {
    const QImage image = shot.form->RenderSkinForm();
    EXPECT_EQ(image.size(), shot.form->size());
    EXPECT_GT(ColourCount(image), 8) << shot.file;
    EXPECT_TRUE(image.save(QStringLiteral(VELMORA_BINARY_DIR "/") + QLatin1String(shot.file))) << shot.file;
  }
  EXPECT_EQ(deck.size(), QSize(SkinControls[DeckForm_MainImage].Width, SkinControls[DeckForm_MainImage].Height));

  // Global skin state and the prompts are put back so later tests start unloaded.
  SkinLoaded = false;
  SetPrompts(std::move(previous));
  SetProgramExecutablePath(QString());
}

}  // namespace
