#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/namespace.h"
#include "document/record_index.h"

namespace golvara::document {

// The decoded surnames and full names of every indexed player, laid end to end in one buffer
// (per player: surname, 0xFF, full name, 0xFF), so that a search scans one block of memory.
// Names read exactly as the decoder gives them.
class PlayerNames final {
 public:
  PlayerNames() = default;
  PlayerNames(std::span<const std::uint8_t> file, std::span<const RecordIndexEntry> entries);

  std::size_t size() const { return ends_.size(); }
  std::string_view SurName(std::size_t i) const;
  std::string_view FullName(std::size_t i) const;
  // The whole buffer, and where each player's part of it ends.
  std::string_view Text() const { return text_; }
  std::span<const std::size_t> Ends() const { return ends_; }

  // Decodes one player's names again after its record changed.
  void Update(std::size_t i, std::span<const std::uint8_t> file, const RecordIndexEntry& entry);

 private:
  std::string_view Part(std::size_t i) const;

  std::string text_;
  std::vector<std::size_t> ends_;
};

// The separator after each name in PlayerNames::Text(); it never occurs in UTF-8.
inline constexpr char kNameEnd = '\xFF';

}  // namespace golvara::document
