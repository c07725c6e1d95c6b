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

// A search over the names of a database, regardless of letter case. The names are lower-cased
// a few thousand players at a time as each search scans them, rather than kept lower-cased
// beside the database's own: a million players' names take some 24 MB, and lowering them again
// costs a few milliseconds a search.
class NameSearchIndex final {
 public:
  NameSearchIndex() = default;
  // Searches `names`, which the database keeps until its records change (and the index is
  // made again).
  explicit NameSearchIndex(const functions::PlayerNames& names) : names_(&names) {}

  // Positions, in list order, of the players whose surname or full name contains
  // `searchText` regardless of letter case; every position when `searchText` is empty.
  std::vector<std::uint32_t> Matches(std::string_view searchText) const;

 private:
  const functions::PlayerNames* names_ = nullptr;
};

}  // namespace ui
