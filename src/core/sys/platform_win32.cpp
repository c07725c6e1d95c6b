// The platform layer on Windows: the system, files, folders and locks. UTF-8 paths become
// UTF-16 at every Win32 call.

#include "sys/platform_win32_detail.h"

#include <algorithm>
#include <cerrno>

#include "sys/paths.h"
#include "sys/platform.h"

namespace golvara::sys::platform {

using win32::ErrnoOf;
using win32::LastErrno;
using win32::Narrow;
using win32::Wide;

namespace {

HANDLE H(Handle h) {
  return reinterpret_cast<HANDLE>(h);
}

Handle FromHandle(HANDLE h) {
  return reinterpret_cast<Handle>(h);
}

int Opened(HANDLE h, Handle& file) {
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  file = FromHandle(h);
  return 0;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What an open handle is; directories open only with FILE_FLAG_BACKUP_SEMANTICS.
int Describe(HANDLE h, FileInfo& info) {
  info = FileInfo{};
  if (::GetFileType(h) != FILE_TYPE_DISK) return 0;  // a console, a pipe or a device
  BY_HANDLE_FILE_INFORMATION data{};
  if (!::GetFileInformationByHandle(h, &data)) return LastErrno();
  info.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kDirectory
                                                                      : FileKind::kRegular;
  info.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  info.permissions = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0644;
  info.links = data.nNumberOfLinks;
  info.modified =
      static_cast<std::int64_t>((std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                                data.ftLastWriteTime.dwLowDateTime);
  return 0;
}

// Where another program (an antivirus, an indexer, an editor) holds the file for a moment.
bool Transient(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
         code == ERROR_ACCESS_DENIED || code == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

}  // namespace

std::uintmax_t PhysicalMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  ::localtime_s(&local, &t);
  return local;
}

unsigned long CurrentProcessId() {
  return ::GetCurrentProcessId();
}

bool ProcessAlive(unsigned long pid) {
  if (pid == 0) return false;
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                 static_cast<DWORD>(pid));
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  const bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return alive;
}

void AdviseHugePages(const void*, std::size_t) {}

void ForgetFilePages(const void*, std::size_t) {}

void PopulateMemory(void*, std::size_t) {}

void DiscardPages(void*, std::size_t) {}

int OpenToRead(const std::string& path, Handle& file, FileInfo& info) {
  HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  if (const int err = Describe(h, info); err != 0) {
    ::CloseHandle(h);
    return err;
  }
  file = FromHandle(h);
  return 0;
}

int OpenToWrite(const std::string& path, bool, Handle& file) {
  return Opened(
      ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
      file);
}

int ReadUpTo(Handle file, std::uint8_t* data, std::size_t size, std::size_t& used) {
  used = 0;
  while (used < size) {
    const auto want = static_cast<DWORD>(std::min<std::size_t>(size - used, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(H(file), data + used, want, &n, nullptr)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) break;
      return ErrnoOf(code);
    }
    if (n == 0) break;
    used += n;
  }
  return 0;
}

int ReadAt(Handle file, std::uint64_t offset, std::uint8_t* data, std::size_t size,
           std::size_t& used) {
  used = 0;
  while (used < size) {
    const auto want = static_cast<DWORD>(std::min<std::size_t>(size - used, 1u << 30));
    const std::uint64_t at = offset + used;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD n = 0;
    if (!::ReadFile(H(file), data + used, want, &n, &where)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      return ErrnoOf(code);
    }
    if (n == 0) break;
    used += n;
  }
  return 0;
}

int WriteAll(Handle file, const std::uint8_t* data, std::size_t size, std::uint64_t& written) {
  std::size_t done = 0;
  while (done < size) {
    const auto want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(H(file), data + done, want, &n, nullptr)) return LastErrno();
    if (n == 0) return ENOSPC;
    done += n;
    written += n;
  }
  return 0;
}

int Truncate(Handle file, std::uint64_t size) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFilePointerEx(H(file), at, nullptr, FILE_BEGIN) || !::SetEndOfFile(H(file))) {
    return LastErrno();
  }
  return 0;
}

int Sync(Handle file) {
  return ::FlushFileBuffers(H(file)) ? 0 : LastErrno();
}

// The replacement keeps the old file's attributes and security through ReplaceFileW.
int SetPermissions(Handle, unsigned) {
  return 0;
}

int KeepOwner(Handle, unsigned, unsigned) {
  return 0;
}

int Close(Handle file) {
  return ::CloseHandle(H(file)) ? 0 : LastErrno();
}

int Stat(const std::string& path, FileInfo& info) {
  HANDLE h = ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  const int err = Describe(h, info);
  ::CloseHandle(h);
  return err;
}

bool PathExists(const std::string& path) {
  return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int CheckWritable(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return EACCES;
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // Held open by another program: the replacement waits for it, the file is not refused.
    return code == ERROR_SHARING_VIOLATION ? 0 : ErrnoOf(code);
  }
  ::CloseHandle(h);
  return 0;
}

// Windows keeps no write permission on a folder that a check could read ahead; creating the
// temporary file says it.
int CheckFolderWritable(const std::string&) {
  return 0;
}

int FollowLinks(const std::string& path, std::string& target) {
  target = path;
  const std::wstring wide = Wide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return 0;
  }
  HANDLE h = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;  // a dangling link: written as it is named
  std::wstring final(32768, L'\0');
  const DWORD n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  ::CloseHandle(h);
  if (n == 0 || n >= final.size()) return 0;
  final.resize(n);
  if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    final = L"\\\\" + final.substr(8);
  } else if (final.rfind(L"\\\\?\\", 0) == 0) {
    final = final.substr(4);
  }
  target = Narrow(final);
  return 0;
}

int OpenFolder(const std::string& folderPath, Handle& folder) {
  const DWORD attributes = ::GetFileAttributesW(Wide(folderPath).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
  folder = kNoHandle;  // Win32 works with the folder's path
  return 0;
}

int CreateExclusive(Handle, const std::string& folderPath, const std::string& name, Handle& file) {
  return Opened(::CreateFileW(Wide(JoinPath(folderPath, name)).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
                file);
}

void RemoveInFolder(Handle, const std::string& folderPath, const std::string& name) {
  ::DeleteFileW(Wide(JoinPath(folderPath, name)).c_str());
}

int ReplaceInFolder(Handle, const std::string& folderPath, const std::string& from,
                    const std::string& to) {
  const std::wstring source = Wide(JoinPath(folderPath, from));
  const std::wstring target = Wide(JoinPath(folderPath, to));
  DWORD code = ERROR_SUCCESS;
  // About two seconds for another program to let go of the file.
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (attempt > 0) ::Sleep(50);
    // ReplaceFileW keeps the old file's attributes, security and creation time; a file that
    // is not there yet (or a volume that cannot replace) is moved into place instead.
    if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
        ::ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                       nullptr, nullptr)) {
      return 0;
    }
    if (::MoveFileExW(source.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    code = ::GetLastError();
    if (!Transient(code)) break;
  }
  return ErrnoOf(code);
}

std::vector<std::string> NamesStartingWith(Handle, const std::string& folderPath,
                                           const std::string& prefix) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(Wide(JoinPath(folderPath, prefix + "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // The pattern also matches short names and other letter cases: the name itself decides.
    std::string name = Narrow(found.cFileName);
    if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(std::move(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

std::size_t MaxNameLength() {
  return 255;
}

int OpenLockFile(const std::string& lockPath, Handle& file) {
  const std::wstring wide = Wide(lockPath);
  // Hidden, as its leading dot makes it elsewhere; the link itself where it is one.
  constexpr DWORD kFlags = FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                           OPEN_ALWAYS, kFlags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    h = ::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, kFlags,
                      nullptr);
  }
  return Opened(h, file);
}

// Windows locks are mandatory: the locked byte lies far beyond any database, so a lock held on
// the file itself never stops its reading or writing.
int LockExclusive(Handle file) {
  OVERLAPPED at{};
  at.OffsetHigh = 0x40000000;
  return ::LockFileEx(H(file), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) ? 0 : LastErrno();
}

}  // namespace golvara::sys::platform
