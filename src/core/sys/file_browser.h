#pragma once

#include <string>

#include "sys/error.h"
#include "sys/namespace.h"

namespace golvara::sys {

// Starts the system file browser (explorer, xdg-open or open) on the folder part of
// `filePath`, without a shell and without waiting; no zombie is left behind.
Status OpenFileLocation(const std::string& filePath);

namespace detail {
// The folder OpenFileLocation opens for `filePath`: absolute, cleaned, native separators.
Result<std::string> FolderToOpen(const std::string& filePath);
// The program OpenFileLocation starts; tests may point it at a stand-in.
void SetFileBrowserProgram(std::string program);
const std::string& FileBrowserProgram();
}  // namespace detail

}  // namespace golvara::sys
