#pragma once
// A throw-away program folder with its own inputplugins/ and tempunzipped/,
// and archives written by the tests with libarchive.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include "plugins/InputPluginHost.h"
#include "tests/plugins/TestInputPlugin.h"

class TempProgramFolder {
public:
  TempProgramFolder();   // the program "runs" from here until destroyed
  ~TempProgramFolder();  // unloads every input plug-in, restores the real path
  QString Path() const { return Dir.path(); }
  QString FilePath(const QString &Relative) const { return Dir.filePath(Relative); }
  // Copies a test plug-in (by tag) or a bundled one (by name) into
  // inputplugins/ as FileName; plug-ins load in the order of their names.
  void InstallTestPlugin(const QString &Tag, const QString &FileName);
  void InstallBundledPlugin(const QString &Name);

private:
  QTemporaryDir Dir;
};

// The steering record of the test plug-in at that table index.
TestPluginState *TestState(int Index);

struct ArchiveMember {
  enum Kind { File, Folder, SymLink, HardLink };
  ArchiveMember(const QString &Name, const QByteArray &Data = {}, Kind Type = File,
                const QString &LinkTarget = {})
      : Name(Name), Data(Data), Type(Type), LinkTarget(LinkTarget) {}
  QString Name;
  QByteArray Data;
  Kind Type;
  QString LinkTarget;
  // A file of this many zero bytes instead of Data (written in blocks, so a
  // member of gigabytes costs no memory; packed, it takes a thousandth).
  int64_t ZeroBytes = 0;
};
// Format: "zip", "tar" or "7z".
void WriteArchive(const QString &Path, const QString &Format, const QList<ArchiveMember> &Members);
// A zip of one deflated member of ZeroBytes zeros whose headers say it holds
// DeclaredBytes (a lie a hostile archive tells); its packed size is honest.
void WriteZipWithLyingMember(const QString &Path, const QString &Name, uint32_t DeclaredBytes, int64_t ZeroBytes);
