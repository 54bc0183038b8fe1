// The freedb server list file (velmap5freedbservers.ini): any file loads
// into at most 100 servers with the chosen one inside the list; each server
// line written and read again is the same server, and the list saved and
// loaded again is the same list.
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>

#include "cd/FreedbServers.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"

namespace {
bool SameServer(const freedbServerStructure &a, const freedbServerStructure &b) {
  return a.host == b.host && a.serverType == b.serverType && a.protocolLevel == b.protocolLevel && a.port == b.port &&
         a.path == b.path && a.latitude == b.latitude && a.longitude == b.longitude && a.description == b.description;
}
}  // namespace

QList<QByteArray> FuzzSeeds() {
  QStringList lines;
  ResetServerListToDefault(lines);
  return {lines.join(QLatin1Char('\n')).toUtf8() + '\n',
          QByteArray("old.example.org cddbp 8880 - N000.00 W000.00 Somewhere else\r\nshort http\r\n\r\n")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SetProgramExecutablePath(FuzzScratchFolder() + QStringLiteral("/velmap5"));
  FuzzWriteScratchFile(QStringLiteral("velmap5freedbservers.ini"),
                       QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
  Options_freedbLastUsedServer.Value = int(size % 7) - 1;
  LoadfreedbServersFromFile();
  // A damaged file leaves its backup: one run's backups must not pile up.
  const QDir scratch(FuzzScratchFolder());
  for (const QString &backup : scratch.entryList({QStringLiteral("velmap5freedbservers.ini.bak*")}, QDir::Files))
    QFile::remove(scratch.filePath(backup));
  const freedbServersStructure loaded = freedbServers;
  FUZZ_CHECK(loaded.count >= 0 && loaded.count <= MaxfreedbServers);
  if (loaded.count > 0)
    FUZZ_CHECK(Options_freedbLastUsedServer.Value >= 0 && Options_freedbLastUsedServer.Value < loaded.count);
  for (int i = 0; i < loaded.count; ++i) {
    freedbServerStructure again;
    SetServerVariablesFromString(again, freedbServerLine(loaded.servers[i]));
    FUZZ_CHECK(SameServer(again, loaded.servers[i]));
  }
  SavefreedbServersToFile();
  LoadfreedbServersFromFile();
  FUZZ_CHECK(freedbServers.count == loaded.count);
  for (int i = 0; i < loaded.count; ++i) FUZZ_CHECK(SameServer(freedbServers.servers[i], loaded.servers[i]));
  return 0;
}
