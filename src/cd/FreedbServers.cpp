/*
 * Keeps the global server list freedbServers in step with three sources: the list file in the
 * program folder, the twelve built-in rows and the sites list a freedb server returns. Each source
 * arrives as text lines. SetServerVariablesFromString parses one line, IsfreedbServerLine filters
 * the lines, and UpdatefreedbServersFromLines fills the array, bumps the change counter and keeps
 * the last-used server option in range. freedbServerLine writes a server back in the same field
 * order, so a saved list reads back the same. SetCDDBComponentServerVariables copies one entry
 * into a client before that client makes a request.
 */
#include "cd/FreedbServers.h"

#include "core/OwnFiles.h"

#include <QFile>
#include <algorithm>

#include "core/CommonRoutines.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"

// The vector always has MaxfreedbServers slots; only the first count of them form the list.
freedbServersStructure freedbServers;

QString freedbServersFileName() { return ProgramFolderPath() + QStringLiteral("/velmap5freedbservers.ini"); }

void SetServerVariablesFromString(freedbServerStructure &Server, const QString &Line) {
  auto word = [&](int n) { return TCDDBConnect::GetWordFromServerLine(Line, n, false); };
  if (!Line.contains(QLatin1Char(' '))) {
    // A host name alone, typed by hand: that host, reached the way the
    // built-in servers are.
    Server = freedbServerStructure();
    Server.host = Line;
    Server.port = QStringLiteral("80");
    Server.path = QStringLiteral("/~cddb/cddb.cgi");
    return;
  }
  Server.host = word(0);
  // Any type word other than HTTP, in any letter case, counts as CDDBP; the line holds no protocol
  // level, so the level is always set to 5.
  Server.serverType = word(1).compare(QLatin1String("HTTP"), Qt::CaseInsensitive) == 0 ? TServerType1::HTTP
                                                                                        : TServerType1::CDDBP;
  Server.protocolLevel = 5;
  Server.port = word(2);
  Server.path = word(3);
  Server.latitude = word(4);
  Server.longitude = word(5);
  // Field 6 takes the rest of the line, blanks included, so a description such as "Berlin,
  // Germany" stays whole.
  Server.description = TCDDBConnect::GetWordFromServerLine(Line, 6, true);
}

QString freedbServerLine(const freedbServerStructure &Server) {
  // The type is written in lower case, which the case-insensitive read accepts; a built-in row
  // comes out as "de.freedb.org http 80 /~cddb/cddb.cgi N052.53 E013.31 Berlin, Germany".
  return QStringList{Server.host, Server.serverType == TServerType1::HTTP ? "http" : "cddbp", Server.port,
                     Server.path, Server.latitude, Server.longitude, Server.description}
      .join(' ');
}

void SetCDDBComponentServerVariables(TCDDBConnect &Client, const freedbServerStructure &Server) {
  Client.ServerAddress = Server.host;
  Client.ServerType = Server.serverType;
  Client.ServerProtocolLevel = Server.protocolLevel;
  bool ok = false;
  // Both ports get the parsed number: "8080" gives 8080, while "" or "x80" fails toInt and gives
  // 80.
  const int port = Server.port.toInt(&ok);
  Client.ProxyPort = ok ? port : 80;
  Client.ServerPort = Client.ProxyPort;
  Client.ServerAdditionalAddress = Server.path;
  Client.ServerLocationLatitude = Server.latitude;
  Client.ServerLocationLongitude = Server.longitude;
  Client.ServerLocationDescription = Server.description;
}

void ResetServerListToDefault(QStringList &Lines) {
  struct Row {
    const char *host, *latitude, *longitude, *description;
  };
  static const Row rows[] = {
      {"freedb.freedb.org", "N000.00", "W000.00", "Random freedb server"},
      {"at.freedb.org", "N048.13", "E016.22", "Vienna, Austria"},
      {"au.freedb.org", "S033.52", "E151.13", "Sydney, Australia"},
      {"ca.freedb.org", "N049.48", "W097.08", "Winnipeg, MB Canada"},
      {"ca2.freedb.org", "N045.28", "W073.45", "Montreal, QC Canada"},
      {"de.freedb.org", "N052.53", "E013.31", "Berlin, Germany"},
      {"es.freedb.org", "N040.30", "W003.48", "Madrid, Spain"},
      {"fi.freedb.org", "N061.30", "E023.42", "Tampere, Finland"},
      {"ru.freedb.org", "N059.55", "E030.15", "Saint-Petersburg, Russia"},
      {"uk.freedb.org", "N051.49", "W000.01", "London, UK"},
      {"us.freedb.org", "N037.21", "W121.55", "San Jose, CA USA"},
      {"freedb.freedb2.org", "S041.44", "E147.15", "Launceston, Australia"},
  };
  // The caller's lines are replaced, not added to; each row becomes an HTTP server on port 80 with
  // the usual path.
  Lines.clear();
  for (const Row &row : rows)
    Lines << QStringLiteral("%1 http 80 /~cddb/cddb.cgi %2 %3 %4").arg(row.host, row.latitude, row.longitude, row.description);
}

bool IsfreedbServerLine(const QString &Line) {
  freedbServerStructure server;
  SetServerVariablesFromString(server, Line);
  // An empty line gives an empty host and is refused, and so is a line made only of blanks.
  return !server.host.trimmed().isEmpty();
}

namespace {
uint64_t ServerListChanges = 0;  // main thread only
}  // namespace

void MarkfreedbServersChanged() { ++ServerListChanges; }

uint64_t freedbServersChangeCount() { return ServerListChanges; }

void UpdatefreedbServersFromLines(const QStringList &Lines) {
  // Marked before the loop, so even a reload that gives the same list makes the autosave write the
  // file.
  MarkfreedbServersChanged();
  int count = 0;
  for (const QString &line : Lines) {
    // The loop stops once 100 servers are taken; lines that name no server use up no slot.
    if (count == MaxfreedbServers) break;
    if (IsfreedbServerLine(line)) SetServerVariablesFromString(freedbServers.servers[count++], line);
  }
  freedbServers.count = count;
  // An out-of-range choice falls back to the first server; with an empty list the option is left
  // alone.
  if (count > 0 && (Options_freedbLastUsedServer.Value < 0 || Options_freedbLastUsedServer.Value >= count))
    Options_freedbLastUsedServer.Value = 0;
}

namespace {
// A list file whose text holds no server, or bytes no text file holds.
bool IsDamagedServerList(const QByteArray &Bytes, const QStringList &Lines) {
  // A NUL byte marks the file as binary even when some line would still parse as a server.
  if (Bytes.contains('\0')) return true;
  return std::none_of(Lines.begin(), Lines.end(), IsfreedbServerLine);
}
}  // namespace

void LoadfreedbServersFromFile(bool FirstStart) {
  QStringList lines;
  const QString name = freedbServersFileName();
  QFile file(OwnFileName(name));
  bool damaged = false;
  QString oversized;
  QString movedTo;
  // A file over MaxOwnTextFileBytes is not read at all; the built-in list replaces it at once, and
  // the early return skips the missing-file message.
  if (SetAsideOversizedOwnFile(file.fileName(), MaxOwnTextFileBytes, QStringLiteral("server list"), oversized,
                               &movedTo)) {
    // Once the file has been moved away, it is noted as read with no contents, the same way a
    // missing file is noted further down.
    if (!movedTo.isEmpty()) NoteOwnFileRead(name, nullptr);
    ShowStartUpMessage(oversized + QStringLiteral("\nThe default server list is used."));
    ResetServerListToDefault(lines);
    UpdatefreedbServersFromLines(lines);
    return;
  } else if (file.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = file.readAll();
    // A read error counts as damage, whatever bytes were read before it.
    damaged = file.error() != QFileDevice::NoError;
    file.close();
    NoteOwnFileRead(name, &bytes);
    // CRs are dropped so that CRLF files parse the same; the empty piece left by a final newline
    // is removed next. An empty file thus gives no lines, holds no server and counts as damaged.
    lines = DecodeFileText(bytes).remove('\r').split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (!damaged && IsDamagedServerList(bytes, lines)) {
      damaged = true;
      // Written again at shut-down: its bytes are kept first.
      QString backup;
      // An empty file has no bytes worth a backup.
      if (!bytes.isEmpty()) KeepDamagedFileCopy(name, backup);
    }
  } else if (file.exists()) {
    damaged = true;  // a folder in its place, or a file we may not read
  } else {
    NoteOwnFileRead(name, nullptr);
  }
  // This check also runs after an unreadable file, but exists() is true then, so only an absent
  // file gets the missing message.
  if (!file.exists() && !FirstStart) {
    // No file on a first start is nothing to complain about; later the
    // program has written one (with its first settings save), so it was
    // lost, or the settings file came from elsewhere: missing, not damaged.
    ShowStartUpMessage(QStringLiteral(
        "File with Server List (velmap5freedbservers.ini) was not found\rThe Default Server List is used"));
  }
  if (damaged)
    ShowStartUpMessage(QStringLiteral(
        "File with Server List (velmap5freedbservers.ini) is damaged\rPress OK to Load Default Server List"));
  // Readable lines with at least one server are kept as they are; any lines among them that name
  // no server are skipped by the update.
  if (damaged || lines.isEmpty()) ResetServerListToDefault(lines);
  UpdatefreedbServersFromLines(lines);
}

void SavefreedbServersToFile() {
  QByteArray text;
  // Only the first count servers are written, each ending in a newline, in the local 8-bit
  // encoding.
  for (int i = 0; i < freedbServers.count; ++i) text += freedbServerLine(freedbServers.servers[i]).toLocal8Bit() + '\n';
  const bool ok = WriteOwnFile(freedbServersFileName(), text, QStringLiteral("freedb server list"));
  if (!ok) ShowMessage(QStringLiteral("Error While Saving velmap5freedbservers.ini"));
}

void LoadfreedbServersFromInternet(TCDDBConnect &Client) {
  const int chosen = Options_freedbLastUsedServer.Value;
  // If the choice is out of range, the client keeps whatever server settings it already had.
  if (chosen >= 0 && chosen < freedbServers.count) SetCDDBComponentServerVariables(Client, freedbServers.servers[chosen]);
  QStringList lines = Client.CDDBSites();
  // Whatever goes wrong, the user's own servers stay: a failed download is
  // no reason to lose them.
  if (Client.LastRequestCancelled) return;
  const QString kept = QStringLiteral("\rThe server list stays as it was.");
  if (lines.isEmpty()) {
    // The transfer error, cut to 200 characters, is added only when there is one.
    const QString why = Client.LastTransferError.isEmpty() ? QString() : ": " + Client.LastTransferError.left(200);
    ShowMessage(QStringLiteral("Getting Server from Internet Failed") + why + '.' + kept);
    return;
  }
  // A server's first line goes into a message box: a sane length only.
  constexpr int MaxShownCharacters = 200;
  const QString first = lines[0].left(MaxShownCharacters);
  // The code 210 is looked for anywhere in the first line, not only at its start.
  if (!lines[0].contains(QLatin1String("210"))) {
    ShowMessage(first + kept);
    return;
  }
  // On success the first line is shown before the list is parsed.
  ShowMessage(first);
  QStringList servers;
  // The list ends at "." whatever follows, and holds at most 100 servers.
  for (int i = 1; i < lines.size() && lines[i] != QLatin1String(".") && servers.size() < MaxfreedbServers; ++i)
    if (TCDDBConnect::GetWordFromServerLine(lines[i], 1, false).compare(QLatin1String("HTTP"), Qt::CaseInsensitive) == 0 &&
        IsfreedbServerLine(lines[i]))
      servers << lines[i];
  // Servers of a kind this client can't use only: the user's list stays.
  if (servers.isEmpty()) return;
  // The list, its count and the last-used option change only now that at least one HTTP server was
  // found.
  UpdatefreedbServersFromLines(servers);
}
