#include "core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <vector>

#include "core/paths.h"

namespace functions {

namespace {

// The largest file ReadWholeFile loads: half of the machine's physical memory. Larger ones
// would push everything else out of memory before an allocation ever failed.
std::uintmax_t MaxFileInMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return UINTMAX_MAX;
  return static_cast<std::uintmax_t>(pages) * static_cast<std::uintmax_t>(pageSize) / 2;
}

}  // namespace

namespace {

// Opens `path` to read without ever blocking (a FIFO with no writer would) and makes sure it
// is a regular file: nothing else is a database, and only a regular file has a size that
// bounds the reading.
Result<int> OpenRegularFile(const std::string& path, struct stat& st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return PathError("open", path, errno);
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return PathError("read", path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    const int err = S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (err != 0) return PathError("read", path, err);
    return Errorf("read %s: not a regular file", {std::string_view(path)});
  }
  return fd;
}

// Reads up to `size` bytes from `fd` into `data`; what a file that grew meanwhile holds beyond
// its size when it was opened is not read. Returns the errno of a failed read, or 0.
int ReadUpTo(int fd, std::uint8_t* data, std::size_t size, std::size_t& used) {
  used = 0;
  while (used < size) {
    const ssize_t n = ::read(fd, data + used, size - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

Result<models::Bytes> ReadWholeFile(const std::string& path) {
  struct stat st {};
  const Result<int> opened = OpenRegularFile(path, st);
  if (!opened) return opened.error();
  const int fd = *opened;
  int err = 0;
  models::Bytes data;
  try {
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    if (size > MaxFileInMemory() || size > SIZE_MAX) throw std::bad_alloc();
    // Asked of malloc first: a refusal there is an answer, where some allocators (the
    // sanitizers' among them) end the program instead of throwing from operator new.
    void* probe = std::malloc(static_cast<std::size_t>(size) + 1);
    if (probe == nullptr) throw std::bad_alloc();
    std::free(probe);
    data.reserve(static_cast<std::size_t>(size));
    AdviseHugePages(data.data(), data.capacity());
    data.resize(static_cast<std::size_t>(size));
    std::size_t used = 0;
    err = ReadUpTo(fd, data.data(), data.size(), used);
    data.resize(used);
  } catch (const std::bad_alloc&) {
    err = ENOMEM;
  } catch (const std::length_error&) {
    err = ENOMEM;
  }
  ::close(fd);
  if (err != 0) return PathError("read", path, err);
  return data;
}

Status CheckReadable(const std::string& path) {
  struct stat st {};
  const Result<int> opened = OpenRegularFile(path, st);
  if (!opened) return opened.error();
  std::uint8_t buffer[4096];
  std::size_t used = 0;
  const int err = ReadUpTo(*opened, buffer, sizeof buffer, used);
  ::close(*opened);
  if (err != 0) return PathError("read", path, err);
  return std::nullopt;
}

Status ReadInPieces(
    const std::string& path,
    const std::function<Status(std::uint64_t offset, std::span<const std::uint8_t> piece)>& visit) {
  struct stat st {};
  const Result<int> opened = OpenRegularFile(path, st);
  if (!opened) return opened.error();
  const int fd = *opened;
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  std::uint64_t offset = 0;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  Status status;
  while (!status && offset < size) {
    std::size_t used = 0;
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
    if (const int err = ReadUpTo(fd, buffer.data(), want, used); err != 0) {
      status = PathError("read", path, err);
    } else if (used == 0) {
      break;  // the file shrank meanwhile
    } else {
      status = visit(offset, std::span<const std::uint8_t>(buffer.data(), used));
      offset += used;
    }
  }
  ::close(fd);
  return status;
}

models::Bytes FirstBytes(const std::string& path, std::size_t count) {
  struct stat st {};
  const Result<int> opened = OpenRegularFile(path, st);
  if (!opened) return {};
  models::Bytes bytes(count);
  std::size_t used = 0;
  if (ReadUpTo(*opened, bytes.data(), count, used) != 0) used = 0;
  ::close(*opened);
  bytes.resize(used);
  return bytes;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

void AdviseHugePages(const void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (size < 2 * kHugePage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t alignedBegin = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t alignedEnd = (begin + size) & ~(kHugePage - 1);
  if (alignedEnd > alignedBegin) {
    ::madvise(reinterpret_cast<void*>(alignedBegin), alignedEnd - alignedBegin, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace functions
