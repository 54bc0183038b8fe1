// Reads the player's status block from another process, as an outside
// program would, and prints it one field a line:
//   magic <value>
//   text <offset> <length> <zeros-behind: 1|0> <text>
//   colour <offset> <value>
// Exit code 2 when the block cannot be opened or is too small.
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
uint32_t ReadUInt32(const uint8_t *at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  const int size = 3345;
  const int fd = shm_open(argv[1], O_RDONLY, 0);
  if (fd < 0) return 2;
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_size < size) return 2;
  void *view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (view == MAP_FAILED) return 2;
  const auto *block = static_cast<const uint8_t *>(view);
  std::printf("magic %u\n", ReadUInt32(block));
  for (int offset = 4; offset <= 3076; offset += 256) {
    const int length = block[offset];
    bool zeros = true;
    for (int i = 1 + length; i < 256; ++i) zeros = zeros && block[offset + i] == 0;
    std::printf("text %d %d %d ", offset, length, zeros ? 1 : 0);
    std::fwrite(block + offset + 1, 1, size_t(length), stdout);
    std::printf("\n");
  }
  for (int offset = 3332; offset <= 3340; offset += 4) std::printf("colour %d %u\n", offset, ReadUInt32(block + offset));
  munmap(view, size);
  return 0;
}
