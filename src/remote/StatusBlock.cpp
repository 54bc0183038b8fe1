/*
 * Creates or attaches to a named POSIX shared-memory object, maps it and publishes the player's
 * state there as fixed-offset text fields and colours. OpenApiMapping and CloseApiMapping own the
 * descriptor, the mapping and the name through the unit's globals, and only the process that
 * created the object unlinks it. UpdateApiSharedBlock clears the block on its first call after
 * VelmoraPlayerApiUnitInit and writes Collect's values on every later call. RefreshApiSharedBlock
 * writes only once that clearing has happened.
 */
#include "remote/StatusBlock.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

bool ApiMappingOpen = false;
bool ApiMappingFirstWrite = true;
QString ApiMappingName = QStringLiteral("/velmoraplayerapimappingfilev4");

namespace {
uint8_t *MappedView = nullptr;
int MappingHandle = -1;
// Set only when this process made the object; CloseApiMapping unlinks the name only then.
bool MappingCreatedHere = false;
QByteArray MappingNameInUse;  // the name the creator removes at close

// Byte by byte, so the block is little-endian whatever the host's byte order.
void PutUInt32(uint8_t *at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
  at[2] = uint8_t(value >> 16);
  at[3] = uint8_t(value >> 24);
}

// An existing object is used only when it is a plain object of this user that
// nobody else may write and that already has the block's size.
bool ExistingObjectUsable(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) return false;
  if (info.st_uid != ::geteuid()) return false;
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return false;
  return info.st_size == ApiSharedBlockSize;
}

const int TextFieldOffsets[ApiTextFieldCount] = {
    ApiOffset_ExecutablePath, ApiOffset_ProgramVersion, ApiOffset_ElapsedTime, ApiOffset_TotalTime,
    ApiOffset_Title,          ApiOffset_Artist,         ApiOffset_Album,       ApiOffset_PlaylistPosition,
    ApiOffset_FileName,       ApiOffset_Status,         ApiOffset_Channels,    ApiOffset_Kbps,
    ApiOffset_SampleRate};
}  // namespace

void VelmoraPlayerApiUnitInit() {
  ApiMappingOpen = false;
  ApiMappingFirstWrite = true;
}

uint8_t *ApiSharedBlock() { return MappedView; }

bool OpenApiMapping() {
  // A second call while open returns true without opening or mapping again.
  if (ApiMappingOpen) return ApiMappingOpen;
  const QByteArray name = QFile::encodeName(ApiMappingName);
  bool created = true;
  // O_EXCL separates making the object from finding one already there; created then decides both
  // the sizing and the unlinking on failure.
  int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0 && errno == EEXIST) {
    // Another start (or a reader) made it: use it only when it is ours.
    created = false;
    fd = ::shm_open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd >= 0 && !ExistingObjectUsable(fd)) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return false;
  // Sized before it is mapped, so no write can fall outside the object.
  if (created && ::ftruncate(fd, ApiSharedBlockSize) != 0) {
    ::close(fd);
    ::shm_unlink(name.constData());
    return false;
  }
  void *view = ::mmap(nullptr, ApiSharedBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    ::close(fd);
    if (created) ::shm_unlink(name.constData());
    return false;
  }
  MappingHandle = fd;
  MappedView = static_cast<uint8_t *>(view);
  MappingCreatedHere = created;
  MappingNameInUse = name;
  // The magic is written on every open, also over an object that another start made.
  PutUInt32(MappedView + ApiOffset_Magic, ApiSharedBlockMagic);
  ApiMappingOpen = true;
  return true;
}

void CloseApiMapping() {
  if (!ApiMappingOpen) return;
  if (MappedView) ::munmap(MappedView, ApiSharedBlockSize);
  MappedView = nullptr;
  if (MappingHandle >= 0) ::close(MappingHandle);
  MappingHandle = -1;
  // A process that only attached leaves the name to its creator.
  if (MappingCreatedHere) ::shm_unlink(MappingNameInUse.constData());
  MappingCreatedHere = false;
  ApiMappingOpen = false;
}

void WriteApiTextField(uint8_t *Field, const QString &Text) {
  const QByteArray utf8 = Text.toUtf8();
  // At most 255 bytes, so the length fits the first byte. For example, a 300-byte text whose byte
  // 255 is a continuation byte backs off to the start of that character.
  qsizetype length = qMin<qsizetype>(utf8.size(), ApiTextFieldSize - 1);
  // Back off to the start of a character: continuation bytes are 10xxxxxx.
  if (length < utf8.size())
    while (length > 0 && (uint8_t(utf8[length]) & 0xC0) == 0x80) --length;
  Field[0] = uint8_t(length);
  std::memcpy(Field + 1, utf8.constData(), size_t(length));
  std::memset(Field + 1 + length, 0, size_t(ApiTextFieldSize - 1 - length));
}

void ClearApiSharedBlock(uint8_t *Block) {
  // Only the length byte of each text field is set to 0; the text bytes behind it are left in
  // place.
  for (int offset : TextFieldOffsets) Block[offset] = 0;
  PutUInt32(Block + ApiOffset_NormalBGColour, 0);
  PutUInt32(Block + ApiOffset_CurrentColour, 0);
  PutUInt32(Block + ApiOffset_NormalColour, 0);
}

void WriteApiSharedBlock(uint8_t *Block, const TApiBlockValues &Values) {
  for (int i = 0; i < ApiTextFieldCount; ++i) WriteApiTextField(Block + TextFieldOffsets[i], Values.Texts[i]);
  // The signed colour is written with its bits unchanged.
  PutUInt32(Block + ApiOffset_NormalBGColour, uint32_t(Values.NormalBG));
  PutUInt32(Block + ApiOffset_CurrentColour, uint32_t(Values.Current));
  PutUInt32(Block + ApiOffset_NormalColour, uint32_t(Values.Normal));
}

void UpdateApiSharedBlock(TApiBlockValues (*Collect)()) {
  if (!ApiMappingOpen || !MappedView) return;
  // The first tick calls no Collect; the values are first written on the tick after it.
  if (ApiMappingFirstWrite) {
    ClearApiSharedBlock(MappedView);
    ApiMappingFirstWrite = false;
    return;
  }
  WriteApiSharedBlock(MappedView, Collect());
}

void RefreshApiSharedBlock(TApiBlockValues (*Collect)()) {
  // Never clears: before the first tick nothing is written at all.
  if (!ApiMappingOpen || !MappedView || ApiMappingFirstWrite) return;
  WriteApiSharedBlock(MappedView, Collect());
}
