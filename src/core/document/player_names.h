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

// The decoded surnames and full names of every indexed player, laid end to end in one buffer,
// so that a search scans one block of memory. Per player: its full name and kNameEnd when the
// surname is the full name's last word (or the whole full name, without a space), as nearly
// every one is; otherwise the surname, kSurNameEnd, the full name and kNameEnd. Either way a
// text found in the player's part lies in its surname or its full name, and a text found in
// its surname is found in the part. Names read exactly as the decoder gives them.
class PlayerNames final {
 public:
  PlayerNames() = default;
  PlayerNames(std::span<const std::uint8_t> file, std::span<const RecordIndexEntry> entries);

  std::size_t size() const { return ends_.size(); }
  std::string_view SurName(std::size_t i) const;
  std::string_view FullName(std::size_t i) const;
  // The whole buffer, and where player i's part of it ends.
  std::string_view Text() const { return text_; }
  std::size_t PartEnd(std::size_t i) const { return End(i); }
  // The bytes the buffer and its ends take.
  std::size_t MemoryBytes() const;

  // Decodes one player's names again after its record changed.
  void Update(std::size_t i, std::span<const std::uint8_t> file, const RecordIndexEntry& entry);

 private:
  std::string_view Part(std::size_t i) const;
  std::size_t End(std::size_t i) const { return blockStarts_[i >> kBlockShift] + ends_[i]; }

  // Each player's end is kept in four bytes, counted from where the names of its block of
  // 2^16 players start: a block's names, at most a few hundred bytes a player, stay well
  // under 4 GB however large the database.
  static constexpr unsigned kBlockShift = 16;
  std::string text_;
  std::vector<std::uint32_t> ends_;
  std::vector<std::size_t> blockStarts_;
};

// The separators in PlayerNames::Text(): after each player's part, and after a surname kept
// apart from its full name. Neither occurs in UTF-8.
inline constexpr char kNameEnd = '\xFF';
inline constexpr char kSurNameEnd = '\xFE';

}  // namespace golvara::document
