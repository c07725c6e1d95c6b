#include "core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "core/paths.h"

namespace functions {

namespace {

// An errno text in the lower-case style of the rest of our messages.
std::string ErrnoText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

Error PathError(std::string_view op, const std::string& path, int err) {
  return Errorf("%s %s: %s", {op, std::string_view(path), std::string_view(ErrnoText(err))});
}

// The largest file ReadWholeFile loads: half of the machine's physical memory. Larger ones
// would push everything else out of memory before an allocation ever failed.
std::uintmax_t MaxFileInMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return UINTMAX_MAX;
  return static_cast<std::uintmax_t>(pages) * static_cast<std::uintmax_t>(pageSize) / 2;
}

bool ProcessAlive(long pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Removes temporary files next to `path` that a save of a process no longer running left.
void RemoveStaleTemporaries(const std::string& path) {
  const auto [dir, name] = SplitFolderAndName(path);
  const std::string prefix = "." + name + ".tmp-";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view entryName = entry->d_name;
    if (entryName.substr(0, prefix.size()) != prefix) continue;
    const std::string rest(entryName.substr(prefix.size()));
    char* endp = nullptr;
    const long pid = std::strtol(rest.c_str(), &endp, 10);
    if (endp == rest.c_str() || *endp != '-' || ProcessAlive(pid)) continue;
    ::unlink((dir + "/" + std::string(entryName)).c_str());
  }
  ::closedir(d);
}

}  // namespace

Result<models::Bytes> ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PathError("open", path, errno);
  int err = 0;
  models::Bytes data;
  try {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      if (static_cast<std::uintmax_t>(st.st_size) > MaxFileInMemory()) throw std::bad_alloc();
      // Asked of malloc first: a refusal there is an answer, where some allocators (the
      // sanitizers' among them) end the program instead of throwing from operator new.
      void* probe = std::malloc(static_cast<std::size_t>(st.st_size));
      if (probe == nullptr) throw std::bad_alloc();
      std::free(probe);
      data.reserve(static_cast<std::size_t>(st.st_size));
      AdviseHugePages(data.data(), data.capacity());
      data.resize(static_cast<std::size_t>(st.st_size));
    }
    // Reads straight into the buffer sized from the file; a file that grew meanwhile goes on
    // through a small buffer so a full one is not reallocated just to find the end.
    std::size_t used = 0;
    std::uint8_t spill[1 << 16];
    for (;;) {
      const bool inBuffer = used < data.size();
      std::uint8_t* const into = inBuffer ? data.data() + used : spill;
      const std::size_t room = inBuffer ? data.size() - used : sizeof spill;
      const ssize_t n = ::read(fd, into, room);
      if (n < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      if (n == 0) break;
      if (inBuffer) {
        used += static_cast<std::size_t>(n);
      } else {
        data.insert(data.end(), spill, spill + n);
        used = data.size();
      }
    }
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
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PathError("open", path, errno);
  std::uint8_t buffer[4096];
  ssize_t n = 0;
  do {
    n = ::read(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  const int err = n < 0 ? errno : 0;
  ::close(fd);
  if (err != 0) return PathError("read", path, err);
  return std::nullopt;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string TempFilePrefix(const std::string& path) {
  const auto [dir, name] = SplitFolderAndName(path);
  return dir + "/." + name + ".tmp-";
}

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {}

AtomicFileWriter::~AtomicFileWriter() {
  Discard();
}

void AtomicFileWriter::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

Status AtomicFileWriter::Fail(std::string_view op, int err) {
  Discard();
  return PathError(op, path_, err);
}

Status AtomicFileWriter::Open() {
  static std::atomic<unsigned> counter{0};
  RemoveStaleTemporaries(path_);

  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return PathError("open", path_, EISDIR);
    // A file the user may not write stays as it is, as a plain overwrite would.
    if (::access(path_.c_str(), W_OK) != 0) return PathError("open", path_, errno);
    mode_ = st.st_mode & 07777;
  }

  temp_ = TempFilePrefix(path_) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    const int err = errno;
    temp_.clear();
    return PathError("open", path_, err);
  }
  return std::nullopt;
}

Status AtomicFileWriter::Write(std::span<const std::uint8_t> data) {
  if (fd_ < 0) return PathError("write", path_, EBADF);
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd_, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("write", errno);
    }
    if (n == 0) return Fail("write", ENOSPC);
    written += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

Status AtomicFileWriter::Commit() {
  if (fd_ < 0) return PathError("write", path_, EBADF);
  if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) return Fail("chmod", errno);
  if (::fsync(fd_) != 0) return Fail("sync", errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return Fail("close", errno);
  if (::rename(temp_.c_str(), path_.c_str()) != 0) return Fail("rename", errno);
  temp_.clear();
  // Make the rename itself durable; a failure here does not undo a complete replacement.
  const int dirFd =
      ::open(SplitFolderAndName(path_).first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return std::nullopt;
}

Status WriteFileAtomic(const std::string& path, std::span<const std::uint8_t> data) {
  AtomicFileWriter writer(path);
  if (auto err = writer.Open()) return err;
  if (auto err = writer.Write(data)) return err;
  return writer.Commit();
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
