#pragma once

#include <string>
#include <utility>

namespace functions {

// The directory part of `path`: everything up to and including its last "/" or "\\", or "" if
// it has none.
std::string DirectoryPart(const std::string& path);

// The working copy beside `filename`: "_updated" inserted before the extension of the last
// path element ("/" and "\\" both separate), or appended when it has none.
std::string WorkingCopyPath(const std::string& filename);

// "dir/name" split into the folder to create files beside it in ("." when there is none, "/"
// for the root) and the file's own name.
std::pair<std::string, std::string> SplitFolderAndName(const std::string& path);

// A lexical clean of an absolute path whose separators may be "/" or "\\": empty and "."
// elements dropped, ".." resolved, "/" between the elements, "/" alone for the root.
std::string CleanAbsolute(const std::string& path);

}  // namespace functions
