#pragma once

// What the Win32 side of the platform layer shares between its files.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "sys/namespace.h"

namespace golvara::sys::platform::win32 {

// The errno value that says what a Win32 error code says.
int ErrnoOf(DWORD code);
// ErrnoOf(GetLastError()).
int LastErrno();
// UTF-8 to UTF-16; a name that is not UTF-8 becomes "", which no file has.
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);

}  // namespace golvara::sys::platform::win32
