/*
 * Turns the sound library's tag texts into station details and the current stream title. Each
 * ParseX entry splits a NUL-separated tag list with SplitTagList. A line parser then matches
 * case-insensitive prefixes through GetHeaderValue, and ICY and HTTP headers share
 * ParseCommonIcyLine. Station fields are written while ShoutcastMutex is held. Titles go through
 * SetStreamTitle, which takes that mutex itself, so it is called only after a parser's own lock is
 * released. META texts are decoded whole and cut down to the StreamTitle value.
 */
#include "engine/StreamMetadata.h"

#include <cstring>
#include <limits>
#include <mutex>

#include "core/CommonRoutines.h"
#include "engine/EngineApi.h"

namespace {

// Bounds of one tag list: far above any real header block.
constexpr int MaxTagLines = 1024;
// 65536 bytes. Single texts use the same cap with strnlen, so no read goes past this many bytes
// looking for a terminator.
constexpr size_t MaxTagLineBytes = 64 * 1024;

// A header's number, or 0 when it is not a number that fits the bit rate.
int16_t BitRateNumber(const QString &Value, int Divisor = 1) {
  bool ok = false;
  // toLongLong fails on text that is not an integer or that overflows, which gives 0 here.
  qlonglong number = Value.toLongLong(&ok);
  if (!ok) return 0;
  // Divided before the range check, so "128000" with Divisor 1000 fits as 128, while "40000" alone
  // exceeds 32767 and gives 0. Division truncates, so "127999" gives 127.
  number /= Divisor;
  if (number < std::numeric_limits<int16_t>::min() || number > std::numeric_limits<int16_t>::max())
    return 0;
  return static_cast<int16_t>(number);
}

QString ServerTypeOf(const QString &Value) {
  bool ok = false;
  // "0" gives a private server and "1" a public one; anything else, including non-numeric text,
  // gives the unknown type.
  int type = Value.toInt(&ok);
  if (ok && type == 0) return QStringLiteral("Private Server");
  if (ok && type == 1) return QStringLiteral("Public Server");
  return QStringLiteral("Unknown type");
}

// The prefixes ICY and HTTP headers share, first match wins. True when the
// line was one of them.
bool ParseCommonIcyLine(const QString &Line, ShoutcastStationNameType &Station) {
  QString value;
  // Callers hold ShoutcastMutex while this writes into Station and the known flag.
  if (GetHeaderValue("icy-notice1:", Line, value)) {
    Station.Notice1 = value;
  } else if (GetHeaderValue("icy-notice2:", Line, value)) {
    Station.Notice2 = value;
  } else if (GetHeaderValue("icy-name:", Line, value)) {
    Station.Name = value;
    // Only the name marks the station as known; the other fields leave the flag as it was.
    ShoutcastStationNameKnown = true;
  } else if (GetHeaderValue("icy-genre:", Line, value)) {
    Station.Genre = value;
  } else if (GetHeaderValue("icy-url:", Line, value)) {
    Station.StationURL = value;
  } else if (GetHeaderValue("icy-metaint:", Line, value)) {
    Station.MetaInterval = value;
  } else if (GetHeaderValue("icy-pub:", Line, value)) {
    Station.ServerType = ServerTypeOf(value);
  } else {
    return false;
  }
  return true;
}

void SetStreamTitle(const QString &Title) {
  // Not re-entrant: std::mutex would deadlock if the caller already held ShoutcastMutex.
  std::lock_guard<std::mutex> lock(ShoutcastMutex);
  ShoutcastMETA.StreamTitle = Title;
}

}  // namespace

QStringList SplitTagList(const char *Tags, bool EightBitFallback) {
  QStringList lines;
  if (!Tags) return lines;
  const char *line = Tags;
  // Stops at the empty line (a NUL right after the previous terminator), after MaxTagLines lines,
  // or below at an unterminated over-long line.
  while (*line && lines.size() < MaxTagLines) {
    size_t length = strnlen(line, MaxTagLineBytes);
    lines.append(EightBitFallback ? DecodeFileText(QByteArray(line, static_cast<qsizetype>(length)))
                                  : QString::fromUtf8(line, static_cast<qsizetype>(length)));
    if (length == MaxTagLineBytes) break;  // no terminator within bounds: stop here
    // Skips this line's terminator to the first byte of the next line.
    line += length + 1;
  }
  return lines;
}

bool GetHeaderValue(const QString &Prefix, const QString &Line, QString &Value) {
  // Case-insensitive, so "GENRE=" also matches "genre=". For example, prefix "icy-br:" on "ICY-BR:
  // 128 " gives "128".
  if (Line.startsWith(Prefix, Qt::CaseInsensitive)) {
    Value = Line.mid(Prefix.size()).trimmed();
    return true;
  }
  Value.clear();
  return false;
}

QString ShoutcastMetaStreamTitle(const QString &Meta) {
  static const QString key = QStringLiteral("StreamTitle=");
  qsizetype keyAt = Meta.indexOf(key, 0, Qt::CaseInsensitive);
  if (keyAt < 0) return QString();
  qsizetype start = keyAt + key.size();
  // Trace on "StreamTitle='A - B';StreamUrl='';": start moves past the 12-character key and the
  // quote to 13. End finds the ';' at 19 and steps back over the quote to 18, giving "A - B". A
  // title that contains ';' is cut there.
  if (start < Meta.size() && (Meta[start] == '\'' || Meta[start] == '"')) ++start;
  qsizetype end = Meta.indexOf(';', start);
  if (end < 0) end = Meta.size();
  if (end > start && (Meta[end - 1] == '\'' || Meta[end - 1] == '"')) --end;
  return Meta.mid(start, end - start);
}

QString DownloadStatusText(const char *Headers) {
  if (!Headers) return QString();
  const QString line =
      QString::fromUtf8(Headers, static_cast<qsizetype>(strnlen(Headers, MaxTagLineBytes)));
  if (line.startsWith(QLatin1String("HTTP/"), Qt::CaseInsensitive) ||
      line.startsWith(QLatin1String("ICY "), Qt::CaseInsensitive))
    return QString();
  return line;
}

void ParseIcyHeaderLines(const QStringList &Lines) {
  // One lock covers the whole list, so readers see all of a header block's fields at once.
  std::lock_guard<std::mutex> lock(ShoutcastMutex);
  for (const QString &line : Lines) {
    if (ParseCommonIcyLine(line, ShoutcastStationName)) continue;
    QString value;
    if (GetHeaderValue("icy-br:", line, value)) {
      // Only ICY headers set the numeric rate.
      BitRateKbps = BitRateNumber(value);
      ShoutcastStationName.BitRate = value;
    }
  }
}

void ParseHttpHeaderLines(const QStringList &Lines) {
  std::lock_guard<std::mutex> lock(ShoutcastMutex);
  for (const QString &line : Lines) {
    if (ParseCommonIcyLine(line, ShoutcastStationName)) continue;
    QString value;
    if (GetHeaderValue("ice-audio-info:", line, value))
      ShoutcastStationName.AudioInfo = value;
    else if (GetHeaderValue("icy-description:", line, value))
      ShoutcastStationName.Description = value;
    else if (GetHeaderValue("Server:", line, value))
      ShoutcastStationName.ServerSoftware = value;
    else if (GetHeaderValue("icy-br:", line, value))
      ShoutcastStationName.BitRate = value;  // the text only; the number comes from ICY
  }
}

void ParseOggCommentLines(const QStringList &Lines) {
  QString artist, title;
  {
    std::lock_guard<std::mutex> lock(ShoutcastMutex);
    for (const QString &line : Lines) {
      QString value;
      // encoder= is skipped before the title checks.
      if (GetHeaderValue("encoder=", line, value)) continue;
      if (GetHeaderValue("title=", line, value))
        title = value;
      else if (GetHeaderValue("artist=", line, value))
        artist = value;
      else if (GetHeaderValue("album=", line, value))
        continue;
      else if (GetHeaderValue("GENRE=", line, value))
        ShoutcastStationName.Genre = value;
      else if (GetHeaderValue("comment=", line, value))
        ShoutcastStationName.Notice1 = value;
      // DURATION=, SONGTYPE=, OVERLAY=, TRACKNUMBER= and the rest are ignored.
    }
  }
  // Set on every call, so a list with no artist or title lines still gives " - ".
  SetStreamTitle(artist + " - " + title);
}

void ParseWmaTagLines(const QStringList &Lines) {
  QString artist, title;
  {
    std::lock_guard<std::mutex> lock(ShoutcastMutex);
    for (const QString &line : Lines) {
      QString value;
      if (GetHeaderValue("author=", line, value)) {
        artist = value;
      } else if (GetHeaderValue("title=", line, value)) {
        title = value;
      } else if (GetHeaderValue("Bitrate=", line, value)) {
        // WMA gives bits per second.
        BitRateKbps = BitRateNumber(value, 1000);
        ShoutcastStationName.BitRate = value;
      }
      // WM/Genre= and copyright= are ignored.
    }
  }
  // As with Ogg, the lock above has ended before this call.
  SetStreamTitle(artist + " - " + title);
}

// Many stations still send their names in 8-bit text: UTF-8 when it is,
// else CP1252. Ogg and WMA comments are UTF-8 by their formats.
void ParseIcyHeaders(const char *Tags) {
  if (Tags) ParseIcyHeaderLines(SplitTagList(Tags, true));
}
void ParseHttpHeaders(const char *Tags) {
  if (Tags) ParseHttpHeaderLines(SplitTagList(Tags, true));
}
void ParseOggComments(const char *Tags) {
  if (Tags) ParseOggCommentLines(SplitTagList(Tags));
}
void ParseWmaTags(const char *Tags) {
  if (Tags) ParseWmaTagLines(SplitTagList(Tags));
}

void ParseShoutcastMeta(const char *Meta) {
  if (!Meta) return;
  // One text, never a list: only its own terminator bounds it.
  // Titles come as UTF-8 or, from many stations, as Latin-1/CP1252.
  SetStreamTitle(ShoutcastMetaStreamTitle(
      DecodeFileText(QByteArray(Meta, static_cast<qsizetype>(strnlen(Meta, MaxTagLineBytes))))));
}
