#pragma once

#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#endif

namespace ui {

// Memory for a sort's keys over a large list straight from the system, and handed back to it
// when the sort ends. From the allocator, tens of megabytes of keys made on the sorting
// threads would stay resident in their arenas' free tops after the sort, which trimming
// leaves alone. Small vectors come from the allocator as usual.
template <typename T>
struct MappedAllocator {
  using value_type = T;
  static constexpr std::size_t kMapped = std::size_t{1} << 20;  // bytes
  MappedAllocator() = default;
  template <typename U>
  explicit MappedAllocator(const MappedAllocator<U>&) {}
  T* allocate(std::size_t n) {
#if defined(Q_OS_UNIX)
    if (n * sizeof(T) >= kMapped) {
      void* pages = ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (pages == MAP_FAILED) throw std::bad_alloc();
      return static_cast<T*>(pages);
    }
#endif
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) {
#if defined(Q_OS_UNIX)
    if (n * sizeof(T) >= kMapped) {
      ::munmap(p, n * sizeof(T));
      return;
    }
#endif
    std::allocator<T>().deallocate(p, n);
  }
  friend bool operator==(const MappedAllocator&, const MappedAllocator&) {
    return true;
  }
};

template <typename T>
using MappedVector = std::vector<T, MappedAllocator<T>>;

}  // namespace ui
