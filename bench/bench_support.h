#pragma once

// What the benchmarks on generated databases share: a scratch folder removed at exit, and the
// generated database of a size, written there once and read once.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "document/document.h"
#include "gen/generator.h"

namespace bench {

// The folder "golvara-bench-NAME-PID" in the system's temporary folder; the first call names it.
inline const std::filesystem::path& ScratchFolder(const std::string& name) {
  static const struct Scratch {
    std::filesystem::path path;
    explicit Scratch(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("golvara-bench-" + name + "-" + std::to_string(::getpid()))) {
      std::filesystem::create_directories(path);
    }
    ~Scratch() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } scratch(name);
  return scratch.path;
}

// The generated database of `players` (made with `seed`) in `folder`, written when missing.
inline std::string DatabasePath(const std::filesystem::path& folder, std::int64_t players,
                                unsigned seed = 2026) {
  const std::string path = (folder / ("db-" + std::to_string(players) + ".fdi")).string();
  if (!std::filesystem::exists(path)) {
    testgen::Options o;
    o.seed = seed;
    o.players = static_cast<std::size_t>(players);
    o.computeExpected = false;
    testgen::WriteDatabase(path, testgen::Generate(o).bytes);
  }
  return path;
}

// That database read once.
inline const functions::PlayerDatabase& Database(const std::filesystem::path& folder,
                                                 std::int64_t players, unsigned seed = 2026) {
  static std::map<std::int64_t, std::unique_ptr<functions::PlayerDatabase>> cache;
  auto& slot = cache[players];
  if (!slot)
    slot = std::move(*functions::PlayerDatabase::Read(DatabasePath(folder, players, seed)));
  return *slot;
}

}  // namespace bench
