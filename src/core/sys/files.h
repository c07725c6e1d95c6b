#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "sys/bytes.h"
#include "sys/error.h"
#include "sys/namespace.h"
#include "sys/safe_write.h"

namespace golvara::sys {

// The whole file. Errors read like "open PATH: no such file or directory".
Result<models::Bytes> ReadWholeFile(const std::string& path);

// A regular file's bytes to read only. Where the system can, they are the file cache's own
// pages mapped into memory: nothing is copied and no fresh memory is cleared, which for a file
// of a few hundred megabytes costs more than reading it. The file must then not shrink while it
// is held (reading a part that is gone ends the process): a file replaced by renaming, as every
// save replaces the working copy, leaves the mapped one whole, but one cut short in place does
// not, so this serves commands that only read. Elsewhere it holds ReadWholeFile's copy.
class ReadOnlyFile final {
 public:
  // How the bytes will be read.
  enum class Reading {
    kAnyOrder,  // the file's pages are all read in when it is opened
    kInOrder,   // from start to end, maybe more than once: each page is read as it is reached
  };
  // Fails with ReadWholeFile's messages.
  static Result<ReadOnlyFile> Open(const std::string& path, Reading reading = Reading::kAnyOrder);

  ReadOnlyFile() = default;
  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }
  // Hands the mapped pages from the one holding byte `from` up to the last one wholly before
  // byte `to` back to the system, so that a file read in order need not stay in memory whole;
  // the bytes read the same afterwards, from the file again. Nothing for a copy.
  void HandBack(std::size_t from, std::size_t to) const;

 private:
  void Release();

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  models::Bytes copy_;
};

// Whether the file at `path` can be opened and read, with ReadWholeFile's messages, reading
// only its first bytes.
Status CheckReadable(const std::string& path);

// Reads the regular file at `path` from start to end in pieces of a megabyte, handing each
// to `visit` with its offset, up to its size when it was opened; stops at the first error,
// ReadWholeFile's or the visitor's, and returns it.
Status ReadInPieces(
    const std::string& path,
    const std::function<Status(std::uint64_t offset, std::span<const std::uint8_t> piece)>& visit);

// What tells one state of a file's contents from another: its size and the time of its last
// write, as the system reports them for the open file.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  bool operator==(const FileStamp&) const = default;
};

// A regular file open to read at any offset, closed with the object. Opening never blocks
// and gives ReadWholeFile's messages.
class ReadableFile final {
 public:
  static Result<ReadableFile> Open(const std::string& path);
  ReadableFile(ReadableFile&& other) noexcept;
  ReadableFile& operator=(ReadableFile&& other) noexcept;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  ~ReadableFile();

  // The file's size and last write when it was opened.
  const FileStamp& Stamp() const { return stamp_; }
  std::uint64_t Size() const { return stamp_.size; }
  // Fills `data` from `offset` on, and tells how much it filled: less only where the file
  // ends first. Errors read like "read PATH: reason".
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> data) const;

 private:
  ReadableFile(std::string path, std::intptr_t handle, FileStamp stamp);

  std::string path_;
  std::intptr_t handle_;
  FileStamp stamp_;
};

// The first `count` bytes (or fewer) of the regular file at `path`; nothing for anything that
// cannot be read or is not a regular file. Never blocks.
models::Bytes FirstBytes(const std::string& path, std::size_t count);

// True when the path names anything the file system can describe (stat succeeds).
bool PathExists(const std::string& path);

// Asks for transparent huge pages on the untouched memory [data, data+size) where that is
// worth it: first touching a gigabyte of 4 KB pages can cost more than filling it.
void AdviseHugePages(const void* data, std::size_t size);

// Makes the untouched memory [data, data+size) present before it is written: for a large
// block, its pages are provided by a few threads at once (see sys/parts.h), where the first
// writes would wait for each page in turn. Ordinary pages, not huge ones: on a virtual machine
// whose host takes back the memory the system leaves free, fresh huge pages cost from as much
// as ordinary ones to eight times more (the host provides them anew), and the slow case is the
// usual one for a file opened a while after anything was freed.
void ProvideMemory(void* data, std::size_t size);

// Hands the pages of the memory [data, data+size), about to be freed, back to the system
// piece by piece first. Freeing a large block of ordinary pages takes a while (a tenth of a
// second per gigabyte) and holds the process's memory map all along, so that any thread
// asking for memory meanwhile waits for it; in pieces of a few megabytes it waits for one
// piece at most. The memory then reads as zeros.
void ReleaseMemory(void* data, std::size_t size);

}  // namespace golvara::sys
