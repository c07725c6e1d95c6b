#pragma once

// Helpers for the reliability tests: a scratch folder, file snapshots, and running a piece of
// the core in a child process (to kill it, to limit its file size, or to drop root).

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/model.h"
#include "sys/files.h"

namespace reliability {

// A fresh folder under the system temp dir, removed with everything in it.
class ScratchDir final {
 public:
  ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "golvara-reliability-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

// The bytes of `path`, or nothing when it cannot be read.
inline std::optional<models::Bytes> Bytes(const std::string& path) {
  auto bytes = functions::ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// Writes `bytes` to `path` with plain stdio, so fixtures do not depend on the code under test.
inline bool WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// What a file looks like from outside: its bytes and its modification time.
struct Snapshot {
  bool exists = false;
  models::Bytes bytes;
  timespec mtime{};

  static Snapshot Of(const std::string& path) {
    Snapshot s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.mtime = st.st_mtim;
    if (S_ISREG(st.st_mode)) {
      if (auto b = Bytes(path)) s.bytes = std::move(*b);
    }
    return s;
  }
  bool operator==(const Snapshot& o) const {
    return exists == o.exists && bytes == o.bytes && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// What a child process left: how it ended, the text it returned, what it logged on stderr.
struct ChildResult {
  bool exited = false;    // ended through _exit rather than a signal
  int status = -1;        // exit code, or the signal number
  std::string text;       // what `body` returned
  std::string log;        // everything written to standard error
  bool timedOut = false;  // still running at its deadline, and killed
};

namespace detail {
inline std::string ReadAll(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}
inline void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}
}  // namespace detail

// Runs `setup` and then `body` in a forked child with its standard error captured; `setup`
// returning false ends the child with exit code 77 before `body` runs.
inline ChildResult RunInChild(const std::function<bool()>& setup,
                              const std::function<std::string()>& body);

// RunInChild with a deadline: a child still running `timeout` after it started is killed with
// SIGKILL and its result says so, so that a command that blocks cannot hang the suite.
inline ChildResult RunInChildFor(std::chrono::milliseconds timeout,
                                 const std::function<bool()>& setup,
                                 const std::function<std::string()>& body) {
  int out[2];
  int err[2];
  ChildResult result;
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return result;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    ::close(err[0]);
    ::dup2(err[1], STDERR_FILENO);
    ::close(err[1]);
    if (!setup()) ::_exit(77);
    detail::WriteAll(out[1], body());
    ::close(out[1]);
    ::_exit(0);
  }
  ::close(out[1]);
  ::close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.text, &result.log};
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2 && ready > 0; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& p : fds) {
    if (p.fd >= 0) ::close(p.fd);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exited = WIFEXITED(status);
  result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return result;
}

// RunInChildFor without a deadline that a test could meet.
inline ChildResult RunInChild(const std::function<bool()>& setup,
                              const std::function<std::string()>& body) {
  return RunInChildFor(std::chrono::hours(24), setup, body);
}

// The size of this process's address space (VmSize), in bytes; 0 if unknown.
inline rlim_t AddressSpaceInUse() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  unsigned long long kb = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "VmSize: %llu kB", &kb) == 1) break;
  }
  std::fclose(f);
  return static_cast<rlim_t>(kb) * 1024;
}

// The user and group "nobody" that a root test drops to.
inline constexpr uid_t kNobody = 65534;

// Setup for RunInChild: as root, become an unprivileged user, so that file permissions apply;
// as any other user, nothing to do.
inline bool DropRoot() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
         ::geteuid() == kNobody;
}

// Setup for RunInChild: DropRoot, then a check that the unprivileged user really is one.
inline bool DropRootForSure() {
  return DropRoot() && ::geteuid() != 0;
}

// Hands `path` (a scratch folder or a file in it) to the user a dropped child runs as.
inline bool GiveToNobody(const std::string& path) {
  return ::geteuid() != 0 || ::chown(path.c_str(), kNobody, kNobody) == 0;
}

}  // namespace reliability
