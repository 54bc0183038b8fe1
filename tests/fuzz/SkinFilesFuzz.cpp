// A folder skin: the position file, the three text files, the readme and the
// bitmaps, as the skin loader reads and checks them. The input is parts
// (FuzzSplitParts); each part's first byte picks the file it becomes, and
// files no part names are missing from the folder (bitmaps then come from
// the built-in skin). Every input goes through the file readers and the
// checks with the built-in pictures decoded once; the whole load, which
// decodes all 34 pictures again, runs when a part's first byte has its top
// bit set (it is slow under the sanitizers). A skin that reads is usable: it passes validation
// again, its ramps fit, every text and row height is within its limits, and
// the lint and the window shapes take it as it is.
#include "FuzzSupport.h"
#include "core/IniFile.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinLoading.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>

namespace {

// The files a part can become: position, texts, readme, then the bitmaps.
const char *const TextFiles[] = {"velmapskin.ini", "Deck_Text.ini", "Playlist_Text.ini", "DB_Text.ini", "readme.txt"};
constexpr int TextFileCount = int(std::size(TextFiles));
constexpr int FileCount = TextFileCount + SkinBitmapCount;

QString FileNameOf(int n) {
  return n < TextFileCount ? QString::fromLatin1(TextFiles[n]) : SkinBitmapFileName(TSkinBitmapId(n - TextFileCount));
}

// Text metrics need the application object (offscreen under scripts/fuzz).
void StartOnce() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz_skin_files";
  static char *argv[] = {name, nullptr};
  static QGuiApplication *application = nullptr;
  if (application) return;
  application = new QGuiApplication(argc, argv);
  InitialiseSkinEngine();
}

QByteArray BuiltIn(const char *name) {
  QByteArray bytes;
  ReadBuiltInSkinFile(QString::fromLatin1(name), bytes);
  return bytes;
}

// A built-in picture as a skin folder holds it: a 24-bit BMP file.
QByteArray BuiltInPicture(const char *name) {
  QImage picture;
  LoadBuiltInSkinBitmap(QString::fromLatin1(name), picture);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
  return bytes;
}

QByteArray Part(int file, const QByteArray &bytes) { return QByteArray(1, char(file)) + bytes; }
constexpr int WholeLoad = 0x80;

}  // namespace

QList<QByteArray> FuzzSeeds() {
  StartOnce();
  const int volumeMask = TextFileCount + SkinBmp_Deck_VolumeBarMask;
  const int fft = TextFileCount + SkinBmp_Equalizer_FFTVisuals;
  return {
      // The built-in skin as a folder skin.
      FuzzJoinParts({Part(0, BuiltIn("velmapskin")), Part(1, BuiltIn("Deck_Text")), Part(2, BuiltIn("Playlist_Text")),
                     Part(3, BuiltIn("DB_Text"))}),
      // Masked sliders with a mask picture of their own.
      FuzzJoinParts({Part(0, BuiltIn("velmapskin") + "\n[velmapskinparameters]\nVELMAPSkin_UseMaskedSliderControls=1\n"),
                     Part(WholeLoad | volumeMask, BuiltInPicture("Deck_VolumeBar"))}),
      // Text files that set every window, and a narrow ramp picture.
      FuzzJoinParts({Part(1, "[TEXT]\nNormal=#102030\nFont=Mono\nFontHeight=-9\nFontStyle=fsBold,fsItalic\n"
                             "BitmapFontEnabled=0\n[TitleText]\nFontHeight=30\n[KHzText]\nNormal=#FFFFFF\n"),
                     Part(2, "[TEXT]\nItemHeight=22\nBitmapEnabled=1\nFontStyle=[fsUnderline]\n"),
                     Part(3, "[TEXT]\nHeaders=#000000\nItemHeight=$10\n"), Part(4, "A skin\r\nby someone\n"),
                     Part(WholeLoad | fft, BuiltInPicture("Equalizer_FFTVisuals"))}),
  };
}

namespace {

// What every usable skin must satisfy, and what the load does with it after.
void CheckUsableSkin(const TSkinData &skin) {
  FUZZ_CHECK(ValidateSkinData(skin).isEmpty());
  FUZZ_CHECK(skin.RampCount >= 0 && skin.RampCount <= SpectrumColourRampCapacity);
  for (const TSkinTextSettingsRecord &text : skin.DeckText)
    FUZZ_CHECK(text.FontHeight >= -MaxSkinFontHeight && text.FontHeight <= MaxSkinFontHeight);
  FUZZ_CHECK(skin.PlaylistText.ItemHeight >= 1 && skin.PlaylistText.ItemHeight <= MaxSkinItemHeight);
  FUZZ_CHECK(skin.DatabaseText.RowHeight >= 1 && skin.DatabaseText.RowHeight <= MaxSkinItemHeight);
  LintSkinData(skin);
  for (int form = 0; form < SkinFormCount; ++form) {
    const StringIdentStructure &root = skin.Controls[SkinFormRootControls[form]];
    SkinMaskShape(skin.Bitmaps[SkinFormMaskBitmaps[form]], root.Width, root.Height);
  }
}

// The built-in pictures, decoded once: most inputs bring none of their own.
const TSkinBitmaps &BuiltInBitmaps() {
  static const TSkinBitmaps bitmaps = [] {
    TSkinBitmaps all;
    for (int i = 0; i < SkinBitmapCount; ++i)
      LoadSkinBitmap(all[size_t(i)], QStringLiteral("Default"), SkinBitmapFileName(TSkinBitmapId(i)), false);
    return all;
  }();
  return bitmaps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartOnce();
  const QString folder = FuzzScratchFolder() + QStringLiteral("/skin/");
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  QList<int> pictures;  // bitmaps the input brings
  bool wholeLoad = false;
  for (const QByteArray &part : FuzzSplitParts(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)))) {
    if (part.isEmpty()) continue;
    const int file = (uint8_t(part[0]) & ~WholeLoad) % FileCount;
    wholeLoad = wholeLoad || (uint8_t(part[0]) & WholeLoad) != 0;
    if (file >= TextFileCount) pictures.append(file - TextFileCount);
    FuzzWriteScratchFile(QStringLiteral("skin/") + FileNameOf(file), part.mid(1));
  }

  // Every file reader and the checks, the pictures the input does not bring
  // taken from the decoded built-in ones (what a folder skin without them
  // gets, without decoding them on every run).
  try {
    TSkinData skin;
    RegisterDefaultSkinControls(skin.Controls);
    ReadSkinControlPositions(*LoadSkinIniFile(folder, QStringLiteral("velmapskin.ini"), true), skin.Controls,
                             skin.Parameters);
    BuildSkinFormControlSets(skin.Controls, skin.ControlSets);
    ReadDeckTextSettings(folder, QStringLiteral("Deck_Text.ini"), true, skin.DeckText, skin.BitmapFontEnabled);
    ReadPlaylistTextSettings(folder, QStringLiteral("Playlist_Text.ini"), true, skin.PlaylistText);
    ReadDatabaseTextSettings(folder, QStringLiteral("DB_Text.ini"), true, skin.DatabaseText);
    LoadSkinTextFile(skin.Readme, folder, QStringLiteral("readme.txt"), true);
    skin.Bitmaps = BuiltInBitmaps();
    for (int id : pictures)
      LoadSkinBitmap(skin.Bitmaps[size_t(id)], folder, SkinBitmapFileName(TSkinBitmapId(id)), true);
    if (skin.Parameters.VELMAPSkin_UseMaskedSliderControls == 0)
      for (int i = 0; i < SkinBitmapCount; ++i)
        if (IsSkinSliderMask(TSkinBitmapId(i))) skin.Bitmaps[size_t(i)] = QImage();
    if (ValidateSkinData(skin).isEmpty()) CheckUsableSkin(skin);
  } catch (const SkinLoadError &) {
    // refused with a message: what a bad skin must get
  }

  // The whole load, ramps and glyph sizes included.
  if (wholeLoad) {
    TSkinData skin;
    try {
      ReadSkinData(folder, true, 0, skin);
    } catch (const SkinLoadError &) {
      return 0;
    }
    CheckUsableSkin(skin);
  }
  return 0;
}
