#pragma once
// Station and title texts of Internet streams, from the sound library's tag
// texts: ICY and HTTP response headers, Ogg comments, WMA tags and the ICY
// metadata text (META). The parsers write ShoutcastStationName, ShoutcastMETA
// (under ShoutcastMutex), ShoutcastStationNameKnown and BitRateKbps; they run
// on the connect thread and on the sound library's sync thread.
//
// Tag lists are zero-terminated UTF-8 lines ended by an empty line; META is a
// single zero-terminated text. A null pointer does nothing. Nothing here reads
// past a terminator, whatever the station sends.
#include <QString>
#include <QStringList>

// Splits a tag list into its lines (at most a bounded number of lines and
// bytes, so a list without its closing empty line still ends). Lines are
// UTF-8; with EightBitFallback a line that is not is read as CP1252.
QStringList SplitTagList(const char *Tags, bool EightBitFallback = false);

// True when Line begins with Prefix (without regard to case); Value := the
// rest of the line trimmed of blanks. Otherwise Value := "" and false.
bool GetHeaderValue(const QString &Prefix, const QString &Line, QString &Value);

// The title inside a META text such as "StreamTitle='A - B';StreamUrl='';":
// the text after "StreamTitle=" and its opening quote up to the first ";"
// after it (or the end), without a closing quote; "" when there is none.
QString ShoutcastMetaStreamTitle(const QString &Meta);

// What the header block handed to the download callback shows as the
// connection's status text: its first line, except the response's status
// line ("HTTP/1.0 200 OK", "ICY 200 OK"), which is protocol, not a text of
// the station; "" then, and for null.
QString DownloadStatusText(const char *Headers);

void ParseIcyHeaders(const char *Tags);
void ParseHttpHeaders(const char *Tags);
void ParseOggComments(const char *Tags);
void ParseWmaTags(const char *Tags);
void ParseShoutcastMeta(const char *Meta);

// The same on lines already split (tests and callers holding copies).
void ParseIcyHeaderLines(const QStringList &Lines);
void ParseHttpHeaderLines(const QStringList &Lines);
void ParseOggCommentLines(const QStringList &Lines);
void ParseWmaTagLines(const QStringList &Lines);
