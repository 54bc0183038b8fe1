/*
 * Collects the fixture builders and process helpers that the tests share. Some write files: plain,
 * sparse, CD images with their CUE sheets, and ID3 and MP4 tag bytes. Others run external
 * programs, such as ffmpeg and the X tools, or copy the built program folder. ListenOnLoopback is
 * the shared first step of the in-test servers. Each function stands alone, with no state kept
 * between calls.
 */
#include "TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace testutil {

void WriteFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // ASSERT_* returns from this function only, so a caller goes on after a failed write, with the
  // test already marked failed.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

bool WriteSparseFile(const QString &path, qint64 holeBytes, const QByteArray &tail) {
  QFile file(path);
  // The resize extends the file without writing, leaving a hole of holeBytes. Seeking there first
  // places tail after the hole and not at the start.
  return file.open(QIODevice::WriteOnly) && file.resize(holeBytes) && file.seek(holeBytes) &&
         file.write(tail) == tail.size();
}

QByteArray ReadFile(const QString &path) {
  QFile f(path);
  // Empty on failure, the same as for an empty file.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// The child is started from a thread of its own: in the thread checker's
// build (GCC 12's runtime), the thread that has started a QProcess child
// loses its lock ordering, and every later access of the test's main thread
// would be reported as a race with the library's threads. The thread works
// on deep copies and hands back its result through an atomic, since even its
// end is no longer seen as ordered before the join.
int Run(const QStringList &argv, int timeoutMs) {
  std::vector<std::string> words;
  for (const QString &word : argv) words.push_back(word.toStdString());
  std::atomic<int> result{-1};
  std::thread([words, timeoutMs, &result] {
    QStringList args;
    for (size_t i = 1; i < words.size(); ++i) args << QString::fromStdString(words[i]);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromStdString(words.front()), args);
    // On time-out the child is killed and reaped before the QProcess is destroyed, and result
    // stays -1, as it does for a crash.
    if (!p.waitForFinished(timeoutMs)) {
      p.kill();
      p.waitForFinished();
      return;
    }
    result = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }).join();
  return result;
}

bool MakeTone(const QString &path, int frequencyHz, double seconds,
              const QStringList &extraOutputOptions) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QStringList argv{"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   QString("sine=frequency=%1:sample_rate=44100:duration=%2")
                       .arg(frequencyHz)
                       .arg(seconds)};
  argv += extraOutputOptions;
  argv << path;
  return Run(argv) == 0;
}

// Files are copied one by one from the build's program folder. Any failed mkpath or copy returns
// false at once.
bool CopyProgramFolder(const QString &folder, bool withInputPlugins) {
  const QDir built(QStringLiteral(VELMORA_PROGRAM_DIR));
  QStringList files = built.entryList({QStringLiteral("*.so")}, QDir::Files);
  files << QStringLiteral("velmap5");
  if (withInputPlugins) {
    if (!QDir().mkpath(folder + QStringLiteral("/inputplugins"))) return false;
    for (const QString &plugin : QDir(built.filePath(QStringLiteral("inputplugins"))).entryList(QDir::Files))
      files << QStringLiteral("inputplugins/") + plugin;
  }
  // The default visualisation module is part of every program folder.
  const QString modules = QStringLiteral("visplugins/default");
  if (!QDir().mkpath(folder + QLatin1Char('/') + modules)) return false;
  for (const QString &module : QDir(built.filePath(modules)).entryList(QDir::Files))
    files << modules + QLatin1Char('/') + module;
  if (!QDir().mkpath(folder)) return false;
  for (const QString &file : files) {
    const QString target = folder + QLatin1Char('/') + file;
    // QFile::copy does not overwrite, so an earlier copy of the target is removed first.
    QFile::remove(target);
    if (!QFile::copy(built.filePath(file), target)) return false;
  }
  // Once the program has run, its folder holds the freedb server list, and a
  // missing list is reported: a test that writes settings starts a program
  // that has run before.
  const QString servers = folder + QStringLiteral("/velmap5freedbservers.ini");
  if (!QFileInfo::exists(servers))
    WriteFile(servers, "freedb.freedb.org http 80 /~cddb/cddb.cgi N000.00 W000.00 Random freedb server\n");
  return true;
}

int16_t CdImageSample(const CdImageTrack &track, int frame) {
  // A stereo frame is 4 bytes, so a 2352-byte sector holds 588 frames. With 75 sectors, 44100
  // frames make one second, and at frame 22050 the level is 0.2 + 0.5*0.5 = 0.45 of full scale.
  const int frames = track.sectors * 588;
  const double level = 0.2 + 0.5 * frame / frames;
  return static_cast<int16_t>(std::lround(level * 32767 * std::sin(2 * M_PI * track.hz * frame / 44100.0)));
}

QString WriteCdImage(const QString &folder, const QString &name, const std::vector<CdImageTrack> &tracks) {
  QFile bin(folder + "/" + name + ".bin");
  if (!bin.open(QIODevice::WriteOnly)) return {};
  QByteArray cue = "FILE \"" + (name + ".bin").toUtf8() + "\" BINARY\n";
  int at = 0;
  for (size_t t = 0; t < tracks.size(); ++t) {
    const CdImageTrack &track = tracks[t];
    // INDEX times are minutes, seconds and frames at 75 sectors a second. A track starting at
    // sector 4575 gets 01:01:00.
    cue += QString::asprintf("  TRACK %02d %s\n    INDEX 01 %02d:%02d:%02d\n", int(t + 1),
                             track.hz ? "AUDIO" : "MODE1/2352", at / 75 / 60, at / 75 % 60, at % 75)
               .toUtf8();
    QByteArray data(track.sectors * 2352, '\0');
    if (track.hz) {
      for (int i = 0; i < track.sectors * 588; ++i) {
        const uint16_t s = static_cast<uint16_t>(CdImageSample(track, i));
        for (int c = 0; c < 2; ++c) {
          // Each sample goes out little-endian, low byte first, at the same value for the left and
          // the right channel.
          data[4 * i + 2 * c] = static_cast<char>(s & 0xff);
          data[4 * i + 2 * c + 1] = static_cast<char>(s >> 8);
        }
      }
    }
    if (bin.write(data) != data.size()) return {};
    at += track.sectors;
  }
  QFile sheet(folder + "/" + name + ".cue");
  if (!sheet.open(QIODevice::WriteOnly) || sheet.write(cue) != cue.size()) return {};
  return sheet.fileName();
}

uint32_t Le32(const QByteArray &bytes, int at) {
  uint32_t v = 0;
  // Assembles the value low byte first. The caller must keep at+3 inside bytes.
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
  return v;
}

uint16_t Le16(const QByteArray &bytes, int at) { return uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8)); }

namespace {
QByteArray BigEndian32(uint32_t value) {
  QByteArray bytes(4, '\0');
  // ID3v2.3 frame sizes are plain 32-bit big-endian numbers, unlike the tag header's 7-bit size.
  for (int k = 0; k < 4; ++k) bytes[k] = char((value >> (24 - 8 * k)) & 0xff);
  return bytes;
}
}  // namespace

QByteArray Id3v2Tag(const QList<QPair<QByteArray, QString>> &frames, int binaryBytes) {
  QByteArray body;
  for (const auto &frame : frames) {
    // UTF-16 with a byte-order mark (encoding 1): what version 3 knows beyond Latin-1.
    QByteArray text("\x01\xff\xfe", 3);
    // Each UTF-16 code unit is written low byte first, to match the FF FE byte-order mark.
    for (const QChar c : frame.second) text += char(c.unicode() & 0xff), text += char(c.unicode() >> 8);
    // A frame header is the 4-byte id, the 4-byte size of the text, and two zero flag bytes.
    body += frame.first + BigEndian32(uint32_t(text.size())) + QByteArray(2, '\0') + text;
  }
  if (binaryBytes > 0) {
    const QByteArray picture = QByteArray("\0image/png\0\x03\0", 14) + QByteArray(binaryBytes, '\x5a');
    body += "APIC" + BigEndian32(uint32_t(picture.size())) + QByteArray(2, '\0') + picture;
  }
  QByteArray tag("ID3\x03\0\0", 6);
  // The tag size uses 7 bits per byte, most significant first. A body of 300 bytes gives 0, 0, 2,
  // 44, since 300 = 2*128 + 44.
  for (int shift : {21, 14, 7, 0}) tag += char((body.size() >> shift) & 0x7f);
  return tag + body;
}

QByteArray Id3v1Tag(const QByteArray &title, const QByteArray &artist) {
  QByteArray tag = "TAG" + title.left(30).leftJustified(30, '\0') + artist.left(30).leftJustified(30, '\0');
  // "TAG" plus two 30-byte fields is 63 bytes. Zero padding to 127 leaves album, year and comment
  // empty, and the last byte, 255, is the genre, for 128 in all.
  return tag.leftJustified(127, '\0') + char(255);
}

QString DisplayToolOutput(QStringList argv, const QProcessEnvironment &env) {
  const QString program = argv.takeFirst();
  QString output;
  for (int attempt = 0; attempt < 5; ++attempt) {
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(program, argv);
    tool.waitForFinished(10000);
    output = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    // Only a BadWindow complaint on stderr causes a retry. After five attempts the last output is
    // returned as it is.
    if (!tool.readAllStandardError().contains("BadWindow")) break;
  }
  return output;
}

bool WaitForFirstYes(const std::function<bool()> &done, int boundMs, const std::function<bool()> &going) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    // done is asked before the bound is checked, so it runs at least once even when boundMs is 0.
    if (done()) return true;
    if (timer.elapsed() >= boundMs || !going()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int ListenOnLoopback(int backlog, int &port) {
  // port is 0 on every failure path.
  port = 0;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Binding to port 0 lets the system pick a free port, and getsockname then reads back which one.
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

QByteArray Mp4TextItem(const char *type, const QByteArray &text) {
  const auto be32 = [](quint32 n) {
    QByteArray out(4, '\0');
    qToBigEndian(n, out.data());
    return out;
  };
  // The outer atom holds an 8-byte header and a 16-byte "data" atom before the text. The data atom
  // holds its size, "data", a type of 1 and a locale of 0. For "Ab" the sizes are 26 and 18.
  return be32(quint32(8 + 16 + text.size())) + type + be32(quint32(16 + text.size())) + "data" + be32(1) +
         be32(0) + text;
}

QByteArray Mp4WithItems(QByteArray mp4, const QByteArray &items, bool InUdta) {
  QList<qsizetype> path;
  qsizetype at = 0, end = mp4.size();
  const auto size = [&](qsizetype a) { return qFromBigEndian<quint32>(mp4.constData() + a); };
  for (const char *type : {"moov", "udta", "meta", "ilst"}) {
    while (at + 8 <= end && size(at) >= 8 && mp4.mid(at + 4, 4) != type) at += size(at);
    if (at + 8 > end) return {};
    // With InUdta the walk stops at meta: the meta atom becomes "free", and the insert point
    // becomes the end of udta, which path.last() names.
    if (InUdta && QByteArray(type) == "meta") {
      mp4.replace(at + 4, 4, "free");
      end = path.last() + size(path.last());
      break;
    }
    path.append(at);
    end = at + size(at);
    // meta is a full atom, with 4 bytes of version and flags after its header, so its children
    // start 12 bytes in and not 8.
    at += QByteArray(type) == "meta" ? 12 : 8;
  }
  mp4.insert(end, items);
  // Every recorded parent starts before the insert point, so its offset is still valid and only
  // its size grows by the items' length.
  for (qsizetype a : path) qToBigEndian<quint32>(size(a) + quint32(items.size()), mp4.data() + a);
  return mp4;
}

}  // namespace testutil
