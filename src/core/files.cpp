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

// Splits "dir/name" into the folder to create the temporary in and the file's own name.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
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
  const auto [dir, name] = SplitPath(path);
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

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string TempFilePrefix(const std::string& path) {
  const auto [dir, name] = SplitPath(path);
  return dir + "/." + name + ".tmp-";
}

Status WriteFileAtomic(const std::string& path, std::span<const std::uint8_t> data) {
  static std::atomic<unsigned> counter{0};
  RemoveStaleTemporaries(path);

  mode_t mode = 0644;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return PathError("open", path, EISDIR);
    // A file the user may not write stays as it is, as a plain overwrite would.
    if (::access(path.c_str(), W_OK) != 0) return PathError("open", path, errno);
    mode = st.st_mode & 07777;
  }

  const std::string temp =
      TempFilePrefix(path) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return PathError("open", path, errno);

  auto fail = [&](std::string_view op, int err) -> Status {
    ::close(fd);
    ::unlink(temp.c_str());
    return PathError(op, path, err);
  };

  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    if (n == 0) return fail("write", ENOSPC);
    written += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, mode) != 0) return fail("chmod", errno);
  if (::fsync(fd) != 0) return fail("sync", errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return PathError("close", path, err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return PathError("rename", path, err);
  }
  // Make the rename itself durable; a failure here does not undo a complete replacement.
  const int dirFd = ::open(SplitPath(path).first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return std::nullopt;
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

std::string DirectoryPart(const std::string& path) {
  const std::size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

}  // namespace functions
