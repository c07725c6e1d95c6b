// The platform layer on Windows: UTF-8 paths become UTF-16 at every Win32 call.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/paths.h"
#include "core/platform.h"

namespace functions::platform {

namespace {

HANDLE H(Handle h) {
  return reinterpret_cast<HANDLE>(h);
}

Handle FromHandle(HANDLE h) {
  return reinterpret_cast<Handle>(h);
}

// The errno value that says what a Win32 error code says.
int ErrnoOf(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NO_UNICODE_TRANSLATION:
      return EILSEQ;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    // A code not listed is still non-zero, so an unknown failure cannot pass for success.
    default:
      return EIO;
  }
}

// UTF-8 to UTF-16; a name that is not UTF-8 becomes "", which no file has.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The first call only measures: "é" is two bytes and gives n = 1. The length is passed
  // explicitly, so no terminator is counted, and a length of 0 would be an error, hence the early
  // return above.
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), n);
  return out;
}

// Measures, then converts, as Wide does. With no flags set an unpaired surrogate becomes U+FFFD
// instead of failing, so such a name does not convert back to the same UTF-16.
std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

// Call it straight after the call that failed: another Win32 call, even a cleanup, may overwrite
// the thread's last error.
int LastErrno() {
  return ErrnoOf(::GetLastError());
}

// CreateFileW reports failure with INVALID_HANDLE_VALUE, not null. `file` is set on success only.
int Opened(HANDLE h, Handle& file) {
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  file = FromHandle(h);
  return 0;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What an open handle is; directories open only with FILE_FLAG_BACKUP_SEMANTICS.
int Describe(HANDLE h, FileInfo& info) {
  // Reset first, so a handle that is not a disk file succeeds with FileInfo's defaults.
  info = FileInfo{};
  if (::GetFileType(h) != FILE_TYPE_DISK) return 0;  // a console, a pipe or a device
  BY_HANDLE_FILE_INFORMATION data{};
  if (!::GetFileInformationByHandle(h, &data)) return LastErrno();
  info.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kDirectory
                                                                      : FileKind::kRegular;
  // Widened to 64 bits before the shift, which would be undefined on 32: high 1 and low 5 give
  // 4294967301.
  info.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  // Derived from the read-only attribute alone; the file's access control list is not looked at.
  info.permissions = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0644;
  info.links = data.nNumberOfLinks;
  return 0;
}

// Where another program (an antivirus, an indexer, an editor) holds the file for a moment.
bool Transient(DWORD code) {
  // Access denied is among them because replacing a file that is held open can report it. The
  // price is that a real lack of rights is also retried by ReplaceInFolder until its attempts run
  // out.
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
         code == ERROR_ACCESS_DENIED || code == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// `arg` quoted for CommandLineToArgvW and the C runtime: backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& arg) {
  // An empty argument needs its quotes too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
    } else {
      out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
      slashes = 0;
    }
    out += c;
  }
  out.append(slashes, L'\\');
  return out + L"\"";
}

// Folders are refused, so a folder on the search path that bears a program's name is not taken for
// the program.
bool IsFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring Environment(const wchar_t* name) {
  std::wstring value(32767, L'\0');
  const DWORD n = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  // An unset variable gives 0, and a buffer too small gives the size needed, which is not below
  // value.size(); both end as "". An unset variable therefore looks the same as an empty one.
  value.resize(n < value.size() ? n : 0);
  return value;
}

std::vector<std::wstring> Split(const std::wstring& list) {
  std::vector<std::wstring> parts;
  std::size_t i = 0;
  while (i <= list.size()) {
    // Clamping npos to the list's size makes the last element end there and the next i end the
    // loop. Empty elements are skipped: "a;;b" gives "a" and "b". In FindProgram an empty folder
    // would otherwise turn into a path at the root of the drive.
    const std::size_t next = std::min(list.find(L';', i), list.size());
    if (next > i) parts.push_back(list.substr(i, next - i));
    i = next + 1;
  }
  return parts;
}

// `base` itself, then with each executable extension.
std::wstring FirstExecutable(const std::wstring& base) {
  if (IsFile(base)) return base;
  std::wstring extensions = Environment(L"PATHEXT");
  if (extensions.empty()) extensions = L".COM;.EXE;.BAT;.CMD";
  // The order of the list decides when several files match: with the default above, a .COM is
  // found before an .EXE of the same name.
  for (const std::wstring& extension : Split(extensions)) {
    if (IsFile(base + extension)) return base + extension;
  }
  return {};
}

}  // namespace

std::uintmax_t PhysicalMemory() {
  MEMORYSTATUSEX status{};
  // The call fails unless the structure's size is set beforehand. A failure is reported as 0
  // bytes.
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
  // Access denied means that the process exists but may not be opened; another error counts as no
  // such process.
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  // An exited process can still be opened while someone holds a handle to it, so opening it proves
  // nothing. Its handle is signalled at exit, and a wait of zero that times out means it is still
  // running.
  const bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return alive;
}

// The advice is only a hint: BuildRecordIndex makes the same index without it.
void AdviseHugePages(const void*, std::size_t) {}

// The file is described through the handle just opened, so `info` is about that file even if the
// path is renamed meanwhile. The backup flag lets a folder open as well; the caller tells it by
// info.kind. On failure `file` is left as it was.
int OpenToRead(const std::string& path, Handle& file, FileInfo& info) {
  HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  if (const int err = Describe(h, info); err != 0) {
    ::CloseHandle(h);
    // Describe has already turned the error into `err`, so closing the handle cannot change it.
    return err;
  }
  file = FromHandle(h);
  return 0;
}

// The file must exist and is not emptied: old bytes beyond the last one written stay until
// Truncate cuts them. Write sharing is left out, so a second writer is refused with EBUSY while
// this handle is open.
int OpenToWrite(const std::string& path, bool, Handle& file) {
  return Opened(
      ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
      file);
}

int ReadUpTo(Handle file, std::uint8_t* data, std::size_t size, std::size_t& used) {
  used = 0;
  while (used < size) {
    // ReadFile counts in 32 bits, so a large request goes in pieces of at most 1 GiB: 2.5 GiB
    // takes three full reads. `used` holds what was read, even on failure.
    const auto want = static_cast<DWORD>(std::min<std::size_t>(size - used, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(H(file), data + used, want, &n, nullptr)) {
      const DWORD code = ::GetLastError();
      // A pipe whose writer has closed it is the end of the input, not an error; the caller sees
      // it as `used` below `size`.
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) break;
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
    // Going on after a write of nothing could loop for ever, so it is reported as a full disk.
    if (n == 0) return ENOSPC;
    done += n;
    // Added to and not reset, so the caller's total runs on over several calls and includes the
    // bytes written before a failure.
    written += n;
  }
  return 0;
}

int Truncate(Handle file, std::uint64_t size) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  // SetEndOfFile cuts or extends the file at its current position, so the position is moved first.
  // It stays there, and a later write would continue from `size`.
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
  // Asking for the attributes alone works even while another program holds the file without
  // sharing it. Links are followed, so `info` describes the file they lead to.
  HANDLE h = ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  const int err = Describe(h, info);
  ::CloseHandle(h);
  return err;
}

// True for folders as well, and for a link whose target is gone, since the link's own attributes
// are read. Any failure to read them counts as absent.
bool PathExists(const std::string& path) {
  return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int CheckWritable(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return EACCES;
  // The attributes say nothing about access rights, so the file is really opened for writing.
  // OPEN_EXISTING neither creates nor empties it, and its contents stay as they are.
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
  // Set before anything can go wrong: every return below gives 0, and the early ones leave the
  // path as it was passed.
  target = path;
  const std::wstring wide = Wide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // Only the last element is examined. An ordinary file inside a linked folder keeps the path it
  // was given.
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
  // A result not below the buffer's size is the size needed, not a path.
  if (n == 0 || n >= final.size()) return 0;
  final.resize(n);
  // The UNC form is tested first because it also starts with the shorter prefix, which would leave
  // "UNC\\server\\share". Dropping its 8 characters and putting two backslashes in front gives
  // "\\\\server\\share".
  if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    final = L"\\\\" + final.substr(8);
  } else if (final.rfind(L"\\\\?\\", 0) == 0) {
    final = final.substr(4);
  }
  target = Narrow(final);
  return 0;
}

// Only checks that the folder is there. The functions below that take a folder handle ignore it
// and join the path with the name at each call.
int OpenFolder(const std::string& folderPath, Handle& folder) {
  const DWORD attributes = ::GetFileAttributesW(Wide(folderPath).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
  folder = kNoHandle;  // Win32 works with the folder's path
  return 0;
}

// CREATE_NEW refuses a name already taken with EEXIST, so no existing file is overwritten. Nothing
// is shared, so the handle must be closed before ReplaceInFolder can move the file.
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
    // The first attempt does not wait, so the pauses add up to 39 times 50 ms, or 1950 ms.
    if (attempt > 0) ::Sleep(50);
    // ReplaceFileW keeps the old file's attributes, security and creation time; a file that
    // is not there yet (or a volume that cannot replace) is moved into place instead.
    if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
        ::ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                       nullptr, nullptr)) {
      return 0;
    }
    // Also tried when ReplaceFileW has just failed on an existing target, within the same attempt.
    if (::MoveFileExW(source.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    code = ::GetLastError();
    // The code is that of the move, not of ReplaceFileW. One that waiting cannot cure, such as a
    // missing source, ends the loop at once.
    if (!Transient(code)) break;
  }
  return ErrnoOf(code);
}

std::vector<std::string> NamesStartingWith(Handle, const std::string& folderPath,
                                           const std::string& prefix) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(Wide(JoinPath(folderPath, prefix + "*")).c_str(), &found);
  // A failed search and a folder without matches both give an empty list.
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
  // NTFS counts UTF-16 units, and UTF-8 needs at least one byte for each, so a name of at most 255
  // UTF-8 bytes fits as well.
  return 255;
}

int OpenLockFile(const std::string& lockPath, Handle& file) {
  const std::wstring wide = Wide(lockPath);
  // Hidden, as its leading dot makes it elsewhere; the link itself where it is one.
  constexpr DWORD kFlags = FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                           OPEN_ALWAYS, kFlags, nullptr);
  // Without the right to write, a lock file that exists is opened for reading, which is enough for
  // LockFileEx. The error reported is then that of this second attempt.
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
  // The high half of the offset: 0x40000000 times 2^32 puts the byte at 2^62.
  at.OffsetHigh = 0x40000000;
  // Without the flag to fail at once, the call waits until the other holder lets go. Closing the
  // handle releases the lock.
  return ::LockFileEx(H(file), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) ? 0 : LastErrno();
}

Result<std::string> AbsoluteFolder(const std::string& folder) {
  const std::wstring wide = Wide(folder);
  std::wstring full(32768, L'\0');
  // Resolved against the current folder by text alone; the folder need not exist.
  const DWORD n =
      ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size()) {
    const Error cause{PathError("GetFullPathName", folder, LastErrno()).message, nullptr};
    return Errorf("failed to get absolute path: %w", {cause});
  }
  full.resize(n);
  // No separator at the end, but for a root ("C:\\" or "\\\\server\\share\\").
  while (full.size() > 3 && full.back() == L'\\' && full[full.size() - 2] != L'\\') {
    full.pop_back();
  }
  return Narrow(full);
}

Result<std::string> FindProgram(const std::string& program) {
  const std::wstring wide = Wide(program);
  std::wstring found;
  // A name with a separator or a drive colon is tried where it points, and PATH is not searched
  // for it.
  if (program.find_first_of("/\\:") != std::string::npos) {
    found = FirstExecutable(wide);
  } else {
    for (const std::wstring& dir : Split(Environment(L"PATH"))) {
      found = FirstExecutable(dir + L"\\" + wide);
      // The first folder in PATH order that has the program wins, whichever extension matched
      // there.
      if (!found.empty()) break;
    }
  }
  if (found.empty()) {
    return Errorf("exec: \"%s\": executable file not found in $PATH", {std::string_view(program)});
  }
  return Narrow(found);
}

Status StartDetached(const std::string& program, const std::string& folder) {
  // CreateProcessW neither searches PATH for this name nor adds an extension, so `program` should
  // be a full path such as FindProgram returns.
  const std::wstring application = Wide(program);
  // Not const, because CreateProcessW may write into the buffer. The program comes first, as
  // argument 0, and the folder is its one real argument.
  std::wstring commandLine = Quoted(application) + L" " + Quoted(Wide(folder));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                        &process)) {
    return PathError("fork/exec", program, LastErrno());
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // Closing both handles does not end the new process; nothing waits for it, and its exit code is
  // not read.
  return std::nullopt;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // argv is in the process's code page and may have lost characters, so it serves only when the
  // UTF-16 command line cannot be split. The offset allows for an argc of 0.
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

void UseBinaryStandardStreams() {
  // Text still buffered is written out under the old mode before the switch. From then on "\n"
  // goes out as it is, without a "\r" added.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  // A console shows the UTF-8 it is given as such.
  static const UINT original = ::GetConsoleOutputCP();
  if (original != 0 && original != CP_UTF8) {
    ::SetConsoleOutputCP(CP_UTF8);
    // The code page belongs to the console, which outlives the program, so it is put back at exit.
    // `original` is static, so the lambda can use it without a capture, and it keeps the value
    // from the first call.
    std::atexit([] { ::SetConsoleOutputCP(original); });
  }
}

}  // namespace functions::platform
