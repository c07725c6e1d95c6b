#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/player.h"
#include "core/safe_write.h"

namespace functions {

// The whole file. Errors read like "open PATH: no such file or directory".
Result<models::Bytes> ReadWholeFile(const std::string& path);

// Whether the file at `path` can be opened and read, with ReadWholeFile's messages, reading
// only its first bytes.
Status CheckReadable(const std::string& path);

// True when the path names anything the file system can describe (stat succeeds).
bool PathExists(const std::string& path);

// Asks for transparent huge pages on the untouched memory [data, data+size) where that is
// worth it: first touching a gigabyte of 4 KB pages can cost more than filling it.
void AdviseHugePages(const void* data, std::size_t size);

}  // namespace functions
