#include "sys/safe_write.h"

#include "sys/messages.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "sys/paths.h"
#include "sys/platform.h"

namespace golvara::sys {

namespace {

using platform::Handle;
using platform::kNoHandle;

// The room a temporary name adds to a file name: "." + ".tmp-" + pid + "-" + counter.
constexpr std::size_t kTempExtra = 1 + 5 + 10 + 1 + 10;

// The first `bytes` bytes of `name` or fewer, never half of a UTF-8 character.
std::string CutName(const std::string& name, std::size_t bytes) {
  if (name.size() <= bytes) return name;
  while (bytes > 0 && (static_cast<unsigned char>(name[bytes]) & 0xC0) == 0x80) --bytes;
  return name.substr(0, bytes);
}

// The start of the temporary names for a file called `name`: the name cut so that any
// temporary name stays within the longest file name.
std::string TempNamePrefix(const std::string& name) {
  return "." + CutName(name, platform::MaxNameLength() - kTempExtra) + ".tmp-";
}

// Removes temporary files in the folder that a save of a process no longer running left.
void RemoveStaleTemporaries(Handle folder, const std::string& folderPath, const std::string& name) {
  const std::string prefix = TempNamePrefix(name);
  for (const std::string& entry : platform::NamesStartingWith(folder, folderPath, prefix)) {
    const std::string rest = entry.substr(prefix.size());
    char* endp = nullptr;
    const unsigned long pid = std::strtoul(rest.c_str(), &endp, 10);
    if (endp == rest.c_str() || *endp != '-' || platform::ProcessAlive(pid)) continue;
    platform::RemoveInFolder(folder, folderPath, entry);
  }
}

Result<std::string> FollowLinks(const std::string& path) {
  std::string target;
  if (const int err = platform::FollowLinks(path, target); err != 0) {
    return PathError(msg::OpOpen, path, err);
  }
  return target;
}

}  // namespace

WriteAccess CheckWriteAccess(const std::string& path) {
  WriteAccess access;
  Result<std::string> target = FollowLinks(path);
  if (!target) {
    access.file = target.error();
    return access;
  }
  if (const int err = platform::CheckWritable(*target); err != 0) access.file = ErrnoError(err);
  const std::string folder = SplitFolderAndName(*target).first;
  if (const int err = platform::CheckFolderWritable(folder); err != 0) {
    access.folder = ErrnoError(err);
  }
  return access;
}

std::string TempFilePrefix(const std::string& path) {
  const auto [folder, name] = SplitFolderAndName(path);
  return JoinPath(folder, TempNamePrefix(name));
}

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {}

AtomicFileWriter::~AtomicFileWriter() {
  Discard();
  if (folderHandle_ != kNoHandle) platform::Close(folderHandle_);
}

void AtomicFileWriter::Discard() {
  if (fd_ != kNoHandle) platform::Close(fd_);
  fd_ = kNoHandle;
  if (!temp_.empty()) platform::RemoveInFolder(folderHandle_, folder_, temp_);
  temp_.clear();
}

Status AtomicFileWriter::Fail(const MessageFormat& op, int err) {
  const bool inPlace = mode_ == Mode::kInPlace && written_ > 0;
  Discard();
  Error error = PathError(op, path_, err);
  if (inPlace) return Errorf(msg::WrittenInPlace, {error});
  return error;
}

Status AtomicFileWriter::Open() {
  Result<std::string> target = FollowLinks(path_);
  if (!target) return target.error();
  target_ = std::move(*target);
  std::tie(folder_, name_) = SplitFolderAndName(target_);

  platform::FileInfo info;
  if (const int err = platform::Stat(target_, info); err != 0) {
    if (err != ENOENT) return PathError(msg::OpOpen, path_, err);
    return OpenReplacement(false);  // a new file
  }
  if (info.kind == platform::FileKind::kDirectory) return PathError(msg::OpOpen, path_, EISDIR);
  if (info.kind != platform::FileKind::kRegular) return OpenDirect();
  // A file the user may not write stays as it is, as a plain overwrite would.
  if (const int err = platform::CheckWritable(target_); err != 0) {
    return PathError(msg::OpOpen, path_, err);
  }
  permissions_ = info.permissions;
  owner_ = info.owner;
  group_ = info.group;
  // A rename would split a file from its other names, and needs a folder we may write.
  if (info.links > 1 || platform::CheckFolderWritable(folder_) != 0) return OpenInPlace();
  return OpenReplacement(true);
}

Status AtomicFileWriter::OpenReplacement(bool keepOwner) {
  static std::atomic<unsigned> counter{0};
  mode_ = Mode::kReplace;
  if (const int err = platform::OpenFolder(folder_, folderHandle_); err != 0) {
    return PathError(msg::OpOpen, path_, err);
  }
  RemoveStaleTemporaries(folderHandle_, folder_, name_);
  temp_ = TempNamePrefix(name_) + std::to_string(platform::CurrentProcessId()) + "-" +
          std::to_string(counter++);
  if (const int err = platform::CreateExclusive(folderHandle_, folder_, temp_, fd_); err != 0) {
    temp_.clear();
    return PathError(msg::OpOpen, path_, err);
  }
  if (keepOwner && platform::KeepOwner(fd_, owner_, group_) != 0) {
    // The new file cannot have the old owner: the old file is written in place instead.
    Discard();
    return OpenInPlace();
  }
  return std::nullopt;
}

Status AtomicFileWriter::OpenInPlace() {
  mode_ = Mode::kInPlace;
  if (const int err = platform::OpenToWrite(target_, false, fd_); err != 0) {
    return PathError(msg::OpOpen, path_, err);
  }
  return std::nullopt;
}

Status AtomicFileWriter::OpenDirect() {
  mode_ = Mode::kDirect;
  // Without a reader a FIFO refuses at once instead of blocking the program.
  if (const int err = platform::OpenToWrite(target_, true, fd_); err != 0) {
    return PathError(msg::OpOpen, path_, err);
  }
  return std::nullopt;
}

Status AtomicFileWriter::Write(std::span<const std::uint8_t> data) {
  if (fd_ == kNoHandle) return PathError(msg::OpWrite, path_, EBADF);
  if (const int err = platform::WriteAll(fd_, data.data(), data.size(), written_); err != 0) {
    return Fail(msg::OpWrite, err);
  }
  return std::nullopt;
}

Status AtomicFileWriter::Commit() {
  if (fd_ == kNoHandle) return PathError(msg::OpWrite, path_, EBADF);
  if (mode_ == Mode::kDirect) {
    const Handle fd = fd_;
    fd_ = kNoHandle;
    if (const int err = platform::Close(fd); err != 0) return Fail(msg::OpClose, err);
    return std::nullopt;
  }
  if (mode_ == Mode::kInPlace) {
    if (const int err = platform::Truncate(fd_, written_); err != 0)
      return Fail(msg::OpTruncate, err);
  } else if (const int err = platform::SetPermissions(fd_, permissions_); err != 0) {
    return Fail(msg::OpChmod, err);
  }
  if (const int err = platform::Sync(fd_); err != 0) return Fail(msg::OpSync, err);
  const Handle fd = fd_;
  fd_ = kNoHandle;
  if (const int err = platform::Close(fd); err != 0) return Fail(msg::OpClose, err);
  if (mode_ == Mode::kInPlace) return std::nullopt;
  if (const int err = platform::ReplaceInFolder(folderHandle_, folder_, temp_, name_); err != 0) {
    return Fail(msg::OpRename, err);
  }
  temp_.clear();
  return std::nullopt;
}

Status WriteFileAtomic(const std::string& path, std::span<const std::uint8_t> data) {
  AtomicFileWriter writer(path);
  if (auto err = writer.Open()) return err;
  if (auto err = writer.Write(data)) return err;
  return writer.Commit();
}

Result<FileLock> FileLock::Acquire(const std::string& path) {
  Result<std::string> target = FollowLinks(path);
  if (!target) return target.error();
  const auto [folder, name] = SplitFolderAndName(*target);
  const std::string lockName = "." + CutName(name, platform::MaxNameLength() - 6) + ".lock";
  Handle fd = kNoHandle;
  if (platform::OpenLockFile(JoinPath(folder, lockName), fd) != 0) {
    // No lock file in a folder we may not write: the file itself, written in place there,
    // keeps its identity and can carry the lock.
    platform::FileInfo info;
    if (const int err = platform::OpenToRead(*target, fd, info); err != 0) {
      return PathError(msg::OpLock, path, err);
    }
  }
  if (const int err = platform::LockExclusive(fd); err != 0) {
    platform::Close(fd);
    return PathError(msg::OpLock, path, err);
  }
  return FileLock(fd);
}

FileLock::~FileLock() {
  if (fd_ != kNoHandle) platform::Close(fd_);
}

}  // namespace golvara::sys
