// The archive plug-in: any bytes as a zip, tar or 7z archive list into
// records that decode whole, and extraction of every member writes nothing
// outside its folder. The first byte picks the format.
#include "PluginFuzzSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>

namespace {
// Builds a zip, or a restricted pax tar, of regular files with mode 0644 in memory, for use as
// seed inputs.
QByteArray MakeArchive(bool zip, const QList<QPair<QByteArray, QByteArray>> &members) {
  archive *a = archive_write_new();
  if (zip) archive_write_set_format_zip(a);
  else archive_write_set_format_pax_restricted(a);
  // The archive is written into this fixed 64 KB block, and the seed members take only a few dozen
  // bytes of it.
  QByteArray buffer(1 << 16, '\0');
  size_t used = 0;
  archive_write_open_memory(a, buffer.data(), size_t(buffer.size()), &used);
  for (const auto &m : members) {
    archive_entry *e = archive_entry_new();
    archive_entry_set_pathname(e, m.first.constData());
    archive_entry_set_size(e, m.second.size());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_write_header(a, e);
    archive_write_data(a, m.second.constData(), size_t(m.second.size()));
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  // After close, used holds the bytes the writer produced, so the zeroed tail of the block is cut
  // off.
  buffer.truncate(qsizetype(used));
  return buffer;
}

// Every path below the scratch folder, relative to it.
QStringList ScratchEntries() {
  QStringList entries;
  // Hidden and System are included so that dot files and special files left by extraction are also
  // listed and checked.
  QDirIterator it(FuzzScratchFolder(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) entries.append(QDir(FuzzScratchFolder()).relativeFilePath(it.next()));
  return entries;
}
}  // namespace

QList<QByteArray> FuzzSeeds() {
  const QList<QPair<QByteArray, QByteArray>> members = {
      {"song.mp3", "ID3 not really"}, {"sub/skin.ini", "[Skin]\nName=x\n"}, {"cover.jpg", "\xFF\xD8\xFF"}};
  // Leading byte 0 goes with the zip build and 2 with the tar build.
  return {QByteArray(1, '\0') + MakeArchive(true, members), QByteArray(1, '\2') + MakeArchive(false, members)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  static const char *const names[] = {"input.zip", "input.vsk", "input.tar", "input.7z"};
  // The folder is wiped and rebuilt on each run, so files from an earlier input can't fail or pass
  // the check below.
  QDir(FuzzScratchFolder()).removeRecursively();
  QDir().mkpath(FuzzScratchFolder());
  const QString path = WritePluginInput(names, data, size);
  Tvpinput_plugin_structure *plugin = vpinput_Plugin_Interface();
  bool opened = false;
  OpenWithPlugin(plugin, path, opened);
  if (opened) {
    const QString out = FuzzScratchFolder() + QStringLiteral("/out");
    plugin->ExtractFile((path + QStringLiteral("/*")).toUtf8().constData(), out.toUtf8().constData());
    // Only the input file, out and paths under out may exist, so any member written elsewhere
    // fails.
    for (const QString &entry : ScratchEntries())
      FUZZ_CHECK(entry == QFileInfo(path).fileName() || entry == QStringLiteral("out") ||
                 entry.startsWith(QStringLiteral("out/")));
  }
  // Finish runs whether or not the input opened.
  plugin->Finish();
  return 0;
}
