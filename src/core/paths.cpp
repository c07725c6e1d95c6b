/*
 * Plain string work on paths: nothing here touches the file system, and the functions share no
 * state and do not call one another. DirectoryPart, WorkingCopyPath and CleanAbsolute take "/" and
 * "\\" as separators, while SplitFolderAndName splits at "/" alone.
 */
#include "core/paths.h"

#include <vector>

namespace functions {

std::string DirectoryPart(const std::string& path) {
  const std::size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string WorkingCopyPath(const std::string& filename) {
  const std::size_t sep = filename.find_last_of("/\\");
  const std::size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
  const std::size_t dot = filename.find_last_of('.');
  // A dot before nameStart belongs to a folder: "a.b/c" has its dot at 1 and its name at 4, so it
  // becomes "a.b/c_updated".
  const bool hasExt = dot != std::string::npos && dot >= nameStart;
  const std::string base = hasExt ? filename.substr(0, dot) : filename;
  const std::string ext = hasExt ? filename.substr(dot) : std::string();
  return base + "_updated" + ext;
}

std::pair<std::string, std::string> SplitFolderAndName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string CleanAbsolute(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    const std::size_t next = path.find_first_of("/\\", i);
    const std::size_t end = next == std::string::npos ? path.size() : next;
    const std::string part = path.substr(i, end - i);
    if (part == "..") {
      // At the root ".." has nothing to drop: "/../a" gives "/a".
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

}  // namespace functions
