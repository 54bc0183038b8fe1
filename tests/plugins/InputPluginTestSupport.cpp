#include "tests/plugins/InputPluginTestSupport.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/ProgramPaths.h"

TempProgramFolder::TempProgramFolder() {
  SetProgramExecutablePath(Dir.filePath(QStringLiteral("velmap5")));
  QDir(Dir.path()).mkpath(QStringLiteral("inputplugins"));
  QDir(Dir.path()).mkpath(QStringLiteral("tempunzipped/skins"));
}

TempProgramFolder::~TempProgramFolder() {
  UnloadAllInputPlugins();
  FreeSkinArchiveMaskList();
  SetProgramExecutablePath(QString());
}

void TempProgramFolder::InstallTestPlugin(const QString &Tag, const QString &FileName) {
  const QString Source = QStringLiteral(VELMORA_TEST_PLUGIN_DIR "/vpinput_") + Tag + ".so";
  ASSERT_TRUE(QFile::copy(Source, FilePath("inputplugins/" + FileName))) << Source.toStdString();
}

void TempProgramFolder::InstallBundledPlugin(const QString &Name) {
  const QString FileName = QStringLiteral("vpinput_") + Name + ".so";
  const QString Source = QStringLiteral(VELMORA_INPUT_PLUGIN_DIR "/") + FileName;
  ASSERT_TRUE(QFile::copy(Source, FilePath("inputplugins/" + FileName))) << Source.toStdString();
}

TestPluginState *TestState(int Index) {
  using StateFunction = TestPluginState *(*)();
  auto Function = reinterpret_cast<StateFunction>(
      dlsym(InputPluginTable.LoadedInputPlugins.at(Index)->LibHandle, "vptest_State"));
  return Function ? Function() : nullptr;
}

void WriteArchive(const QString &Path, const QString &Format, const QList<ArchiveMember> &Members) {
  archive *Writer = archive_write_new();
  if (Format == QLatin1String("zip")) archive_write_set_format_zip(Writer);
  else if (Format == QLatin1String("7z")) archive_write_set_format_7zip(Writer);
  else archive_write_set_format_pax_restricted(Writer);
  ASSERT_EQ(archive_write_open_filename(Writer, QFile::encodeName(Path).constData()), ARCHIVE_OK);
  for (const ArchiveMember &Member : Members) {
    archive_entry *Entry = archive_entry_new();
    archive_entry_set_pathname_utf8(Entry, Member.Name.toUtf8().constData());
    switch (Member.Type) {
      case ArchiveMember::File:
        archive_entry_set_filetype(Entry, AE_IFREG);
        archive_entry_set_size(Entry, Member.ZeroBytes > 0 ? Member.ZeroBytes : Member.Data.size());
        break;
      case ArchiveMember::Folder:
        archive_entry_set_filetype(Entry, AE_IFDIR);
        break;
      case ArchiveMember::SymLink:
        archive_entry_set_filetype(Entry, AE_IFLNK);
        archive_entry_set_symlink(Entry, Member.LinkTarget.toUtf8().constData());
        break;
      case ArchiveMember::HardLink:
        archive_entry_set_filetype(Entry, AE_IFREG);
        archive_entry_set_hardlink(Entry, Member.LinkTarget.toUtf8().constData());
        break;
    }
    archive_entry_set_perm(Entry, Member.Type == ArchiveMember::Folder ? 0755 : 0644);
    ASSERT_EQ(archive_write_header(Writer, Entry), ARCHIVE_OK) << Member.Name.toStdString();
    if (Member.Type == ArchiveMember::File && !Member.Data.isEmpty())
      archive_write_data(Writer, Member.Data.constData(), size_t(Member.Data.size()));
    if (Member.Type == ArchiveMember::File && Member.ZeroBytes > 0) {
      const QByteArray Zeros(1 << 20, '\0');
      for (int64_t Left = Member.ZeroBytes; Left > 0; Left -= Zeros.size())
        archive_write_data(Writer, Zeros.constData(), size_t(std::min<int64_t>(Left, Zeros.size())));
    }
    archive_entry_free(Entry);
  }
  ASSERT_EQ(archive_write_close(Writer), ARCHIVE_OK);
  archive_write_free(Writer);
}
