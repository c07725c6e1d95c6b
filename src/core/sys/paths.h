#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "sys/namespace.h"

namespace golvara::sys {

// The directory part of `path`: everything up to and including its last "/" or "\\", or "" if
// it has none.
std::string DirectoryPart(const std::string& path);

// The working copy beside `filename`: "_updated" inserted before the extension of the last
// path element ("/" and "\\" both separate), or appended when it has none.
std::string WorkingCopyPath(const std::string& filename);

// How a system writes paths: POSIX separates with "/" only (a "\\" is part of a name); Windows
// with "/" or "\\", after an optional drive ("C:").
enum class PathStyle { kPosix, kWindows };
#if defined(_WIN32)
inline constexpr PathStyle kNativePathStyle = PathStyle::kWindows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::kPosix;
#endif

// The std::filesystem path of the UTF-8 path `path` (a plain std::string would be read in the
// system's code page on Windows).
std::filesystem::path FileSystemPath(const std::string& path);

// "dir/name" split into the folder to create files beside it in ("." when there is none; the
// root, such as "/" or "C:\\", keeps its separator; "C:" for "C:name") and the file's own name.
std::pair<std::string, std::string> SplitFolderAndName(const std::string& path,
                                                       PathStyle style = kNativePathStyle);

// The path of `name` inside `folder`, as SplitFolderAndName gave them.
std::string JoinPath(const std::string& folder, const std::string& name,
                     PathStyle style = kNativePathStyle);

// A lexical clean of an absolute path whose separators may be "/" or "\\": empty and "."
// elements dropped, ".." resolved, "/" between the elements, "/" alone for the root.
std::string CleanAbsolute(const std::string& path);

}  // namespace golvara::sys
