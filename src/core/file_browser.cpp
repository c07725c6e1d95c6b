/*
 * Opens the folder that holds a given file in the desktop's file browser. OpenFileLocation works
 * in order: it derives an absolute folder, resolves the browser program and starts it detached,
 * and the first step to fail supplies the returned error. The program name is process-wide state,
 * replaced through SetFileBrowserProgram and read again at each open.
 */
#include "core/file_browser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/paths.h"

namespace functions {

namespace {

#if defined(_WIN32)
constexpr const char* kDefaultBrowser = "explorer";
#elif defined(__APPLE__)
constexpr const char* kDefaultBrowser = "open";
#else
constexpr const char* kDefaultBrowser = "xdg-open";
#endif

std::string& BrowserProgram() {
  static std::string program = kDefaultBrowser;
  return program;
}

// The executable `program` names, looked up in PATH unless it holds a slash.
Result<std::string> LookPath(const std::string& program) {
  // stat follows symbolic links, and the regular-file test keeps out directories, whose execute
  // bit only means they can be searched.
  auto executable = [](const std::string& candidate) {
    struct stat st {};
    return ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(candidate.c_str(), X_OK) == 0;
  };
  if (program.find('/') != std::string::npos) {
    if (executable(program)) return program;
  } else {
    const char* env = std::getenv("PATH");
    const std::string path = env != nullptr ? env : "/usr/bin:/bin";
    std::size_t i = 0;
    // The bound includes path.size() so that a trailing colon still yields its empty last entry:
    // for "/bin:" the second round starts at 5 and takes "".
    while (i <= path.size()) {
      const std::size_t next = path.find(':', i);
      std::string dir = path.substr(i, next == std::string::npos ? std::string::npos : next - i);
      // By Unix convention an empty PATH entry means the current directory.
      if (dir.empty()) dir = ".";
      const std::string candidate = dir + "/" + program;
      if (executable(candidate)) return candidate;
      if (next == std::string::npos) break;
      i = next + 1;
    }
  }
  return Errorf("exec: \"%s\": executable file not found in $PATH", {std::string_view(program)});
}

// Starts `program folder` detached: the intermediate child exits at once and is reaped here,
// so the browser is adopted by init and never becomes our zombie. A failed exec is reported
// back through a close-on-exec pipe.
Status SpawnDetached(const std::string& program, const std::string& folder) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return Errorf("fork/exec %s: %s",
                  {std::string_view(program), std::string_view(std::strerror(errno))});
  }
  // execv wants writable char pointers, and making the copies before fork leaves the children
  // nothing to allocate.
  std::string argv0 = program;
  std::string arg1 = folder;
  char* const argv[] = {argv0.data(), arg1.data(), nullptr};
  const pid_t child = ::fork();
  if (child < 0) {
    // Saved first because the close calls may overwrite errno.
    const int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return Errorf("fork/exec %s: %s",
                  {std::string_view(program), std::string_view(std::strerror(err))});
  }
  if (child == 0) {
    ::close(fds[0]);
    ::setsid();
    // The intermediate child leads the new session, so the browser, forked from it, is not a
    // session leader and cannot acquire a controlling terminal by opening one.
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
      const int err = errno;
      (void)!::write(fds[1], &err, sizeof err);
      ::_exit(1);
    }
    if (grandchild == 0) {
      ::execv(argv[0], argv);
      const int err = errno;
      (void)!::write(fds[1], &err, sizeof err);
      ::_exit(127);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The parent's write end had to be closed before this read, which sees end of file only when no
  // process holds one.
  int childErr = 0;
  ssize_t n = 0;
  do {
    n = ::read(fds[0], &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  ::close(fds[0]);
  // A whole int is the errno of a failed fork or exec; end of file with no bytes means exec
  // succeeded and closed the pipe.
  if (n == static_cast<ssize_t>(sizeof childErr)) {
    return Errorf("fork/exec %s: %s",
                  {std::string_view(program), std::string_view(std::strerror(childErr))});
  }
  return std::nullopt;
}

}  // namespace

namespace detail {

Result<std::string> FolderToOpen(const std::string& filePath) {
  const std::size_t sep = filePath.find_last_of("/\\");
  // Keeping the separator turns "/a.db" into "/" instead of an empty string, so front() below has
  // a character to read.
  std::string folder = sep == std::string::npos ? "." : filePath.substr(0, sep + 1);
  if (folder.front() != '/' && folder.front() != '\\') {
    std::string cwd(4096, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) {
      const Error cause{std::string("getwd: ") + std::strerror(errno), nullptr};
      return Errorf("failed to get absolute path: %w", {cause});
    }
    cwd.resize(std::strlen(cwd.c_str()));
    folder = cwd + "/" + folder;
  }
  return CleanAbsolute(folder);
}

void SetFileBrowserProgram(std::string program) {
  BrowserProgram() = std::move(program);
}

const std::string& FileBrowserProgram() {
  return BrowserProgram();
}

}  // namespace detail

Status OpenFileLocation(const std::string& filePath) {
  auto folder = detail::FolderToOpen(filePath);
  if (!folder) return folder.error();
  auto program = LookPath(detail::FileBrowserProgram());
  if (!program) return program.error();
  return SpawnDetached(*program, *folder);
}

}  // namespace functions
