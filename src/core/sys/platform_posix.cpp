// The platform layer on POSIX systems.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "sys/messages.h"
#include "sys/paths.h"
#include "sys/platform.h"

namespace golvara::sys::platform {

namespace {

// Handles are made only by widening an open's int descriptor, so the cast back loses nothing.
int Fd(Handle h) {
  return static_cast<int>(h);
}

// Shared by OpenToRead and Stat, so a reading taken through a descriptor and one taken through a
// path can be compared field by field.
FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.kind = S_ISREG(st.st_mode)   ? FileKind::kRegular
              : S_ISDIR(st.st_mode) ? FileKind::kDirectory
                                    : FileKind::kOther;
  info.size = static_cast<std::uint64_t>(st.st_size);
  // The mask 07777 keeps the set-user-ID, set-group-ID and sticky bits along with the nine access
  // bits, and drops the file type.
  info.permissions = st.st_mode & 07777;
  info.owner = st.st_uid;
  info.group = st.st_gid;
  info.links = st.st_nlink;
#if defined(__APPLE__)
  const struct timespec& modified = st.st_mtimespec;
#else
  const struct timespec& modified = st.st_mtim;
#endif
  // The seconds are widened before the multiplication, so it runs in 64 bits: 1 s and 5 ns give
  // 1'000'000'005.
  info.modified = static_cast<std::int64_t>(modified.tv_sec) * 1'000'000'000 + modified.tv_nsec;
  return info;
}

// Takes the open call's result directly, so nothing can run in between and change errno. On
// failure `file` keeps its old value.
int Opened(int fd, Handle& file) {
  if (fd < 0) return errno;
  file = fd;
  return 0;
}

}  // namespace

std::uintmax_t PhysicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // sysconf gives -1 for a value it does not know, which would turn into a huge number once cast
  // to unsigned.
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uintmax_t>(pages) * static_cast<std::uintmax_t>(pageSize);
}

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  ::localtime_r(&t, &local);
  return local;
}

unsigned long CurrentProcessId() {
  return static_cast<unsigned long>(::getpid());
}

bool ProcessAlive(unsigned long pid) {
  // kill takes 0 as the caller's whole process group, and a number above INT_MAX could become a
  // negative pid_t, which also names a group. Neither is a single process.
  if (pid == 0 || pid > static_cast<unsigned long>(INT_MAX)) return false;
  // Signal 0 checks for the process without sending anything. EPERM means it exists but belongs to
  // someone else, so it counts as alive.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void AdviseHugePages(const void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  // Four MiB is the least size that is sure to hold one whole aligned 2 MiB page wherever it
  // begins.
  if (size < 2 * kHugePage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // The begin is rounded up and the end down, so the advice covers only whole pages inside the
  // caller's memory. With begin 0x300000 and size 0x500000, the range is 0x400000 to 0x800000, two
  // pages.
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

void ForgetFilePages(const void* data, std::size_t size) {
  static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t alignedBegin = begin & ~(page - 1);
  const std::uintptr_t alignedEnd = (begin + size) & ~(page - 1);
  if (alignedEnd > alignedBegin) {
    ::madvise(reinterpret_cast<void*>(alignedBegin), alignedEnd - alignedBegin, MADV_DONTNEED);
  }
}

void PopulateMemory(void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  if (size == 0 || page == 0) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
  const std::uintptr_t end =
      (reinterpret_cast<std::uintptr_t>(data) + size + page - 1) & ~(page - 1);
  // Refused by kernels before 5.14: the pages then come at the first write, as anywhere else.
  ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

void DiscardPages(void* data, std::size_t size) {
#if defined(__linux__)
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  if (page == 0) return;
  // Only pages wholly inside: the allocator keeps its own words beside the block.
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
#else
  (void)data;
  (void)size;
#endif
}

int OpenToRead(const std::string& path, Handle& file, FileInfo& info) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once. The kind is then read from
  // the descriptor, not the path, so `info` describes the very file that was opened even if the
  // path is replaced meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return err;
  }
  file = fd;
  info = InfoOf(st);
  return 0;
}

int OpenToWrite(const std::string& path, bool noBlock, Handle& file) {
  if (!noBlock) return Opened(::open(path.c_str(), O_WRONLY | O_CLOEXEC), file);
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  // Only the open itself must not wait. The flag is cleared afterwards because WriteAll takes
  // EAGAIN for a failure, and a full pipe would otherwise stop it halfway.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file = fd;
  return 0;
}

// Loops because one read may give less than was asked, as pipes do. `used` below `size` with a
// result of 0 therefore means the end of input; after an error, `used` still counts the bytes that
// did arrive.
int ReadUpTo(Handle file, std::uint8_t* data, std::size_t size, std::size_t& used) {
  used = 0;
  while (used < size) {
    const ssize_t n = ::read(Fd(file), data + used, size - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  return 0;
}

int ReadAt(Handle file, std::uint64_t offset, std::uint8_t* data, std::size_t size,
           std::size_t& used) {
  used = 0;
  while (used < size) {
    // pread leaves the descriptor's own position alone, so ReadAt does not disturb a ReadUpTo on
    // the same handle.
    const ssize_t n =
        ::pread(Fd(file), data + used, size - used, static_cast<off_t>(offset + used));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  return 0;
}

int WriteAll(Handle file, const std::uint8_t* data, std::size_t size, std::uint64_t& written) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(Fd(file), data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing without an error would repeat forever, so it is reported as a
    // full disk.
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
    // `written` is added to and never reset, so a caller can total several calls; it is exact even
    // when a later write fails.
    written += static_cast<std::uint64_t>(n);
  }
  return 0;
}

int Truncate(Handle file, std::uint64_t size) {
  return ::ftruncate(Fd(file), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int Sync(Handle file) {
  return ::fsync(Fd(file)) == 0 ? 0 : errno;
}

int SetPermissions(Handle file, unsigned permissions) {
  return ::fchmod(Fd(file), static_cast<mode_t>(permissions)) == 0 ? 0 : errno;
}

int KeepOwner(Handle file, unsigned owner, unsigned group) {
  // The call is skipped when both already match the effective ids, so the common case cannot fail
  // for lack of privilege. fchown may clear the set-user-ID and set-group-ID bits, so a caller
  // that wants them must call SetPermissions afterwards.
  if (owner == ::geteuid() && group == ::getegid()) return 0;
  return ::fchown(Fd(file), static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0 ? 0 : errno;
}

int Close(Handle file) {
  return ::close(Fd(file)) == 0 ? 0 : errno;
}

int Stat(const std::string& path, FileInfo& info) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  info = InfoOf(st);
  return 0;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

int CheckWritable(const std::string& path) {
  // The effective user's permissions, which opening the file meets.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int CheckFolderWritable(const std::string& folder) {
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int FollowLinks(const std::string& path, std::string& target) {
  target = path;
  // The limit ends a cycle of links with ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // Anything that is not a link ends the walk, and so does a path lstat cannot describe: a
    // dangling link thus yields the missing file's path, and a later open reports any real
    // trouble.
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    // readlink writes no terminator; its result is the only length there is.
    link.resize(static_cast<std::size_t>(n));
    // A relative link counts from the folder that holds it, not from the working directory:
    // "/a/link" naming "b" becomes "/a/b", and a bare "link" becomes "./b".
    if (link.front() != '/') link = SplitFolderAndName(target).first + "/" + link;
    target = link;
  }
  return ELOOP;
}

int OpenFolder(const std::string& folderPath, Handle& folder) {
  return Opened(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), folder);
}

int CreateExclusive(Handle folder, const std::string&, const std::string& name, Handle& file) {
  // O_EXCL refuses a name that already exists, even a dangling symbolic link, with EEXIST. Mode
  // 0600 keeps the contents from other users until SetPermissions widens it.
  return Opened(::openat(Fd(folder), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600),
                file);
}

void RemoveInFolder(Handle folder, const std::string&, const std::string& name) {
  ::unlinkat(Fd(folder), name.c_str(), 0);
}

int ReplaceInFolder(Handle folder, const std::string&, const std::string& from,
                    const std::string& to) {
  // Both names are relative to the same open folder, so the rename stays there even if the
  // folder's path is changed meanwhile. The contents of `from` are not flushed here; Sync has to
  // do that before.
  if (::renameat(Fd(folder), from.c_str(), Fd(folder), to.c_str()) != 0) return errno;
  // Make the rename itself durable; a failure here does not undo a complete replacement.
  ::fsync(Fd(folder));
  return 0;
}

std::vector<std::string> NamesStartingWith(Handle folder, const std::string&,
                                           const std::string& prefix) {
  std::vector<std::string> names;
  // The folder is opened anew because closedir closes the descriptor it was given, and the
  // caller's handle must stay open. A failure here gives an empty list, the same as no match.
  const int scanFd = ::openat(Fd(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scanFd < 0) return names;
  DIR* d = ::fdopendir(scanFd);
  if (d == nullptr) {
    ::close(scanFd);
    return names;
  }
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name.substr(0, prefix.size()) == prefix) names.emplace_back(name);
  }
  ::closedir(d);
  return names;
}

std::size_t MaxNameLength() {
  return NAME_MAX;
}

int OpenLockFile(const std::string& lockPath, Handle& file) {
  // O_NOFOLLOW makes both opens fail when the last path element is a link. If both fail, the errno
  // reported is the second one's.
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  // A lock file another user made may be one we cannot write; flock needs only to read it.
  if (fd < 0) fd = ::open(lockPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  return Opened(fd, file);
}

int LockExclusive(Handle file) {
  // The lock belongs to this opening of the file, so a second OpenLockFile in the same process
  // would wait for it too. A signal only restarts the wait.
  while (::flock(Fd(file), LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

Result<std::string> AbsoluteFolder(const std::string& folder) {
  if (!folder.empty() && (folder.front() == '/' || folder.front() == '\\')) {
    return CleanAbsolute(folder);
  }
  // getcwd fails when the path and its terminator do not fit in 4096 bytes, and that is reported
  // as an error.
  std::string cwd(4096, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    const Error cause = Errorf(msg::OpGetwd, {ErrnoError(errno, false)});
    return Errorf(msg::AbsolutePath, {cause});
  }
  cwd.resize(std::strlen(cwd.c_str()));
  // An empty `folder` leaves only a trailing "/", which the clean drops, so it names the working
  // directory.
  return CleanAbsolute(cwd + "/" + folder);
}

Result<std::string> FindProgram(const std::string& program) {
  auto executable = [](const std::string& candidate) {
    struct stat st {};
    return ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(candidate.c_str(), X_OK) == 0;
  };
  // A name with a slash is taken as a path and never looked up in PATH.
  if (program.find('/') != std::string::npos) {
    if (executable(program)) return program;
  } else {
    const char* env = std::getenv("PATH");
    const std::string path = env != nullptr ? env : "/usr/bin:/bin";
    std::size_t i = 0;
    // `<=` lets an empty last entry count: in "/bin:" the second round starts at 5, the string's
    // length, and finds "". An empty entry means the working directory.
    while (i <= path.size()) {
      const std::size_t next = path.find(':', i);
      std::string dir = path.substr(i, next == std::string::npos ? std::string::npos : next - i);
      if (dir.empty()) dir = ".";
      const std::string candidate = dir + "/" + program;
      if (executable(candidate)) return candidate;
      if (next == std::string::npos) break;
      i = next + 1;
    }
  }
  return Errorf(msg::ProgramNotFound, {std::string_view(program)});
}

// The intermediate child exits at once and is reaped here, so the program is adopted by init
// and never becomes our zombie. A failed exec is reported back through a close-on-exec pipe.
namespace {

// What the process between the caller and the program it starts tells the caller: first
// whether the program started, then (when watched) how it ended, if it ended in the watch
// with a failure.
struct StartReport {
  int kind = 0;
  int value = 0;  // an errno value, or an exit status
};
constexpr int kStarted = 1;
constexpr int kStartFailed = 2;
constexpr int kEndedBadly = 3;

// Both only use calls a child forked from a process with threads may make.
void SendReport(int fd, int kind, int value) {
  const StartReport report{kind, value};
  while (::write(fd, &report, sizeof report) < 0 && errno == EINTR) {
  }
}

bool TakeReport(int fd, StartReport& report) {
  ssize_t n = 0;
  do {
    n = ::read(fd, &report, sizeof report);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof report);
}

std::int64_t MillisecondsSince(const struct timespec& start) {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// In the process between: polls the program for `watchMs` and reports a failed end. A program
// still running then is left to the system, which reaps it once this process is gone.
[[noreturn]] void WatchProgram(pid_t program, int fd, int watchMs) {
  struct timespec start {};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  while (MillisecondsSince(start) < watchMs) {
    int status = 0;
    const pid_t done = ::waitpid(program, &status, WNOHANG);
    if (done == program) {
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (code != 0) SendReport(fd, kEndedBadly, code);
      ::_exit(0);
    }
    if (done < 0 && errno != EINTR) ::_exit(0);
    struct timespec pause {
      0, 20 * 1000 * 1000
    };
    ::nanosleep(&pause, nullptr);
  }
  ::_exit(0);
}

// In the process between: starts the program in a session of its own and tells the caller
// whether it started, then watches it.
[[noreturn]] void StartProgram(char* const argv[], int report, int watchMs) {
  ::setsid();
  int exec[2];
  if (::pipe(exec) != 0) {
    SendReport(report, kStartFailed, errno);
    ::_exit(1);
  }
  ::fcntl(exec[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(exec[1], F_SETFD, FD_CLOEXEC);
  const pid_t program = ::fork();
  if (program < 0) {
    SendReport(report, kStartFailed, errno);
    ::_exit(1);
  }
  if (program == 0) {
    ::execv(argv[0], argv);
    const int err = errno;
    (void)!::write(exec[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(exec[1]);
  // The pipe closes without a word once the program is running.
  int err = 0;
  ssize_t n = 0;
  do {
    n = ::read(exec[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::close(exec[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {
    while (::waitpid(program, nullptr, 0) < 0 && errno == EINTR) {
    }
    SendReport(report, kStartFailed, err);
    ::_exit(1);
  }
  SendReport(report, kStarted, 0);
  if (watchMs <= 0) ::_exit(0);
  WatchProgram(program, report, watchMs);
}

void Reap(pid_t child) {
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

Status StartDetached(const std::string& program, const std::string& folder, EarlyFailure failed,
                     int watchMs) {
  auto failure = [&program](int err) {
    return Errorf(msg::OpForkExec, {std::string_view(program), ErrnoError(err, false)});
  };
  if (!failed) watchMs = 0;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return failure(errno);
  std::string argv0 = program;
  std::string arg1 = folder;
  char* const argv[] = {argv0.data(), arg1.data(), nullptr};
  const pid_t child = ::fork();
  if (child < 0) {
    const int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return failure(err);
  }
  if (child == 0) {
    ::close(fds[0]);
    StartProgram(argv, fds[1], watchMs);
  }
  ::close(fds[1]);
  StartReport started;
  const bool told = TakeReport(fds[0], started);
  if (!told || started.kind != kStarted || watchMs <= 0) {
    ::close(fds[0]);
    Reap(child);
    if (!told) return failure(ECHILD);
    if (started.kind != kStarted) return failure(started.value);
    return std::nullopt;
  }
  // The rest of the watch goes on beside the caller, which does not wait for it.
  try {
    std::thread([fd = fds[0], child, failed = std::move(failed)] {
      StartReport ended;
      const bool endedBadly = TakeReport(fd, ended) && ended.kind == kEndedBadly;
      ::close(fd);
      Reap(child);
      if (endedBadly) failed(ended.value);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to watch with: the program runs unwatched, and the process between stays
    // unreaped until this one ends.
    ::close(fds[0]);
  }
  return std::nullopt;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // With an argc of 0 there is no program name to skip, and the range stays empty.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// POSIX streams make no difference between text and binary.
void UseBinaryStandardStreams() {}

}  // namespace golvara::sys::platform
