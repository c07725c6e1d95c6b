#pragma once

#include <functional>
#include <string>

#include "sys/error.h"
#include "sys/namespace.h"

namespace golvara::sys {

// How long after its start a file browser that ends with a failure counts as one that did not
// show the folder. xdg-open ends at once when it finds nothing to show a folder with, and
// hands the folder on quickly when it does.
inline constexpr int kBrowserWatchMs = 5000;

// Called at most once, on a thread of its own, with the error to show, when a file browser
// OpenFileLocation started ends with a failure within kBrowserWatchMs. Never on Windows, where
// Explorer's exit status says nothing.
using BrowserFailed = std::function<void(Error)>;

// Starts the system file browser (explorer, xdg-open or open) on the folder part of
// `filePath`, without a shell and without waiting; no zombie is left behind. A failure to
// start it is returned; with `failedLater`, a failed end soon after is reported there.
Status OpenFileLocation(const std::string& filePath, BrowserFailed failedLater = {});

namespace detail {
// The folder OpenFileLocation opens for `filePath`: absolute, cleaned, native separators.
Result<std::string> FolderToOpen(const std::string& filePath);
// The program OpenFileLocation starts; tests may point it at a stand-in.
void SetFileBrowserProgram(std::string program);
const std::string& FileBrowserProgram();
// How long a started browser is watched; tests shorten it. Only the thread that starts
// browsers may set it.
void SetBrowserWatchMs(int ms);
}  // namespace detail

}  // namespace golvara::sys
