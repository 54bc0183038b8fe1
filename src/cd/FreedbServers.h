#pragma once
// The freedb server list: at most 100 servers, kept in the program folder's
// "velmap5freedbservers.ini" (plain text, one server a line: host, type
// word, port, path, latitude, longitude and description, separated by one
// blank), a built-in list of twelve, and the list a server publishes.
//
// Threads. Main thread only.
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

#include "cd/FreedbClient.h"

struct freedbServerStructure {
  QString host;
  TServerType1 serverType = TServerType1::HTTP;
  int protocolLevel = 5;
  QString port;
  QString path;
  QString latitude;
  QString longitude;
  QString description;
};

constexpr int MaxfreedbServers = 100;

struct freedbServersStructure {
  int count = 0;
  QVector<freedbServerStructure> servers = QVector<freedbServerStructure>(MaxfreedbServers);
};

extern freedbServersStructure freedbServers;

QString freedbServersFileName();
// One server line read (fields by single blanks; a field with no blank after
// it is empty, the description excepted; a line without any blank is a host
// name alone, an HTTP server on port 80 with the usual path) and written.
void SetServerVariablesFromString(freedbServerStructure &Server, const QString &Line);
QString freedbServerLine(const freedbServerStructure &Server);
// The server's settings into the client (a port that is no number is 80).
void SetCDDBComponentServerVariables(TCDDBConnect &Client, const freedbServerStructure &Server);
void ResetServerListToDefault(QStringList &Lines);
// A line that names a server: its host is not blank.
bool IsfreedbServerLine(const QString &Line);
// Parses the lines that name a server (the first 100 of them) into
// freedbServers and keeps Options_freedbLastUsedServer within the list; a
// line without a host is passed over, so the list saved and read again is
// the same list.
void UpdatefreedbServersFromLines(const QStringList &Lines);
// Every change of freedbServers is marked where it is made: the settings
// autosave writes the file a moment after the count moved.
void MarkfreedbServersChanged();
uint64_t freedbServersChangeCount();

// Reads the list file. A file that cannot be read or holds no server is
// reported as damaged and the built-in list used; a damaged file's bytes are
// first kept in a backup. A missing file gives the built-in list: silently on
// the program's first start, else told as missing. The messages wait until
// the start-up is done (ShowStartUpMessage).
void LoadfreedbServersFromFile(bool FirstStart = false);
void SavefreedbServersToFile();
// Replaces the list by the HTTP servers the chosen server publishes. A failed
// or refused download is told and keeps the user's servers, and so does a
// list without any usable server; a cancelled one keeps them silently.
void LoadfreedbServersFromInternet(TCDDBConnect &Client);
