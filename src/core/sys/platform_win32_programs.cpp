// The platform layer on Windows: paths of folders, programs and the command line.

#include "sys/platform_win32_detail.h"
// After windows.h.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "sys/messages.h"
#include "sys/platform.h"

namespace golvara::sys::platform {

using win32::LastErrno;
using win32::Narrow;
using win32::Wide;

namespace {

// `arg` quoted for CommandLineToArgvW and the C runtime: backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& arg) {
  // An empty argument still gets its quotes, or it would vanish from the command line.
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
  // Doubled at the end, so the last backslash does not escape the closing quote: `my dir\` becomes
  // `"my dir\\"`.
  out.append(slashes, L'\\');
  return out + L"\"";
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring Environment(const wchar_t* name) {
  std::wstring value(32767, L'\0');
  const DWORD n = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  // An unset variable gives 0, and one that does not fit gives the size it needs; both become "".
  value.resize(n < value.size() ? n : 0);
  return value;
}

// Empty entries are dropped: "a;;b" gives "a" and "b". So an empty PATH entry does not mean the
// working directory here, unlike on POSIX.
std::vector<std::wstring> Split(const std::wstring& list) {
  std::vector<std::wstring> parts;
  std::size_t i = 0;
  while (i <= list.size()) {
    const std::size_t next = std::min(list.find(L';', i), list.size());
    if (next > i) parts.push_back(list.substr(i, next - i));
    i = next + 1;
  }
  return parts;
}

// `base` itself, then with each executable extension.
std::wstring FirstExecutable(const std::wstring& base) {
  // The exact name wins over any extension, so "tool.exe" is found without trying "tool.exe.COM".
  // An empty result means nothing was found.
  if (IsFile(base)) return base;
  std::wstring extensions = Environment(L"PATHEXT");
  if (extensions.empty()) extensions = L".COM;.EXE;.BAT;.CMD";
  for (const std::wstring& extension : Split(extensions)) {
    if (IsFile(base + extension)) return base + extension;
  }
  return {};
}

}  // namespace

Result<std::string> AbsoluteFolder(const std::string& folder) {
  const std::wstring wide = Wide(folder);
  std::wstring full(32768, L'\0');
  // The result counts the characters without the terminator when the path fits, and is the size
  // needed when it does not, hence the check against `full.size()`.
  const DWORD n =
      ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size()) {
    return Errorf(msg::AbsolutePath, {PathError(msg::OpFullPathName, folder, LastErrno())});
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
  // The colon counts too, so a drive-relative name such as "C:tool" is taken as a path and not
  // searched for in PATH.
  if (program.find_first_of("/\\:") != std::string::npos) {
    found = FirstExecutable(wide);
  } else {
    for (const std::wstring& dir : Split(Environment(L"PATH"))) {
      found = FirstExecutable(dir + L"\\" + wide);
      if (!found.empty()) break;
    }
  }
  if (found.empty()) {
    return Errorf(msg::ProgramNotFound, {std::string_view(program)});
  }
  return Narrow(found);
}

Status StartDetached(const std::string& program, const std::string& folder, EarlyFailure, int) {
  const std::wstring application = Wide(program);
  std::wstring commandLine = Quoted(application) + L" " + Quoted(Wide(folder));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                        &process)) {
    return PathError(msg::OpForkExec, program, LastErrno());
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return std::nullopt;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // If the system's command line cannot be split, the arguments fall back to `argv`, which is in
  // the code page and may not be UTF-8.
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

void UseBinaryStandardStreams() {
  // Flushed before the switch, so text already buffered still goes out in the mode it was written
  // under.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  // A console shows the UTF-8 it is given as such.
  static const UINT original = ::GetConsoleOutputCP();
  if (original != 0 && original != CP_UTF8) {
    ::SetConsoleOutputCP(CP_UTF8);
    // The code page belongs to the console and outlasts the process, so it is put back at a normal
    // exit. `original` is static so that the handler, which captures nothing, can still read it
    // then.
    std::atexit([] { ::SetConsoleOutputCP(original); });
  }
}

}  // namespace golvara::sys::platform
