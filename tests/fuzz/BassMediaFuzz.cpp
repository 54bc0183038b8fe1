// Damaged media through libbass.so: streams from memory and from files
// (with and without prescan) and modules (always prescanned), opened as
// decoding channels and pulled for at most two seconds of sound, then once
// more after a seek to the middle. The first byte picks the way in and the
// file name's extension; the rest is the medium. What opens has a sane
// format, and no read gives more than was asked for.
#include "FuzzSupport.h"
#include "BassTestSupport.h"

#include <cstring>
#include <vector>

namespace {

const char *const Extensions[] = {".mp3", ".ogg", ".wav", ".flac", ".m4a", ".opus", ".aiff", ".wma",
                                  ".mod", ".xm",  ".it",  ".s3m",  ".mtm", ".mp2",  ".aac",  ".bin"};
constexpr int ExtensionCount = int(std::size(Extensions));
enum Way { StreamFromMemory, StreamFromFile, ModuleFromMemory, ModuleFromFile };

uint8_t Pick(Way way, bool prescan, int extension) {
  return uint8_t(way | (prescan ? 4 : 0) | (extension << 3));
}

// Pulls at most bytes of floats; every read within what was asked.
void Pull(DWORD handle, size_t bytes) {
  std::vector<float> buffer(4096);
  size_t pulled = 0;
  while (pulled < bytes) {
    const DWORD asked = DWORD(buffer.size() * sizeof(float));
    const DWORD got = BASS_ChannelGetData(handle, buffer.data(), asked | BASS_DATA_FLOAT);
    if (got == DWORD(-1) || got == 0) break;
    FUZZ_CHECK(got <= asked);
    pulled += got;
  }
}

// The tag texts a channel can give, walked to their ends.
void ReadTags(DWORD handle) {
  static const DWORD lists[] = {BASS_TAG_OGG, BASS_TAG_APE, BASS_TAG_MP4, BASS_TAG_WMA};
  for (DWORD type : lists)
    for (const char *text = BASS_ChannelGetTags(handle, type); text && *text; text += strlen(text) + 1) {
    }
  static const DWORD texts[] = {BASS_TAG_MUSIC_NAME, BASS_TAG_MUSIC_MESSAGE, BASS_TAG_MUSIC_INST,
                                BASS_TAG_MUSIC_SAMPLE};
  for (DWORD type : texts)
    if (const char *text = BASS_ChannelGetTags(handle, type)) (void)strlen(text);
  BASS_ChannelGetTags(handle, BASS_TAG_ID3);
  BASS_ChannelGetTags(handle, BASS_TAG_ID3V2);
}

void StartOnce() {
  static const bool started = BASS_Init(0, 44100, 0, nullptr, nullptr) != 0;
  if (!started) FuzzFail("the no-sound device does not start");
}

}  // namespace

QList<QByteArray> FuzzSeeds() {
  QTemporaryDir dir;
  QList<QByteArray> seeds;
  const struct {
    const char *name;
    QStringList options;
    int extension;
  } media[] = {{"a.mp3", {}, 0}, {"a.ogg", {}, 1}, {"a.wav", {}, 2}, {"a.flac", {}, 3}, {"a.m4a", {}, 4},
               {"a.opus", {}, 5}, {"a.mp3", {"-metadata", "title=Song", "-metadata", "artist=Band"}, 0}};
  int n = 0;
  for (const auto &m : media) {
    const QString name = QString::number(n++) + QLatin1String(m.name);
    const std::string path = basstest::MakeSine(dir, name, 440, 0.2, m.options);
    if (path.empty()) continue;  // no ffmpeg: the module seeds remain
    const QByteArray bytes = FuzzReadFile(QString::fromStdString(path));
    seeds << QByteArray(1, char(Pick(StreamFromMemory, false, m.extension))) + bytes
          << QByteArray(1, char(Pick(StreamFromFile, true, m.extension))) + bytes;
  }
  const QByteArray module = FuzzReadFile(QString::fromStdString(basstest::WriteModule(dir, QStringLiteral("a.mod"), "Seed")));
  seeds << QByteArray(1, char(Pick(ModuleFromMemory, true, 8))) + module
        << QByteArray(1, char(Pick(ModuleFromFile, true, 8))) + module;
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  StartOnce();
  const Way way = Way(data[0] & 3);
  const bool prescan = (data[0] & 4) != 0 || way == ModuleFromMemory || way == ModuleFromFile;
  const QString name = QStringLiteral("medium") + QLatin1String(Extensions[(data[0] >> 3) % ExtensionCount]);
  const uint8_t *medium = data + 1;
  const size_t length = size - 1;
  // The memory ways read the bytes in place, from a block of their own so
  // that any read past the end is caught.
  std::vector<uint8_t> memory(medium, medium + length);
  const DWORD flags = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | (prescan ? BASS_STREAM_PRESCAN : 0);
  DWORD handle = 0;
  switch (way) {
    case StreamFromMemory: handle = BASS_StreamCreateFile(TRUE, memory.data(), 0, length, flags); break;
    case ModuleFromMemory: handle = BASS_MusicLoad(TRUE, memory.data(), 0, DWORD(length), flags, 0); break;
    case StreamFromFile:
    case ModuleFromFile: {
      const QByteArray path =
          FuzzWriteScratchFile(name, QByteArray(reinterpret_cast<const char *>(medium), qsizetype(length))).toUtf8();
      handle = way == StreamFromFile ? BASS_StreamCreateFile(FALSE, path.constData(), 0, 0, flags)
                                     : BASS_MusicLoad(FALSE, path.constData(), 0, 0, flags, 0);
      break;
    }
  }
  if (!handle) {
    FUZZ_CHECK(BASS_ErrorGetCode() != 0);
    return 0;
  }
  BASS_CHANNELINFO info{};
  FUZZ_CHECK(BASS_ChannelGetInfo(handle, &info));
  FUZZ_CHECK(info.freq > 0 && info.chans > 0);
  ReadTags(handle);
  // At most two seconds, at most 4 MB, however the header describes it.
  const size_t cap = std::min<size_t>(size_t(2) * info.freq * info.chans * sizeof(float), size_t(4) << 20);
  Pull(handle, cap);
  const QWORD total = BASS_ChannelGetLength(handle, BASS_POS_BYTE);
  if (total != QWORD(-1) && total > 0) {
    BASS_ChannelSetPosition(handle, total / 2, BASS_POS_BYTE);
    Pull(handle, cap / 4);
  }
  if (way == ModuleFromMemory || way == ModuleFromFile) BASS_MusicFree(handle);
  else BASS_StreamFree(handle);
  return 0;
}
