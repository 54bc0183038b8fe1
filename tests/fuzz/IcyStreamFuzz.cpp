// The ICY metadata splitter of the sound library, fed as a download arrives:
// the first two bytes give the metadata interval (0: none), the third the
// size of the pieces, the rest is the stream. Every byte is audio, a length
// byte or metadata; each text is at most 255 * 16 bytes; the titles waiting
// for their audio stay few however many the stream holds.
#include "FuzzSupport.h"
#include "IcyStream.h"

#include <algorithm>

using bass::IcySplitter;
using bass::IcyTitleQueue;

namespace {
QByteArray Stream(uint16_t interval, uint8_t piece, const QByteArray &body) {
  QByteArray out;
  out.append(char(interval & 0xFF)).append(char(interval >> 8)).append(char(piece));
  return out + body;
}

// Audio of the interval, then a title block, count times.
QByteArray Blocks(int interval, int count, const char *title) {
  QByteArray body;
  for (int i = 0; i < count; ++i) {
    body += QByteArray(interval, char('a' + i % 26));
    QByteArray meta = QByteArray("StreamTitle='") + title + QByteArray::number(i) + "';";
    const int blocks = int((meta.size() + 15) / 16);
    meta.resize(blocks * 16, '\0');
    body += char(blocks);
    body += meta;
  }
  return body;
}
}  // namespace

QList<QByteArray> FuzzSeeds() {
  return {Stream(16, 7, Blocks(16, 4, "Band - Song ")), Stream(1, 1, Blocks(1, 6, "T")),
          Stream(0, 64, QByteArray(200, 'x')), Stream(8192, 255, Blocks(8192, 2, "Long enough "))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  const size_t interval = size_t(data[0]) | (size_t(data[1]) << 8);
  const size_t piece = std::max<size_t>(1, data[2]);
  const uint8_t *stream = data + 3;
  const size_t length = size - 3;

  IcySplitter splitter(interval);
  IcyTitleQueue titles;
  size_t audio = 0, metaBytes = 0, texts = 0;
  const auto toAudio = [&](const uint8_t *, size_t n) {
    FUZZ_CHECK(n > 0);
    audio += n;
    return true;
  };
  const auto toMeta = [&](std::string text) {
    FUZZ_CHECK(text.size() <= IcySplitter::kMaxMetaBytes);
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    ++texts;
    metaBytes += text.size();
    titles.Push(audio, std::move(text));
    FUZZ_CHECK(titles.Count() <= IcyTitleQueue::kMaxPendingTitles);
    FUZZ_CHECK(titles.Bytes() <= IcyTitleQueue::kMaxPendingTitles * IcySplitter::kMaxMetaBytes);
  };
  for (size_t at = 0; at < length; at += piece) FUZZ_CHECK(splitter.Feed(stream + at, std::min(piece, length - at), toAudio, toMeta));
  if (interval == 0) {
    FUZZ_CHECK(audio == length && texts == 0);
  } else {
    // Whole rounds of audio, length byte and metadata: never more audio
    // than the interval allows for the bytes seen.
    FUZZ_CHECK(audio <= length && audio <= (texts + 1) * interval);
    FUZZ_CHECK(audio + metaBytes + texts <= length);
  }
  // The decoder at the end takes every waiting title, in order.
  std::string title;
  size_t taken = 0;
  while (titles.TakeReached(int64_t(audio), &title)) ++taken;
  FUZZ_CHECK(titles.Count() == 0 && titles.Bytes() == 0 && taken <= IcyTitleQueue::kMaxPendingTitles);
  return 0;
}
