// Tags read from media files, as the tag dialog and the playlist get them:
// the file is opened as a decoding stream and TAGS_Read (over TagLib) fills
// the twelve fields of the player. The first byte picks the file name's
// extension, the rest is the file. Each text is the same when read again;
// memory stays bounded and nothing hangs (libFuzzer's -rss_limit_mb and
// -timeout, set for this target by scripts/fuzz).
#include "FuzzSupport.h"
#include "BassTestSupport.h"

#include <cstring>

namespace {

const char *const Extensions[] = {".mp3", ".ogg", ".flac", ".m4a", ".wav", ".opus", ".wma", ".aiff",
                                  ".ape", ".wv",  ".mpc",  ".aac", ".mp2", ".spx",  ".tta", ".oga"};
constexpr int ExtensionCount = int(std::size(Extensions));
const char *const Fields[] = {"%TITL", "%ARTI", "%ALBM", "%GNRE", "%YEAR", "%CMNT",
                              "%TRCK", "%COMP", "%COPY", "%SUBT", "%AART", "%DISC"};

void StartOnce() {
  static const bool started = BASS_Init(0, 44100, 0, nullptr, nullptr) != 0 && TAGS_SetUTF8(TRUE);
  if (!started) FuzzFail("the no-sound device does not start");
}

}  // namespace

QList<QByteArray> FuzzSeeds() {
  QTemporaryDir dir;
  QList<QByteArray> seeds;
  const QStringList tags = {"-metadata", "title=Caf\u00e9 Song", "-metadata", "artist=Band", "-metadata",
                            "album=Album", "-metadata", "genre=Rock", "-metadata", "date=1999",
                            "-metadata", "track=3/12", "-metadata", "comment=Seed", "-metadata", "composer=C"};
  const struct {
    const char *name;
    int extension;
  } media[] = {{"a.mp3", 0}, {"a.ogg", 1}, {"a.flac", 2}, {"a.m4a", 3}, {"a.wav", 4}, {"a.opus", 5}};
  int n = 0;
  for (const auto &m : media) {
    const QString name = QString::number(n++) + QLatin1String(m.name);
    const std::string path = basstest::MakeSine(dir, name, 440, 0.1, tags);
    if (path.empty()) continue;
    seeds << QByteArray(1, char(m.extension)) + FuzzReadFile(QString::fromStdString(path));
  }
  // An item list whose item has a 64-bit size that wraps past the end when
  // added to its offset: the atom walk checks every size without overflow.
  const std::string m4a = basstest::MakeSine(dir, "wrap.m4a", 440, 0.1, tags);
  const QByteArray wrapped = basstest::Mp4WithItems(FuzzReadFile(QString::fromStdString(m4a)), basstest::Mp4WrappingItem());
  if (!wrapped.isEmpty()) seeds << QByteArray(1, char(3)) + wrapped;
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  StartOnce();
  const QString name = QStringLiteral("tagged") + QLatin1String(Extensions[data[0] % ExtensionCount]);
  const QByteArray path =
      FuzzWriteScratchFile(name, QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1))).toUtf8();
  const HSTREAM h = BASS_StreamCreateFile(FALSE, path.constData(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  if (!h) return 0;
  for (const char *field : Fields) {
    const char *text = TAGS_Read(h, field);
    FUZZ_CHECK(text != nullptr);
    const QByteArray first(text);
    FUZZ_CHECK(first == QByteArray(TAGS_Read(h, field)));
  }
  BASS_StreamFree(h);
  return 0;
}
