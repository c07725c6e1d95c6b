#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sys/error.h"
#include "sys/namespace.h"

namespace golvara::sys {

// Replaces the contents of the file at `path` with `data`, as safely as the file allows:
// - a regular file (or a new one) is written to a temporary file in its folder, every write's
//   length checked, synced, and renamed over it, so it holds the old or the new content
//   whatever happens; it keeps its permission bits (a new one gets 0644) and its owner;
// - a symbolic link is followed, and its target is replaced in the target's folder;
// - a regular file with several hard links, in a folder the user may not write, or whose
//   owner the process cannot give to a new file, is written in place (every write checked,
//   then truncated to the new length and synced); a failure then says the file may be
//   incomplete;
// - a device or FIFO is written directly, every write checked, and never replaced.
// Leftover temporary files of dead processes next to the file are removed first.
Status WriteFileAtomic(const std::string& path, std::span<const std::uint8_t> data);

// What a save into the existing file `path` would meet, judged as WriteFileAtomic judges it
// (symbolic links followed, the process's own permissions): why the file cannot be written (a
// read-only file, a read-only file system), and why its folder cannot take the temporary file
// a replacement needs, in which case the file is written in place. Each is the system's reason.
struct WriteAccess {
  Status file;
  Status folder;
};
WriteAccess CheckWriteAccess(const std::string& path);

// Writes a file the way WriteFileAtomic does, in pieces: Open, any number of Writes, Commit.
// Until Commit succeeds a file that is replaced is untouched; the temporary file goes on any
// failure and when the writer is destroyed uncommitted. After a failure the writer is spent.
class AtomicFileWriter final {
 public:
  // How Open decided to write the file.
  enum class Mode { kReplace, kInPlace, kDirect };

  explicit AtomicFileWriter(std::string path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Decides how to write and opens what it writes into; refuses a folder or a file the user
  // may not write.
  Status Open();
  // Appends `data`, every byte checked.
  Status Write(std::span<const std::uint8_t> data);
  // Finishes the file: permission bits and owner, sync, and the rename where it replaces.
  Status Commit();
  Mode mode() const { return mode_; }

 private:
  Status OpenReplacement(bool keepOwner);
  Status OpenInPlace();
  Status OpenDirect();
  void Discard();
  Status Fail(const MessageFormat& op, int err);

  std::string path_;    // as given, for messages
  std::string target_;  // the file written: `path_` with symbolic links followed
  std::string folder_;
  std::string name_;
  std::string temp_;                 // the temporary's name in `folder_`, while there is one
  std::intptr_t folderHandle_ = -1;  // the open folder, where the system works relative to it
  std::intptr_t fd_ = -1;
  Mode mode_ = Mode::kReplace;
  unsigned permissions_ = 0644;
  unsigned owner_ = 0;
  unsigned group_ = 0;
  std::uint64_t written_ = 0;
};

// The temporary-file name prefix used for `path` (folder included); exposed for tests that
// look for leftovers. Names stay short enough for any file name the system allows.
std::string TempFilePrefix(const std::string& path);

// An exclusive advisory lock that serialises the writers of one file across processes: held
// on a lock file beside it (".NAME.lock", which may stay), or on the file itself where its
// folder cannot take one. Released when destroyed.
class FileLock final {
 public:
  // Waits until the lock of `path` is ours.
  static Result<FileLock> Acquire(const std::string& path);
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(std::intptr_t fd) : fd_(fd) {}
  std::intptr_t fd_;
};

}  // namespace golvara::sys
