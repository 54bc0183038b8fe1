#include "skin/DefaultSkin.h"

#include "core/ProgramVersionInfo.h"
#include "skin/BuiltInSkinPixels.h"
#include "skin/SkinFiles.h"
#include "skin/SkinState.h"

#include <QDir>
#include <QResource>

#include <cstring>
#include <vector>

// The generated resource file of the built-in skin's text files lives in
// this library; a static library needs its resources registered by name.
static void RegisterBuiltInSkinResources() { Q_INIT_RESOURCE(defaultskin); }

// The pixel pack, placed in the program by BuiltInSkinPixels.cpp.
extern "C" const unsigned char VelmoraDefaultSkinPixels[];
extern "C" const unsigned char VelmoraDefaultSkinPixelsEnd[];

namespace {
const char *const BuiltInPrefix = ":/defaultskin/";
bool EngineInitialised = false;

// Base names are ASCII words; anything else cannot name a built-in file.
bool IsBuiltInBaseName(const QString &baseName) {
  for (const QChar ch : baseName)
    if (!(ch.isLetterOrNumber() || ch == QLatin1Char('_')) || ch.unicode() > 127) return false;
  return !baseName.isEmpty();
}

}  // namespace

bool ReadBuiltInSkinFile(const QString &baseName, QByteArray &bytes) {
  InitialiseSkinEngine();
  if (!IsBuiltInBaseName(baseName)) return false;
  const QResource resource(QLatin1String(BuiltInPrefix) + baseName);
  if (!resource.isValid() || !resource.data()) return false;  // no data: a folder
  // The resources are stored uncompressed: the bytes are used where they lie
  // in the program, not copied.
  if (resource.compressionAlgorithm() == QResource::NoCompression) {
    bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()));
    return true;
  }
  bytes = resource.uncompressedData();
  return true;
}

namespace {

// The pack's entries, checked once: a damaged pack (a broken build) gives no
// pictures rather than reads outside it.
struct TPixelPackIndex {
  const uchar *Pack = nullptr;
  std::vector<const TPixelPackEntry *> Entries;
};

const TPixelPackIndex &PixelPackIndex() {
  static const TPixelPackIndex index = [] {
    TPixelPackIndex result;
    const uchar *pack = VelmoraDefaultSkinPixels;
    const size_t size = size_t(VelmoraDefaultSkinPixelsEnd - VelmoraDefaultSkinPixels);
    TPixelPackHeader header{};
    if (size < sizeof(header)) return result;
    std::memcpy(&header, pack, sizeof(header));
    if (std::memcmp(header.Magic, PixelPackMagic, sizeof(header.Magic)) != 0) return result;
    if (header.Count > (size - sizeof(header)) / sizeof(TPixelPackEntry)) return result;
    result.Pack = pack;
    const auto *entries = reinterpret_cast<const TPixelPackEntry *>(pack + sizeof(header));
    for (uint32_t i = 0; i < header.Count; ++i) {
      const TPixelPackEntry &entry = entries[i];
      const uint64_t bytes = uint64_t(entry.Width) * entry.Height * 4;
      const bool fits = entry.Width > 0 && entry.Height > 0 && entry.Width <= 0x7fff && entry.Height <= 0x7fff &&
                        entry.Offset % 4 == 0 && entry.Offset <= size && bytes <= size - entry.Offset &&
                        std::memchr(entry.Name, 0, sizeof(entry.Name)) != nullptr;
      if (fits) result.Entries.push_back(&entry);
    }
    return result;
  }();
  return index;
}

}  // namespace

bool LoadBuiltInSkinBitmap(const QString &baseName, QImage &bitmap) {
  if (!IsBuiltInBaseName(baseName)) return false;
  const QByteArray name = baseName.toLatin1();
  const TPixelPackIndex &index = PixelPackIndex();
  for (const TPixelPackEntry *entry : index.Entries) {
    if (name != entry->Name) continue;
    // Read-only pixels in the program file: a change to the picture copies it.
    bitmap = QImage(index.Pack + entry->Offset, int(entry->Width), int(entry->Height), int(entry->Width) * 4,
                    QImage::Format_RGB32);
    return true;
  }
  return false;
}

QStringList BuiltInSkinFileNames() {
  InitialiseSkinEngine();
  QStringList names = QDir(QLatin1String(BuiltInPrefix)).entryList(QDir::Files, QDir::Name);
  for (const TPixelPackEntry *entry : PixelPackIndex().Entries) names << QString::fromLatin1(entry->Name);
  names.sort();
  return names;
}

QString SkinWelcomeText() {
  return QStringLiteral("Welcome to ") + ProgramVersion.ProductName + QStringLiteral(" v") +
         ProgramVersion.ProductVersion;
}

QString SkinCopyrightText() { return ProgramVersion.LegalCopyright; }

void InitialiseSkinEngine() {
  if (EngineInitialised) return;
  EngineInitialised = true;
  RegisterBuiltInSkinResources();

  SkinControls[DeckForm_SongCurrectPlayingTimeWindow].Text = QStringLiteral("00:00");
  SkinControls[DeckForm_SongTotalTimeWindow].Text = QStringLiteral("00:00");
  SkinControls[DeckForm_KbpsTextWindow].Text = QStringLiteral("000");
  SkinControls[DeckForm_KHzTextWindow].Text = QStringLiteral("44100");
  SkinControls[DeckForm_mp3modCDVideoUrlTextWindow].Text = QStringLiteral(" ");
  SkinLoaded = false;
  PressedSkinControl = Form_NullControl;

  HitTestExcludedKinds.Clear();
  for (SkinControlKind kind : {SkinControlKind::TitleBar, SkinControlKind::FrameTile, SkinControlKind::SliderThumb,
                               SkinControlKind::GraphicSource, SkinControlKind::MenuPanel, SkinControlKind::Marker,
                               SkinControlKind::Null})
    HitTestExcludedKinds.Include(kind);
  MaskedSliderControls.Clear();
  MaskedSliderControls.Include(DeckForm_VolumeImage);
  MaskedSliderControls.Include(DeckForm_PitchImage);
  MaskedSliderControls.Include(DeckForm_PosBarImage);
}
