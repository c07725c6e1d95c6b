#pragma once

#include <filesystem>
#include <random>
#include <string>

#include "sys/files.h"

// A fresh folder under the system temp dir, removed with everything in it.
class TempDir final {
 public:
  TempDir() {
    std::random_device random;
    for (;;) {
      const auto candidate =
          std::filesystem::temp_directory_path() / ("golvara-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) {
        const std::u8string utf8 = candidate.u8string();
        path_.assign(utf8.begin(), utf8.end());
        break;
      }
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The bytes of `path`, or an empty vector when it cannot be read.
inline models::Bytes Slurp(const std::string& path) {
  auto bytes = functions::ReadWholeFile(path);
  return bytes ? *bytes : models::Bytes{};
}
