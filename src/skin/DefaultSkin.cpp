#include "skin/DefaultSkin.h"

#include "core/ProgramVersionInfo.h"
#include "skin/SkinFiles.h"
#include "skin/skinunittemplatevariables.h"

#include <QDir>
#include <QColorSpace>
#include <QResource>

#include <sys/mman.h>
#include <unistd.h>

// The generated resource file of the built-in skin lives in this library;
// a static library needs its resources registered by name.
static void RegisterBuiltInSkinResources() { Q_INIT_RESOURCE(defaultskin); }

namespace {
const char *const BuiltInPrefix = ":/defaultskin/";
bool EngineInitialised = false;
}  // namespace

bool ReadBuiltInSkinFile(const QString &baseName, QByteArray &bytes) {
  InitialiseSkinEngine();
  // Base names are ASCII words; anything else cannot name a built-in file.
  for (const QChar ch : baseName)
    if (!(ch.isLetterOrNumber() || ch == QLatin1Char('_')) || ch.unicode() > 127) return false;
  if (baseName.isEmpty()) return false;
  const QResource resource(QLatin1String(BuiltInPrefix) + baseName);
  if (!resource.isValid() || !resource.data()) return false;  // no data: a folder
  // The resources are stored uncompressed: the bytes are used where they lie
  // in the program, not copied (a few megabytes at every start).
  if (resource.compressionAlgorithm() == QResource::NoCompression) {
    bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()));
    return true;
  }
  bytes = resource.uncompressedData();
  return true;
}

bool DecodeBuiltInSkinBitmap(const QString &baseName, QImage &bitmap) {
  QByteArray bytes;
  if (!ReadBuiltInSkinFile(baseName, bytes)) return false;
  QImage image;
  const bool decoded = image.loadFromData(bytes, "BMP");
  bytes.clear();
  const QResource resource(QLatin1String(BuiltInPrefix) + baseName);
  if (resource.compressionAlgorithm() == QResource::NoCompression && resource.data()) {
    // The bytes lie in the program's read-only resources: the whole pages
    // among them go back to the system, which reads them from the program
    // file again should they ever be needed (a later skin load).
    const auto pageSize = uintptr_t(sysconf(_SC_PAGESIZE));
    const auto first = uintptr_t(resource.data());
    const auto start = (first + pageSize - 1) & ~(pageSize - 1);
    const auto end = (first + uintptr_t(resource.size())) & ~(pageSize - 1);
    if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
  }
  if (!decoded) return false;
  image.setColorSpace(QColorSpace());
  bitmap = image.convertToFormat(QImage::Format_RGB32);
  return true;
}

QStringList BuiltInSkinFileNames() {
  InitialiseSkinEngine();
  return QDir(QLatin1String(BuiltInPrefix)).entryList(QDir::Files, QDir::Name);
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
