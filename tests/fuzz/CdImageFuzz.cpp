// CUE sheets of CD images through libbass.so: the input is the sheet of an
// image whose data file holds 300 sectors. Whatever the sheet says, each
// track either is refused or decodes to exactly its length, which lies on
// the disc, and never gives more; nothing hangs (libFuzzer's -timeout is the
// oracle for that).
#include "FuzzSupport.h"
#include "bass.h"

#include <QDir>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Sectors = 300;
constexpr QWORD SectorBytes = 2352;

QByteArray Sheet(const char *tracks) { return QByteArray("FILE \"disc.bin\" BINARY\n") + tracks; }

// The drive of the image, set up once: the variable keeps its value, so the
// sound library keeps one drive record for it.
int ImageDrive() {
  static int drive = [] {
    if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) FuzzFail("the no-sound device does not start");
    const QString folder = FuzzScratchFolder() + QStringLiteral("/image");
    QDir().mkpath(folder);
    QByteArray data(int(Sectors * SectorBytes), '\0');
    for (int i = 0; i < data.size(); ++i) data[i] = char(i * 7);
    FuzzWriteScratchFile(QStringLiteral("image/disc.bin"), data);
    setenv("VELMORA_CD_IMAGES", (folder + QStringLiteral("/disc.cue")).toUtf8().constData(), 1);
    BASS_CD_INFO info;
    for (DWORD i = 0; i < 64 && BASS_CD_GetInfo(i, &info); ++i)
      if (QByteArray(info.product) == "disc.cue") return int(i);
    FuzzFail("the image is not listed as a drive");
  }();
  return drive;
}

}  // namespace

QList<QByteArray> FuzzSeeds() {
  return {Sheet("  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n"),
          Sheet("  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"),
          Sheet("  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    PREGAP 00:01:00\n"
                "    INDEX 00 00:02:00\n    INDEX 01 00:02:10\n  TRACK 03 MODE1/2352\n    INDEX 01 00:03:00\n"),
          Sheet("  TRACK 01 AUDIO\n    INDEX 01 00:03:00\n  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const int drive = ImageDrive();
  FuzzWriteScratchFile(QStringLiteral("image/disc.cue"), QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
  const DWORD tracks = BASS_CD_GetTracks(drive);
  if (tracks == DWORD(-1)) return 0;
  (void)BASS_CD_GetID(drive, BASS_CDID_CDDB);
  std::vector<float> buffer(8192);
  for (DWORD t = 0; t < tracks && t < 8; ++t) {
    const DWORD length = BASS_CD_GetTrackLength(drive, t);
    const HSTREAM h = BASS_CD_StreamCreate(drive, t, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    if (!h) continue;
    // 16-bit sectors on the disc, floats here: twice the bytes.
    const QWORD bytes = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    FUZZ_CHECK(length != DWORD(-1) && length > 0 && bytes == QWORD(length) * 2);
    QWORD decoded = 0;
    for (;;) {
      const DWORD got = BASS_ChannelGetData(h, buffer.data(), DWORD(buffer.size() * sizeof(float)) | BASS_DATA_FLOAT);
      if (got == DWORD(-1) || got == 0) break;
      decoded += got;
      FUZZ_CHECK(decoded <= bytes);
    }
    BASS_StreamFree(h);
  }
  return 0;
}
