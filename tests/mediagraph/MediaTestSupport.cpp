/*
 * Builds and checks media for the video tests. It runs ffmpeg and dvdauthor to make a video file
 * and a DVD folder, and assembles a MIDI file and MP4 free-form metadata atoms byte by byte.
 * HasTestsrcBars checks decoded pictures by sampling eight points, and WavRms checks decoded audio
 * by computing the RMS of its samples. WaitUntil polls a condition while running Qt events, and
 * Pump is WaitUntil with a condition that never holds. HeapInUse reads glibc's mallinfo2.
 */
#include "MediaTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtEndian>
#include <malloc.h>

#include <cmath>

#include "support/TestUtil.h"

namespace mediatest {

bool MakeTestVideo(const QString &path, double seconds, const QStringList &outputOptions, const QString &size) {
  const QString duration = QString::number(seconds);
  // Two lavfi inputs, picture and tone, of the same length; -shortest stops the output at the
  // shorter stream.
  QStringList argv = {"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "testsrc=size=" + size + ":rate=25:duration=" + duration, "-f", "lavfi", "-i",
                      "sine=frequency=440:duration=" + duration};
  argv << outputOptions << "-shortest" << path;
  return testutil::Run(argv) == 0;
}

QString MakeDvdFolder(const QString &folder, double seconds) {
  const QString title = folder + "/title.mpg";
  if (!MakeTestVideo(title, seconds, {"-target", "pal-dvd"},
                     QStringLiteral("720x576")))
    return QString();
  const QString dvd = folder + "/dvd";
  // dvdauthor takes its default video format from VIDEO_FORMAT, so it is set before either run.
  qputenv("VIDEO_FORMAT", "PAL");
  // The first run adds the title; the -T run then writes the table of contents, so the
  // VIDEO_TS.IFO checked below exists only after both.
  if (testutil::Run({"dvdauthor", "-o", dvd, "-t", title}) != 0) return QString();
  if (testutil::Run({"dvdauthor", "-o", dvd, "-T"}) != 0) return QString();
  const QString ifo = dvd + "/VIDEO_TS/VIDEO_TS.IFO";
  return QFile::exists(ifo) ? ifo : QString();
}

QByteArray MakeMidiFile() {
  QByteArray track;
  auto event = [&track](std::initializer_list<int> bytes) {
    for (int b : bytes) track.append(char(b));
  };
  event({0x00, 0xC0, 0x00});  // piano
  for (int note : {60, 64, 67, 72}) {
    event({0x00, 0x90, note, 0x70});
    // Delta 0x60 is 96 ticks, one quarter note at the header's division.
    event({0x60, 0x80, note, 0x40});  // 96 ticks: a beat at 120 bpm
  }
  event({0x00, 0xFF, 0x2F, 0x00});
  // Header chunk: length 6, format 0, one track, division 0x0060 (96 ticks per quarter note).
  QByteArray file("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14);
  file += "MTrk";
  const int n = int(track.size());
  // Track length, big-endian over four bytes.
  file.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
  return file + track;
}

bool WaitUntil(const std::function<bool()> &condition, int boundMs) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > boundMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return true;
}

void Pump(int ms) {
  WaitUntil([] { return false; }, ms);
}

bool HasTestsrcBars(const QImage &picture, const QRect &rect, QString *why) {
  // Left to right at the top of testsrc.
  const QRgb bars[8] = {qRgb(0, 0, 0),     qRgb(255, 0, 0), qRgb(255, 0, 255), qRgb(0, 0, 255),
                        qRgb(255, 255, 0), qRgb(0, 255, 0), qRgb(0, 255, 255), qRgb(255, 255, 255)};
  // About a 24th of the height down, at least one row: for a 240-high rect, y = top + 10.
  const int y = rect.top() + std::max(rect.height() / 24, 1);
  for (int i = 0; i < 8; ++i) {
    // Centre of the i-th eighth: for width 320, i = 0 gives x = left + 20 and i = 7 gives x = left
    // + 300.
    const int x = rect.left() + rect.width() * (2 * i + 1) / 16;
    if (!picture.valid(x, y)) {
      if (why) *why = QString("point %1,%2 outside the picture").arg(x).arg(y);
      return false;
    }
    const QRgb seen = picture.pixel(x, y);
    // Summed per-channel difference; up to 90 of a possible 765 is allowed.
    const int distance = std::abs(qRed(seen) - qRed(bars[i])) + std::abs(qGreen(seen) - qGreen(bars[i])) +
                         std::abs(qBlue(seen) - qBlue(bars[i]));
    if (distance > 90) {
      if (why)
        *why = QString("bar %1 at %2,%3 is #%4").arg(i).arg(x).arg(y).arg(seen & 0xFFFFFF, 6, 16, QChar('0'));
      return false;
    }
  }
  return true;
}

double WavRms(const QString &path) {
  const QByteArray bytes = testutil::ReadFile(path);
  // Find the data chunk.
  int at = 12;
  while (at + 8 <= bytes.size()) {
    const uint32_t size = testutil::Le32(bytes, at + 4);
    if (bytes.mid(at, 4) == "data") {
      const int begin = at + 8;
      // A size that runs past the file is clamped to the file's end.
      const int end = int(std::min<qint64>(bytes.size(), qint64(begin) + size));
      double sum = 0;
      int count = 0;
      for (int i = begin; i + 1 < end; i += 2, ++count) {
        const int16_t s = int16_t(testutil::Le16(bytes, i));
        sum += double(s) * s;
      }
      return count ? std::sqrt(sum / count) : 0;
    }
    // Chunks are padded to an even length; an odd size skips one more byte.
    at += 8 + int(size) + (size & 1);
  }
  return 0;
}

namespace {
QByteArray Atom(const char *type, const QByteArray &body) {
  QByteArray atom(4, '\0');
  // The size counts the 8-byte header as well as the body.
  qToBigEndian<quint32>(quint32(8 + body.size()), atom.data());
  return atom + QByteArray(type, 4) + body;
}
}  // namespace

uint64_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  // uordblks counts bytes in use in arenas; hblkhd counts bytes in mmapped blocks.
  return uint64_t(m.uordblks) + uint64_t(m.hblkhd);
}

QByteArray Mp4WithManyItems(QByteArray mp4, int count, bool InUdta) {
  // The data atom body holds 4 type bytes and 4 locale bytes before the value.
  const QByteArray item = Atom("----", Atom("mean", QByteArray(4, '\0') + "com.apple.iTunes") +
                                           Atom("name", QByteArray(4, '\0') + "KEY") +
                                           Atom("data", QByteArray("\0\0\0\1\0\0\0\0", 8) + "value"));
  return Mp4WithItems(std::move(mp4), item.repeated(count), InUdta);
}

}  // namespace mediatest
