/*
 * Sets up input plug-in host tests: a temporary folder the program treats as the location of its
 * own executable, with inputplugins/ and tempunzipped/skins/ already created, plus writers for
 * archive fixtures. TempProgramFolder points the program path at its temporary directory on
 * construction. On destruction it unloads the loaded input plug-ins, frees the skin archive mask
 * list and clears the path, so the next test does not inherit them. TestState reaches into a
 * loaded test plug-in through dlsym. WriteArchive builds zip, 7z or tar files with libarchive,
 * while WriteZipWithLyingMember assembles a zip byte by byte so its headers can disagree with its
 * data.
 */
#include "tests/plugins/InputPluginTestSupport.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <QDir>
#include <QFile>

#include "core/ProgramPaths.h"

TempProgramFolder::TempProgramFolder() {
  // Paths the program derives from its executable location now resolve inside Dir.
  SetProgramExecutablePath(Dir.filePath(QStringLiteral("velmap5")));
  // mkpath creates every missing parent, so tempunzipped itself is made along with skins.
  QDir(Dir.path()).mkpath(QStringLiteral("inputplugins"));
  QDir(Dir.path()).mkpath(QStringLiteral("tempunzipped/skins"));
}

TempProgramFolder::~TempProgramFolder() {
  UnloadAllInputPlugins();
  FreeSkinArchiveMaskList();
  // The path is cleared last, so it still points here while plug-ins are unloaded and the mask
  // list is freed.
  SetProgramExecutablePath(QString());
}

void TempProgramFolder::InstallTestPlugin(const QString &Tag, const QString &FileName) {
  // The directory macro is a string literal joined by adjacent-literal concatenation; for example,
  // Tag "a" gives <dir>/vpinput_a.so.
  const QString Source = QStringLiteral(VELMORA_TEST_PLUGIN_DIR "/vpinput_") + Tag + ".so";
  // QFile::copy does not overwrite, so installing the same FileName twice fails here; ASSERT_TRUE
  // returns only from this helper, not from the calling test.
  ASSERT_TRUE(QFile::copy(Source, FilePath("inputplugins/" + FileName))) << Source.toStdString();
}

void TempProgramFolder::InstallBundledPlugin(const QString &Name) {
  const QString FileName = QStringLiteral("vpinput_") + Name + ".so";
  const QString Source = QStringLiteral(VELMORA_INPUT_PLUGIN_DIR "/") + FileName;
  ASSERT_TRUE(QFile::copy(Source, FilePath("inputplugins/" + FileName))) << Source.toStdString();
}

TestPluginState *TestState(int Index) {
  using StateFunction = TestPluginState *(*)();
  // A library without the vptest_State export gives nullptr rather than a call.
  auto Function = reinterpret_cast<StateFunction>(
      dlsym(InputPluginTable.LoadedInputPlugins.at(Index)->LibHandle, "vptest_State"));
  return Function ? Function() : nullptr;
}

void WriteArchive(const QString &Path, const QString &Format, const QList<ArchiveMember> &Members) {
  archive *Writer = archive_write_new();
  // Any other Format, including "tar", gets restricted pax tar.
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
        // The size is ZeroBytes when positive, otherwise the length of Data.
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
    // Folders get 0755 so they can be entered; every other entry gets 0644.
    archive_entry_set_perm(Entry, Member.Type == ArchiveMember::Folder ? 0755 : 0644);
    ASSERT_EQ(archive_write_header(Writer, Entry), ARCHIVE_OK) << Member.Name.toStdString();
    if (Member.Type == ArchiveMember::File && !Member.Data.isEmpty())
      archive_write_data(Writer, Member.Data.constData(), size_t(Member.Data.size()));
    if (Member.Type == ArchiveMember::File && Member.ZeroBytes > 0) {
      // A 1 MiB block of zeros is reused; for example, ZeroBytes of 2.5 MiB gives writes of 1 MiB,
      // 1 MiB and 0.5 MiB.
      const QByteArray Zeros(1 << 20, '\0');
      for (int64_t Left = Member.ZeroBytes; Left > 0; Left -= Zeros.size())
        archive_write_data(Writer, Zeros.constData(), size_t(std::min<int64_t>(Left, Zeros.size())));
    }
    archive_entry_free(Entry);
  }
  // Close writes the format's trailing records, so the file is complete only after this call.
  ASSERT_EQ(archive_write_close(Writer), ARCHIVE_OK);
  archive_write_free(Writer);
}

namespace {
// Appends the low Width bytes of Value, least significant first; for example, 0x04034b50 with
// Width 4 appends 50 4b 03 04.
void PutLittleEndian(QByteArray &Bytes, uint32_t Value, int Width) {
  for (int i = 0; i < Width; ++i) Bytes.append(char((Value >> (8 * i)) & 0xFF));
}
}  // namespace

void WriteZipWithLyingMember(const QString &Path, const QString &Name, uint32_t DeclaredBytes, int64_t ZeroBytes) {
  // The member's zeros, deflated in blocks: the fixture costs no memory.
  QByteArray Packed;
  // The CRC-32 covers every zero, accumulated block by block, so the header CRC matches the real
  // data.
  uLong Crc = crc32(0, nullptr, 0);
  z_stream Stream{};
  // Window bits of -15 give raw deflate with no zlib header or trailer, which is the form a zip
  // member holds.
  ASSERT_EQ(deflateInit2(&Stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  const QByteArray Zeros(1 << 20, '\0');
  QByteArray Out(1 << 16, '\0');
  // Looping while Left >= 0 means ZeroBytes of 0 still runs once with Now 0, so Z_FINISH is issued
  // and an empty deflate stream is produced.
  for (int64_t Left = ZeroBytes; Left >= 0; Left -= Zeros.size()) {
    const uInt Now = uInt(std::min<int64_t>(Left, Zeros.size()));
    Crc = crc32(Crc, reinterpret_cast<const Bytef *>(Zeros.constData()), Now);
    Stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Zeros.constData()));
    Stream.avail_in = Now;
    // The last block finishes the stream; for example, with 1.5 MiB the first pass deflates 1 MiB
    // with Z_NO_FLUSH and the second deflates 0.5 MiB with Z_FINISH.
    const int Flush = Left <= Zeros.size() ? Z_FINISH : Z_NO_FLUSH;
    int Status;
    // Output is drained while it fills Out, and when finishing until Z_STREAM_END, because one
    // call may not fit the whole tail.
    do {
      Stream.next_out = reinterpret_cast<Bytef *>(Out.data());
      Stream.avail_out = uInt(Out.size());
      Status = deflate(&Stream, Flush);
      Packed.append(Out.constData(), Out.size() - qsizetype(Stream.avail_out));
    } while (Stream.avail_out == 0 || (Flush == Z_FINISH && Status != Z_STREAM_END));
    // Without this break, ZeroBytes of exactly 1 MiB would leave Left at 0 and deflate again after
    // the stream has ended.
    if (Flush == Z_FINISH) break;
  }
  deflateEnd(&Stream);

  const QByteArray FileName = Name.toUtf8();
  // Local header and central record share the same fields: the sizes say
  // DeclaredBytes unpacked, the real packed size is honest.
  auto Fields = [&](QByteArray &Bytes) {
    PutLittleEndian(Bytes, 20, 2);  // version needed
    PutLittleEndian(Bytes, 0, 2);   // flags
    PutLittleEndian(Bytes, 8, 2);   // deflate
    PutLittleEndian(Bytes, 0, 4);   // time and date
    PutLittleEndian(Bytes, uint32_t(Crc), 4);
    PutLittleEndian(Bytes, uint32_t(Packed.size()), 4);
    // The uncompressed size field carries DeclaredBytes, not ZeroBytes, so a reader sees the
    // declared figure.
    PutLittleEndian(Bytes, DeclaredBytes, 4);
    PutLittleEndian(Bytes, uint32_t(FileName.size()), 2);
    PutLittleEndian(Bytes, 0, 2);  // extra field
  };
  QByteArray Zip;
  // Flags are 0, so no data descriptor follows; the name and the deflated bytes come straight
  // after the fields.
  PutLittleEndian(Zip, 0x04034b50, 4);
  Fields(Zip);
  Zip += FileName + Packed;
  // This offset of the central directory goes into the end record.
  const uint32_t Central = uint32_t(Zip.size());
  PutLittleEndian(Zip, 0x02014b50, 4);
  PutLittleEndian(Zip, 20, 2);  // made by
  Fields(Zip);
  PutLittleEndian(Zip, 0, 2);  // comment
  PutLittleEndian(Zip, 0, 2);  // disk
  PutLittleEndian(Zip, 0, 2);  // internal attributes
  PutLittleEndian(Zip, 0, 4);  // external attributes
  PutLittleEndian(Zip, 0, 4);  // local header at 0
  Zip += FileName;
  // The central record is 46 fixed bytes plus the name.
  const uint32_t CentralSize = uint32_t(Zip.size()) - Central;
  // The end record holds two zero disk numbers, one entry on this disk and one in total, the
  // directory's size and offset, and no comment.
  PutLittleEndian(Zip, 0x06054b50, 4);
  PutLittleEndian(Zip, 0, 4);  // disks
  PutLittleEndian(Zip, 1, 2);
  PutLittleEndian(Zip, 1, 2);
  PutLittleEndian(Zip, CentralSize, 4);
  PutLittleEndian(Zip, Central, 4);
  PutLittleEndian(Zip, 0, 2);
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  ASSERT_EQ(File.write(Zip), Zip.size());
}
