#pragma once

// The operating system under the file code, the file-browser launch and the command-line entry:
// one interface, a POSIX implementation (platform_posix.cpp) and a Win32 one
// (platform_win32.cpp). Paths are UTF-8 here; the Win32 side converts them to UTF-16 at its
// calls. Every failure is an errno value, the Win32 side mapping its codes onto them, so the
// messages read the same everywhere.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "sys/error.h"
#include "sys/namespace.h"

namespace golvara::sys::platform {

// An open file or folder: a descriptor on POSIX, a HANDLE on Windows.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

enum class FileKind { kRegular, kDirectory, kOther };

struct FileInfo {
  FileKind kind = FileKind::kOther;
  std::uint64_t size = 0;
  unsigned permissions = 0644;  // POSIX permission bits; Windows reports 0644 or 0444
  unsigned owner = 0;
  unsigned group = 0;
  std::uint64_t links = 1;
  // The time of the last write, in the system's own ticks (nanoseconds on POSIX, 100 ns on
  // Windows): only ever compared with another reading of the same file.
  std::int64_t modified = 0;
};

// --- the system

// The physical memory in bytes, 0 when unknown.
std::uintmax_t PhysicalMemory();
std::tm LocalTime(std::time_t t);
unsigned long CurrentProcessId();
bool ProcessAlive(unsigned long pid);
// Asks for huge pages on the untouched memory [data, data+size) where the system has them.
void AdviseHugePages(const void* data, std::size_t size);
// Hands the pages of a read-only private mapping of a file from the one holding `data` up to
// the last one wholly before data+size back to the system: reading them again reads the file
// again. Where files are not mapped (Windows holds a copy), it does nothing.
void ForgetFilePages(const void* data, std::size_t size);
// Has the system provide the pages of the untouched memory [data, data+size) now, as writing
// to each would, where it can do that in one call; elsewhere nothing.
void PopulateMemory(void* data, std::size_t size);
// Hands the whole pages inside [data, data+size) back to the system, where it can do that
// without unmapping them (they then read as zeros); elsewhere nothing.
void DiscardPages(void* data, std::size_t size);

// --- files; every int is 0 or an errno value

// Opens `path` to read without ever blocking and describes what was opened.
int OpenToRead(const std::string& path, Handle& file, FileInfo& info);
// Opens an existing file to write from its start; `noBlock` for devices and FIFOs, which then
// refuse at once instead of waiting for a reader.
int OpenToWrite(const std::string& path, bool noBlock, Handle& file);
int ReadUpTo(Handle file, std::uint8_t* data, std::size_t size, std::size_t& used);
// Reads up to `size` bytes from `offset` on, fewer only at the end of the file.
int ReadAt(Handle file, std::uint64_t offset, std::uint8_t* data, std::size_t size,
           std::size_t& used);
// Writes all of `data`, adding what was written to `written`.
int WriteAll(Handle file, const std::uint8_t* data, std::size_t size, std::uint64_t& written);
int Truncate(Handle file, std::uint64_t size);
int Sync(Handle file);
int SetPermissions(Handle file, unsigned permissions);
// Gives the file `owner` and `group` where they differ from the process's own.
int KeepOwner(Handle file, unsigned owner, unsigned group);
int Close(Handle file);

// Describes `path`, symbolic links followed.
int Stat(const std::string& path, FileInfo& info);
bool PathExists(const std::string& path);
// Whether the process may write the file, or create and rename files in the folder.
int CheckWritable(const std::string& path);
int CheckFolderWritable(const std::string& folder);
// `path` with symbolic links followed to the file they name, which need not exist.
int FollowLinks(const std::string& path, std::string& target);

// --- files in a folder, for the safe write: `folder` is the handle OpenFolder gave (POSIX
// works relative to it) and `folderPath` its path.
int OpenFolder(const std::string& folderPath, Handle& folder);
int CreateExclusive(Handle folder, const std::string& folderPath, const std::string& name,
                    Handle& file);
void RemoveInFolder(Handle folder, const std::string& folderPath, const std::string& name);
// Puts `from` in the place of `to` in one step and makes that durable; retries briefly where
// another program holds `to` open.
int ReplaceInFolder(Handle folder, const std::string& folderPath, const std::string& from,
                    const std::string& to);
// The names in the folder that start with `prefix`.
std::vector<std::string> NamesStartingWith(Handle folder, const std::string& folderPath,
                                           const std::string& prefix);
// The longest file name the folder takes.
std::size_t MaxNameLength();

// --- locks

// Opens (or makes) the lock file `lockPath`, never through a symbolic link, falling back to
// read-only where it cannot be written.
int OpenLockFile(const std::string& lockPath, Handle& file);
// Waits for the exclusive lock of `file`, held until it is closed.
int LockExclusive(Handle file);

// --- programs

// The absolute, cleaned folder `folder` names, with native separators.
Result<std::string> AbsoluteFolder(const std::string& folder);
// The executable `program` names, looked up in PATH unless it names a path.
Result<std::string> FindProgram(const std::string& program);
// Called at most once, on a thread of its own, when a program StartDetached watches ends with a
// failure within the watch: with its exit status, or 128 plus the signal that ended it.
using EarlyFailure = std::function<void(int status)>;
// Starts `program folder` without a shell and without waiting; nothing is left to reap. A
// failure to start is returned. With `failed`, the program is watched for `watchMs` from
// another process and thread, never from the caller's: on POSIX an exit with a status other
// than 0 in that time calls it; on Windows nothing does (what a program such as Explorer
// returns says nothing about its success).
Status StartDetached(const std::string& program, const std::string& folder,
                     EarlyFailure failed = {}, int watchMs = 0);

// --- the command line

// The program's arguments as UTF-8 (on Windows read as UTF-16 from the system), without the
// program name; and the standard streams put in binary mode, so output is the same bytes
// everywhere.
std::vector<std::string> CommandLineArguments(int argc, char** argv);
void UseBinaryStandardStreams();

}  // namespace golvara::sys::platform
