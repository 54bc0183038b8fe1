// Stream headers and metadata as the engine gets them from the sound
// library: ICY and HTTP header lists, Ogg comments and WMA tags (texts ended
// by a zero each, the list by an empty one), the META text and the download
// callback's header block. The first byte picks the parser; the bytes are
// handed over as given with the list's closing empty text added (whatever
// zeros they hold themselves), in a block of their own so that reading past
// the end is caught. The splitter keeps within its bounds, the title it
// finds lies within the META text.
#include "FuzzSupport.h"
#include "core/CommonRoutines.h"
#include "engine/StreamMetadata.h"
#include "engine/EngineApi.h"

#include <cstring>
#include <vector>

namespace {
QByteArray Pick(char parser, const char *text, size_t length) {
  return QByteArray(1, parser) + QByteArray(text, qsizetype(length));
}
}  // namespace

QList<QByteArray> FuzzSeeds() {
  static const char icy[] = "ICY 200 OK\0icy-notice1:<BR>a notice\0icy-name:Radio\0icy-genre:Jazz\0"
                            "icy-url:http://radio.example\0icy-pub:1\0icy-br:128\0icy-metaint:8192\0";
  static const char http[] = "HTTP/1.0 200 OK\0Server: Icecast 2.4\0icy-description:Live\0"
                             "ice-audio-info:bitrate=96\0icy-br:96\0";
  static const char ogg[] = "encoder=x\0TITLE=Song\0ARTIST=Band\0GENRE=Rock\0comment=c\0";
  static const char wma[] = "author=Band\0title=Song\0Bitrate=64000\0WM/Genre=Pop\0";
  static const char meta[] = "StreamTitle='Band - Song';StreamUrl='';";
  return {Pick(0, icy, sizeof icy - 1), Pick(1, http, sizeof http - 1), Pick(2, ogg, sizeof ogg - 1),
          Pick(3, wma, sizeof wma - 1), Pick(4, meta, sizeof meta - 1), Pick(5, http, sizeof http - 1)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  std::vector<char> text(data + 1, data + size);
  text.push_back('\0');
  text.push_back('\0');
  const char *tags = text.data();
  switch (data[0] % 6) {
    case 0: ParseIcyHeaders(tags); break;
    case 1: ParseHttpHeaders(tags); break;
    case 2: ParseOggComments(tags); break;
    case 3: ParseWmaTags(tags); break;
    case 4: {
      ParseShoutcastMeta(tags);
      const QString meta = DecodeFileText(QByteArray(tags));
      FUZZ_CHECK(meta.contains(ShoutcastMetaStreamTitle(meta)));
      break;
    }
    default: {
      const QString status = DownloadStatusText(tags);
      FUZZ_CHECK(status.isEmpty() || QString::fromUtf8(tags).startsWith(status));
      break;
    }
  }
  // Every line the splitter gives is text of the list, in order.
  const QStringList lines = SplitTagList(tags);
  FUZZ_CHECK(lines.size() <= 1024);
  size_t at = 0;
  for (const QString &line : lines) {
    FUZZ_CHECK(at < text.size());
    const size_t length = strnlen(tags + at, text.size() - at);
    FUZZ_CHECK(length > 0 && line == QString::fromUtf8(tags + at, qsizetype(length)));
    at += length + 1;
  }
  return 0;
}
