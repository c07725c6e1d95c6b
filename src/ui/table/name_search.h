#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/player_names.h"

namespace ui {

// `utf8` with every code point mapped to its Unicode simple lower-case form; a malformed
// sequence becomes U+FFFD, as in the core's decoder.
std::string SimpleLower(std::string_view utf8);

// The names of a database lower-cased once, laid end to end so that a search scans one block
// of memory instead of a hundred thousand records.
class NameSearchIndex final {
 public:
  NameSearchIndex() = default;
  explicit NameSearchIndex(const functions::PlayerNames& names);

  // Positions, in list order, of the players whose surname or full name contains
  // `searchText` regardless of letter case; every position when `searchText` is empty.
  std::vector<std::uint32_t> Matches(std::string_view searchText) const;

 private:
  std::string names_;  // per player: surname, 0xFF, full name, 0xFF
};

}  // namespace ui
