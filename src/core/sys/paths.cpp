/*
 * Takes paths apart, joins them and cleans them as plain text, without asking the file system
 * whether they exist. DirectoryPart, WorkingCopyPath and CleanAbsolute accept both kinds of slash,
 * whereas SplitFolderAndName and JoinPath follow the style they are given.
 */
#include "sys/paths.h"

#include <vector>

namespace golvara::sys {

std::string DirectoryPart(const std::string& path) {
  const std::size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string WorkingCopyPath(const std::string& filename) {
  const std::size_t sep = filename.find_last_of("/\\");
  const std::size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
  const std::size_t dot = filename.find_last_of('.');
  // "data/db.fdi" becomes "data/db_updated.fdi". The dot must lie in the name: in "v1.2/db" it
  // belongs to the folder, so the result is "v1.2/db_updated".
  const bool hasExt = dot != std::string::npos && dot >= nameStart;
  const std::string base = hasExt ? filename.substr(0, dot) : filename;
  const std::string ext = hasExt ? filename.substr(dot) : std::string();
  return base + "_updated" + ext;
}

std::filesystem::path FileSystemPath(const std::string& path) {
  // Building from char8_t makes the library read the bytes as UTF-8 rather than in the system's
  // narrow encoding.
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

namespace {

// The length of a drive prefix such as "C:", 0 when there is none.
std::size_t DriveLength(const std::string& path, PathStyle style) {
  if (style != PathStyle::kWindows || path.size() < 2 || path[1] != ':') return 0;
  const char c = path[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? 2 : 0;
}

}  // namespace

std::pair<std::string, std::string> SplitFolderAndName(const std::string& path, PathStyle style) {
  const std::size_t drive = DriveLength(path, style);
  const std::size_t sep = path.find_last_of(style == PathStyle::kWindows ? "/\\" : "/");
  if (sep == std::string::npos || sep < drive) {
    // In Windows style "C:db.fdi" splits into "C:" and "db.fdi". No separator is added, since
    // "C:\" would name the root instead of the drive's current folder.
    if (drive > 0) return {path.substr(0, drive), path.substr(drive)};
    return {".", path};
  }
  // The root keeps its separator: "/" or "C:\\".
  const std::size_t folderEnd = sep == drive ? sep + 1 : sep;
  return {path.substr(0, folderEnd), path.substr(sep + 1)};
}

std::string JoinPath(const std::string& folder, const std::string& name, PathStyle style) {
  if (style == PathStyle::kPosix) return folder + "/" + name;
  const char last = folder.empty() ? '\0' : folder.back();
  // A bare "C:" also gets no separator, so a path split there joins back unchanged.
  if (last == '/' || last == '\\' || (last == ':' && DriveLength(folder, style) == 2)) {
    return folder + name;
  }
  return folder + "\\" + name;
}

// "/a/./b//../c" gives "/a/c": empty parts and "." are dropped, and ".." removes the part before
// it or does nothing at the root. The result starts with "/" even for relative or empty input.
std::string CleanAbsolute(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    const std::size_t next = path.find_first_of("/\\", i);
    const std::size_t end = next == std::string::npos ? path.size() : next;
    const std::string part = path.substr(i, end - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (next == std::string::npos) break;
    i = next + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

}  // namespace golvara::sys
