#pragma once

// Helpers shared by the fuzz targets: turning an input into a database file, finding markers,
// and failing loudly in a way both libFuzzer and the replay runner report.

#include <sanitizer/common_interface_defs.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/function.h"
#include "format/model.h"

namespace fuzzsupport {

// Reports a broken invariant and aborts, so the input is saved as a crasher. The summary goes
// to the sanitizer report stream, which libFuzzer keeps even when it discards the target's
// standard error (-close_fd_mask=2).
[[noreturn]] inline void Fail(const char* file, int line, const std::string& what) {
  const std::string text = std::string(file) + ":" + std::to_string(line) + ": " + what;
  std::fprintf(stderr, "invariant broken: %s\n", text.c_str());
  __sanitizer_report_error_summary(text.c_str());
  std::abort();
}

// The whole database file for a fuzz input: the input itself when it starts with the header,
// otherwise the header followed by the input, so that every input reaches the reader.
inline std::shared_ptr<const models::Bytes> AsDatabase(const std::uint8_t* data, std::size_t size) {
  auto file = std::make_shared<models::Bytes>();
  const std::span<const std::uint8_t> input(data, size);
  if (!functions::HasValidHeader(input)) {
    file->assign(functions::kHeader.begin(), functions::kHeader.end());
  }
  file->insert(file->end(), input.begin(), input.end());
  return file;
}

// File offsets of every marker of either kind after the header, ascending.
inline std::vector<std::size_t> MarkerOffsets(std::span<const std::uint8_t> file) {
  std::vector<std::size_t> out;
  for (std::size_t i = functions::kHeaderSize; i + 3 <= file.size(); ++i) {
    if (file[i] == 0xBC && file[i + 1] == 0x02 && file[i + 2] <= 0x01) out.push_back(i);
  }
  return out;
}

// True when a marker starts anywhere in `bytes` after its first byte.
inline bool HasInnerMarker(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 1; i + 3 <= bytes.size(); ++i) {
    if (bytes[i] == 0xBC && bytes[i + 1] == 0x02 && bytes[i + 2] <= 0x01) return true;
  }
  return false;
}

}  // namespace fuzzsupport

#define FUZZ_CHECK(cond, what)                                                                \
  do {                                                                                        \
    if (!(cond)) ::fuzzsupport::Fail(__FILE__, __LINE__, std::string(#cond) + ": " + (what)); \
  } while (0)
