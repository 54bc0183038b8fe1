#pragma once
// A block of values straight from the system (an anonymous mapping), given
// back whole when it goes, on whatever thread. Large buffers of a playlist's
// reading are made on the adding's worker thread: a block the heap gave
// there would, once freed, stay with that thread's heap for the rest of the
// run. The block starts zero-filled, and its pages cost no memory until they
// are written, so it may be sized for the worst case. (Shared by the host and
// the bundled plug-ins.)
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

template <typename T>
class TMappedArray {
  static_assert(std::is_trivial_v<T>);

public:
  TMappedArray() = default;
  // Valid() is false when the system has not the room.
  explicit TMappedArray(size_t Count) : Bytes_(std::max<size_t>(Count, 1) * sizeof(T)) {
    void *Block = ::mmap(nullptr, Bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Block != MAP_FAILED) Data_ = static_cast<T *>(Block);
  }
  ~TMappedArray() {
    if (Data_) ::munmap(Data_, Bytes_);
  }
  TMappedArray(TMappedArray &&Other) noexcept
      : Bytes_(std::exchange(Other.Bytes_, 0)), Data_(std::exchange(Other.Data_, nullptr)) {}
  TMappedArray &operator=(TMappedArray &&Other) noexcept {
    std::swap(Bytes_, Other.Bytes_);
    std::swap(Data_, Other.Data_);
    return *this;
  }
  TMappedArray(const TMappedArray &) = delete;
  TMappedArray &operator=(const TMappedArray &) = delete;

  bool Valid() const { return Data_ != nullptr; }
  T *Data() const { return Data_; }
  T &operator[](size_t i) const { return Data_[i]; }

private:
  size_t Bytes_ = 0;
  T *Data_ = nullptr;
};
