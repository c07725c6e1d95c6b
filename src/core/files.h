#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/player.h"

namespace functions {

// The whole file. Errors read like "open PATH: no such file or directory".
Result<models::Bytes> ReadWholeFile(const std::string& path);

// Whether the file at `path` can be opened and read, with ReadWholeFile's messages, reading
// only its first bytes.
Status CheckReadable(const std::string& path);

// True when the path names anything the file system can describe (stat succeeds).
bool PathExists(const std::string& path);

// Replaces the file at `path` with `data` so that it holds either the old or the new content,
// whatever happens: the bytes go to a temporary file in the same folder (every write's length
// checked, then flushed to disk), which is renamed over `path`. An existing file keeps its
// permission bits; a new one gets 0644. On failure the temporary file is removed and `path` is
// untouched. Leftover temporary files of dead processes next to `path` are removed first.
Status WriteFileAtomic(const std::string& path, std::span<const std::uint8_t> data);

// Writes a file the way WriteFileAtomic does, in pieces: Open, any number of Writes, Commit.
// Until Commit succeeds `path` is untouched; the temporary file goes on any failure and when
// the writer is destroyed uncommitted. After a failure the writer is spent.
class AtomicFileWriter final {
 public:
  explicit AtomicFileWriter(std::string path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file beside `path`; refuses a folder or a file the user may not write.
  Status Open();
  // Appends `data`, every byte checked.
  Status Write(std::span<const std::uint8_t> data);
  // Gives the file its permission bits, syncs it and renames it over `path`.
  Status Commit();

 private:
  void Discard();
  Status Fail(std::string_view op, int err);

  std::string path_;
  std::string temp_;
  int fd_ = -1;
  unsigned mode_ = 0644;
};

// The temporary-file name prefix used for `path`; exposed for tests that look for leftovers.
std::string TempFilePrefix(const std::string& path);

// Asks for transparent huge pages on the untouched memory [data, data+size) where that is
// worth it: first touching a gigabyte of 4 KB pages can cost more than filling it.
void AdviseHugePages(const void* data, std::size_t size);

}  // namespace functions
