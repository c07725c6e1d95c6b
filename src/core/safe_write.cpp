#include "core/safe_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/paths.h"

namespace functions {

namespace {

// The longest a file name may be, and the room a temporary name adds to it:
// "." + ".tmp-" + pid + "-" + counter.
constexpr std::size_t kNameMax = NAME_MAX;
constexpr std::size_t kTempExtra = 1 + 5 + 10 + 1 + 10;

// The start of the temporary names for a file called `name`: the name cut so that any
// temporary name stays within the longest file name.
std::string TempNamePrefix(const std::string& name) {
  return "." + name.substr(0, kNameMax - kTempExtra) + ".tmp-";
}

bool ProcessAlive(long pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Removes temporary files in `folderFd` that a save of a process no longer running left.
void RemoveStaleTemporaries(int folderFd, const std::string& name) {
  const std::string prefix = TempNamePrefix(name);
  const int scanFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scanFd < 0) return;
  DIR* d = ::fdopendir(scanFd);
  if (d == nullptr) {
    ::close(scanFd);
    return;
  }
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view entryName = entry->d_name;
    if (entryName.substr(0, prefix.size()) != prefix) continue;
    const std::string rest(entryName.substr(prefix.size()));
    char* endp = nullptr;
    const long pid = std::strtol(rest.c_str(), &endp, 10);
    if (endp == rest.c_str() || *endp != '-' || ProcessAlive(pid)) continue;
    ::unlinkat(folderFd, std::string(entryName).c_str(), 0);
  }
  ::closedir(d);
}

// `path` with symbolic links followed to the file they name (which need not exist yet).
Result<std::string> FollowLinks(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return PathError("open", path, errno);
    link.resize(static_cast<std::size_t>(n));
    if (link.front() != '/') link = SplitFolderAndName(target).first + "/" + link;
    target = link;
  }
  return PathError("open", path, ELOOP);
}

}  // namespace

std::string TempFilePrefix(const std::string& path) {
  const auto [folder, name] = SplitFolderAndName(path);
  return folder + "/" + TempNamePrefix(name);
}

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {}

AtomicFileWriter::~AtomicFileWriter() {
  Discard();
  if (folderFd_ >= 0) ::close(folderFd_);
}

void AtomicFileWriter::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlinkat(folderFd_, temp_.c_str(), 0);
  temp_.clear();
}

Status AtomicFileWriter::Fail(std::string_view op, int err) {
  const bool inPlace = mode_ == Mode::kInPlace && written_ > 0;
  Discard();
  Error error = PathError(op, path_, err);
  if (inPlace) {
    error.message += " (the file was being written in place, not replaced: it may be incomplete)";
  }
  return error;
}

Status AtomicFileWriter::Open() {
  Result<std::string> target = FollowLinks(path_);
  if (!target) return target.error();
  target_ = std::move(*target);
  std::tie(folder_, name_) = SplitFolderAndName(target_);

  struct stat st {};
  if (::stat(target_.c_str(), &st) != 0) {
    if (errno != ENOENT) return PathError("open", path_, errno);
    return OpenReplacement(false);  // a new file
  }
  if (S_ISDIR(st.st_mode)) return PathError("open", path_, EISDIR);
  if (!S_ISREG(st.st_mode)) return OpenDirect();
  // A file the user may not write stays as it is, as a plain overwrite would.
  if (::access(target_.c_str(), W_OK) != 0) return PathError("open", path_, errno);
  permissions_ = st.st_mode & 07777;
  owner_ = st.st_uid;
  group_ = st.st_gid;
  // A rename would split a file from its other names, and needs a folder we may write.
  if (st.st_nlink > 1 || ::access(folder_.c_str(), W_OK | X_OK) != 0) return OpenInPlace();
  return OpenReplacement(true);
}

Status AtomicFileWriter::OpenReplacement(bool keepOwner) {
  static std::atomic<unsigned> counter{0};
  mode_ = Mode::kReplace;
  folderFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) return PathError("open", path_, errno);
  RemoveStaleTemporaries(folderFd_, name_);
  temp_ = TempNamePrefix(name_) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  fd_ = ::openat(folderFd_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    const int err = errno;
    temp_.clear();
    return PathError("open", path_, err);
  }
  if (keepOwner && (owner_ != ::geteuid() || group_ != ::getegid()) &&
      ::fchown(fd_, static_cast<uid_t>(owner_), static_cast<gid_t>(group_)) != 0) {
    // The new file cannot have the old owner: the old file is written in place instead.
    Discard();
    return OpenInPlace();
  }
  return std::nullopt;
}

Status AtomicFileWriter::OpenInPlace() {
  mode_ = Mode::kInPlace;
  fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd_ < 0) return PathError("open", path_, errno);
  return std::nullopt;
}

Status AtomicFileWriter::OpenDirect() {
  mode_ = Mode::kDirect;
  // Without a reader a FIFO refuses at once instead of blocking the program.
  fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return PathError("open", path_, errno);
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  return std::nullopt;
}

Status AtomicFileWriter::Write(std::span<const std::uint8_t> data) {
  if (fd_ < 0) return PathError("write", path_, EBADF);
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("write", errno);
    }
    if (n == 0) return Fail("write", ENOSPC);
    done += static_cast<std::size_t>(n);
    written_ += static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

Status AtomicFileWriter::Commit() {
  if (fd_ < 0) return PathError("write", path_, EBADF);
  if (mode_ == Mode::kDirect) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail("close", errno);
    return std::nullopt;
  }
  if (mode_ == Mode::kInPlace) {
    if (::ftruncate(fd_, static_cast<off_t>(written_)) != 0) return Fail("truncate", errno);
  } else if (::fchmod(fd_, static_cast<mode_t>(permissions_)) != 0) {
    return Fail("chmod", errno);
  }
  if (::fsync(fd_) != 0) return Fail("sync", errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return Fail("close", errno);
  if (mode_ == Mode::kInPlace) return std::nullopt;
  if (::renameat(folderFd_, temp_.c_str(), folderFd_, name_.c_str()) != 0) {
    return Fail("rename", errno);
  }
  temp_.clear();
  // Make the rename itself durable; a failure here does not undo a complete replacement.
  ::fsync(folderFd_);
  return std::nullopt;
}

Status WriteFileAtomic(const std::string& path, std::span<const std::uint8_t> data) {
  AtomicFileWriter writer(path);
  if (auto err = writer.Open()) return err;
  if (auto err = writer.Write(data)) return err;
  return writer.Commit();
}

Result<FileLock> FileLock::Acquire(const std::string& path) {
  Result<std::string> target = FollowLinks(path);
  if (!target) return target.error();
  const auto [folder, name] = SplitFolderAndName(*target);
  const std::string lockName = "." + name.substr(0, kNameMax - 6) + ".lock";
  const std::string lockPath = folder + "/" + lockName;
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  // A lock file another user made may be one we cannot write; flock needs only to read it.
  if (fd < 0) fd = ::open(lockPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // No lock file in a folder we may not write: the file itself, written in place there,
    // keeps its inode and can carry the lock.
    fd = ::open(target->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return PathError("lock", path, errno);
  }
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    ::close(fd);
    return PathError("lock", path, err);
  }
  return FileLock(fd);
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace functions
