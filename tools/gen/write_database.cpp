// Writing a generated database to disk.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "gen/generator.h"

namespace testgen {

// Replaces the target as a whole: the bytes go to a temporary file beside it, which is renamed
// over path only after writing, flushing and closing succeed. A failure before the rename leaves
// the old file's contents alone, and error may be null.
bool WriteDatabase(const std::string& path, std::span<const std::uint8_t> bytes,
                   std::string* error) {
  auto fail = [&](const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
    return false;
  };
  const std::string temp = path + ".gen-tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return fail("cannot write " + path, errno);
  const std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Saved after each call because the next may overwrite errno; the earliest failure is the one
  // reported.
  const int writeErr = errno;
  const bool flushed = std::fflush(f) == 0;
  const int flushErr = errno;
  const bool closed = std::fclose(f) == 0;
  const int closeErr = errno;
  if (written != bytes.size() || !flushed || !closed) {
    std::remove(temp.c_str());
    return fail("cannot write " + path, written != bytes.size() ? writeErr
                                        : !flushed              ? flushErr
                                                                : closeErr);
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    if (error) *error = "cannot replace " + path + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace testgen
