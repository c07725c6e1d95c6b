#include "sys/files.h"

#include "sys/messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/parts.h"
#include "sys/platform.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif

namespace golvara::sys {

namespace {

using platform::Handle;

// Where the parts of a large block start: at multiples of 2 MB, which are whole pages of any
// size the system uses.
constexpr std::size_t kPartAlign = std::size_t{2} << 20;

// The largest file ReadWholeFile loads: half of the machine's physical memory. Larger ones
// would push everything else out of memory before an allocation ever failed.
std::uintmax_t MaxFileInMemory() {
  // An amount of 0 sets no limit; otherwise 16 GB of memory allows files of up to 8 GB.
  const std::uintmax_t memory = platform::PhysicalMemory();
  return memory == 0 ? UINTMAX_MAX : memory / 2;
}

// Opens `path` to read without ever blocking (a FIFO with no writer would) and makes sure it
// is a regular file: nothing else is a database, and only a regular file has a size that
// bounds the reading.
Result<Handle> OpenRegularFile(const std::string& path, platform::FileInfo& info) {
  Handle file = platform::kNoHandle;
  if (const int err = platform::OpenToRead(path, file, info); err != 0) {
    return PathError(msg::OpOpen, path, err);
  }
  if (info.kind != platform::FileKind::kRegular) {
    // The open succeeded, so the handle must be closed here: the caller gets an error and has
    // nothing to close.
    platform::Close(file);
    if (info.kind == platform::FileKind::kDirectory) return PathError(msg::OpRead, path, EISDIR);
    return Errorf(msg::NotRegularFile, {std::string_view(path)});
  }
  return file;
}

Result<Handle> OpenRegularFile(const std::string& path, std::uint64_t& size) {
  platform::FileInfo info;
  Result<Handle> file = OpenRegularFile(path, info);
  size = info.size;
  return file;
}

// Reads up to `size` bytes from the start of `file`, fewer only where it ends first; a large
// file in a few parts at once, each read at its place.
int ReadInto(Handle file, std::uint8_t* data, std::size_t size, std::size_t& used) {
  const std::size_t parts = PartsFor(size);
  if (parts < 2) return platform::ReadUpTo(file, data, size, used);
  struct Read {
    int err = 0;
    std::size_t used = 0;
  };
  std::vector<Read> reads(parts);
  RunParts(parts, [&](std::size_t part) {
    const PartBounds bounds = PartOf(part, parts, size, kPartAlign);
    reads[part].err = platform::ReadAt(file, bounds.begin, data + bounds.begin,
                                       bounds.end - bounds.begin, reads[part].used);
  });
  // What a read from the start gives: up to the first part that came short.
  used = 0;
  for (std::size_t part = 0; part < parts; ++part) {
    const PartBounds bounds = PartOf(part, parts, size, kPartAlign);
    if (reads[part].err != 0) return reads[part].err;
    used = bounds.begin + reads[part].used;
    if (used < bounds.end) break;
  }
  return 0;
}

}  // namespace

Result<models::Bytes> ReadWholeFile(const std::string& path) {
  std::uint64_t size = 0;
  const Result<Handle> opened = OpenRegularFile(path, size);
  if (!opened) return opened.error();
  const Handle file = *opened;
  int err = 0;
  models::Bytes data;
  try {
    if (size > MaxFileInMemory() || size > SIZE_MAX) throw std::bad_alloc();
    // Asked of malloc first: a refusal there is an answer, where some allocators (the
    // sanitizers' among them) end the program instead of throwing from operator new.
    void* probe = std::malloc(static_cast<std::size_t>(size) + 1);
    if (probe == nullptr) throw std::bad_alloc();
    std::free(probe);
    data.reserve(static_cast<std::size_t>(size));
    // The pages first, on several threads: the zeros and the file's bytes then go into
    // memory that is there.
    ProvideMemory(data.data(), data.capacity());
    data.resize(static_cast<std::size_t>(size));
    std::size_t used = 0;
    err = ReadInto(file, data.data(), data.size(), used);
    data.resize(used);
  } catch (const std::bad_alloc&) {
    err = ENOMEM;
  } catch (const std::length_error&) {
    err = ENOMEM;
  }
  platform::Close(file);
  if (err != 0) return PathError(msg::OpRead, path, err);
  return data;
}

Result<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path, Reading reading) {
  ReadOnlyFile file;
#if defined(__unix__) || defined(__APPLE__)
  std::uint64_t size = 0;
  const Result<Handle> opened = OpenRegularFile(path, size);
  if (!opened) return opened.error();
  int err = 0;
  if (size > MaxFileInMemory() || size > SIZE_MAX) {
    err = ENOMEM;
  } else if (size > 0) {
    int flags = MAP_PRIVATE;
#if defined(MAP_POPULATE)
    // Every page at once: one call instead of a fault for each. A file read in order is
    // faulted in a few pages at a time, which costs about as little.
    if (reading == Reading::kAnyOrder) flags |= MAP_POPULATE;
#else
    (void)reading;
#endif
    void* map = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, flags,
                       static_cast<int>(*opened), 0);
    if (map == MAP_FAILED) {
      err = errno;
    } else {
      file.data_ = static_cast<const std::uint8_t*>(map);
      file.size_ = static_cast<std::size_t>(size);
      file.mapped_ = true;
    }
  }
  platform::Close(*opened);
  if (err != 0) return PathError(msg::OpRead, path, err);
#else
  (void)reading;
  Result<models::Bytes> bytes = ReadWholeFile(path);
  if (!bytes) return bytes.error();
  file.copy_ = std::move(*bytes);
  file.data_ = file.copy_.data();
  file.size_ = file.copy_.size();
#endif
  return file;
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept {
  *this = std::move(other);
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this == &other) return *this;
  Release();
  mapped_ = std::exchange(other.mapped_, false);
  size_ = std::exchange(other.size_, 0);
  // Tested before copy_ moves, because afterwards other.copy_ no longer has the buffer that data_
  // is compared with. A mapping keeps its address; a copy's address is taken from its new owner.
  const bool copied = other.data_ != nullptr && other.data_ == other.copy_.data();
  copy_ = std::move(other.copy_);
  data_ = copied ? copy_.data() : other.data_;
  other.data_ = nullptr;
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  Release();
}

void ReadOnlyFile::HandBack(std::size_t from, std::size_t to) const {
  to = std::min(to, size_);
  if (mapped_ && from < to) platform::ForgetFilePages(data_ + from, to - from);
}

void ReadOnlyFile::Release() {
#if defined(__unix__) || defined(__APPLE__)
  if (mapped_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
#endif
  mapped_ = false;
  data_ = nullptr;
  size_ = 0;
  copy_.clear();
}

// Opening alone does not prove that the contents can be read, so one block of up to 4096 bytes is
// read and discarded. An empty file passes.
Status CheckReadable(const std::string& path) {
  std::uint64_t size = 0;
  const Result<Handle> opened = OpenRegularFile(path, size);
  if (!opened) return opened.error();
  std::uint8_t buffer[4096];
  std::size_t used = 0;
  const int err = platform::ReadUpTo(*opened, buffer, sizeof buffer, used);
  platform::Close(*opened);
  if (err != 0) return PathError(msg::OpRead, path, err);
  return std::nullopt;
}

// When each read fills its request, a file of 2.5 MiB reaches `visit` as 1 MiB at offset 0, 1 MiB
// at 1048576 and 0.5 MiB at 2097152; an empty file makes no call. The pieces share one buffer, so
// a span is good only until `visit` returns.
Status ReadInPieces(
    const std::string& path,
    const std::function<Status(std::uint64_t offset, std::span<const std::uint8_t> piece)>& visit) {
  std::uint64_t size = 0;
  const Result<Handle> opened = OpenRegularFile(path, size);
  if (!opened) return opened.error();
  const Handle file = *opened;
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  std::uint64_t offset = 0;
  Status status;
  while (!status && offset < size) {
    std::size_t used = 0;
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
    if (const int err = platform::ReadUpTo(file, buffer.data(), want, used); err != 0) {
      status = PathError(msg::OpRead, path, err);
    } else if (used == 0) {
      break;  // the file shrank meanwhile
    } else {
      status = visit(offset, std::span<const std::uint8_t>(buffer.data(), used));
      offset += used;
    }
  }
  platform::Close(file);
  return status;
}

Result<ReadableFile> ReadableFile::Open(const std::string& path) {
  platform::FileInfo info;
  const Result<Handle> file = OpenRegularFile(path, info);
  if (!file) return file.error();
  // The object takes over the handle here. The stamp comes from the same open, so it describes
  // this file even if the path is later given to another.
  return ReadableFile(path, *file, FileStamp{info.size, info.modified});
}

ReadableFile::ReadableFile(std::string path, std::intptr_t handle, FileStamp stamp)
    : path_(std::move(path)), handle_(handle), stamp_(stamp) {}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_), stamp_(other.stamp_) {
  // Without this both destructors would close the same handle.
  other.handle_ = platform::kNoHandle;
}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != platform::kNoHandle) platform::Close(handle_);
    path_ = std::move(other.path_);
    handle_ = other.handle_;
    stamp_ = other.stamp_;
    other.handle_ = platform::kNoHandle;
  }
  return *this;
}

ReadableFile::~ReadableFile() {
  if (handle_ != platform::kNoHandle) platform::Close(handle_);
}

Result<std::size_t> ReadableFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> data) const {
  std::size_t used = 0;
  if (const int err = platform::ReadAt(handle_, offset, data.data(), data.size(), used); err != 0) {
    return PathError(msg::OpRead, path_, err);
  }
  return used;
}

models::Bytes FirstBytes(const std::string& path, std::size_t count) {
  std::uint64_t size = 0;
  const Result<Handle> opened = OpenRegularFile(path, size);
  if (!opened) return {};
  models::Bytes bytes(count);
  std::size_t used = 0;
  // A failed read discards the bytes it did get.
  if (platform::ReadUpTo(*opened, bytes.data(), count, used) != 0) used = 0;
  platform::Close(*opened);
  bytes.resize(used);
  return bytes;
}

bool PathExists(const std::string& path) {
  return platform::PathExists(path);
}

void AdviseHugePages(const void* data, std::size_t size) {
  platform::AdviseHugePages(data, size);
}

void ProvideMemory(void* data, std::size_t size) {
  const std::size_t parts = PartsFor(size);
  if (parts < 2) return;
  // Whole pages to each thread, so that no two ask for the same one: the parts are counted
  // from the 2 MB boundary at or before the block.
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(data) & ~(kPartAlign - 1);
  const std::size_t span = reinterpret_cast<std::uintptr_t>(data) + size - first;
  RunParts(parts, [&](std::size_t part) {
    const PartBounds bounds = PartOf(part, parts, span, kPartAlign);
    const std::uintptr_t begin =
        std::max(first + bounds.begin, reinterpret_cast<std::uintptr_t>(data));
    const std::uintptr_t end = first + bounds.end;
    // A few megabytes a call: each holds the process's memory map, and a thread asking for
    // memory meanwhile (the window's) waits until it ends.
    constexpr std::uintptr_t kCall = kPartAlign * 4;
    for (std::uintptr_t at = begin; at < end;) {
      const std::uintptr_t stop = std::min<std::uintptr_t>(end, (at & ~(kCall - 1)) + kCall);
      platform::PopulateMemory(reinterpret_cast<void*>(at), stop - at);
      at = stop;
    }
  });
}

void ReleaseMemory(void* data, std::size_t size) {
  constexpr std::size_t kPiece = std::size_t{32} << 20;
  if (size < 2 * kPiece) return;
  auto* const bytes = static_cast<std::uint8_t*>(data);
  for (std::size_t at = 0; at < size; at += kPiece) {
    platform::DiscardPages(bytes + at, std::min(kPiece, size - at));
  }
}

}  // namespace golvara::sys
