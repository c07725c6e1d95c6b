#include "sys/file_browser.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "sys/messages.h"
#include "sys/platform.h"

namespace golvara::sys {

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

int& BrowserWatchMs() {
  static int ms = kBrowserWatchMs;
  return ms;
}

}  // namespace

namespace detail {

void SetBrowserWatchMs(int ms) {
  BrowserWatchMs() = ms;
}

Result<std::string> FolderToOpen(const std::string& filePath) {
  const std::size_t sep = filePath.find_last_of("/\\");
  // A bare name such as "db.fdi" means the current folder. The separator is kept, so "/db.fdi"
  // gives "/" rather than an empty string.
  return platform::AbsoluteFolder(sep == std::string::npos ? "." : filePath.substr(0, sep + 1));
}

void SetFileBrowserProgram(std::string program) {
  BrowserProgram() = std::move(program);
}

const std::string& FileBrowserProgram() {
  return BrowserProgram();
}

}  // namespace detail

Status OpenFileLocation(const std::string& filePath, BrowserFailed failedLater) {
  auto folder = detail::FolderToOpen(filePath);
  if (!folder) return folder.error();
  auto program = platform::FindProgram(detail::FileBrowserProgram());
  if (!program) return program.error();
  // The folder is the program's only argument.
  if (!failedLater) return platform::StartDetached(*program, *folder);
  return platform::StartDetached(
      *program, *folder,
      [name = *program, failed = std::move(failedLater)](int status) {
        failed(Errorf(msg::BrowserEndedBadly,
                      {std::string_view(name), static_cast<std::int64_t>(status)}));
      },
      BrowserWatchMs());
}

}  // namespace golvara::sys
