#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "document/record_index.h"

namespace ui {

// One rating condition of the filter bar: a rating (0..14, in record order) or the average
// (kAverageRating) between `min` and `max`, both included.
struct RatingCondition {
  static constexpr int kAverageRating = 15;
  int rating = 0;
  std::int64_t min = 0;
  std::int64_t max = 99;
  bool operator==(const RatingCondition&) const = default;
};

// The filters of the player table besides the name search; every part that is set must hold.
struct PlayerFilter {
  std::optional<std::uint8_t> nationality;
  std::optional<std::uint8_t> nationOfBirth;
  // Matches when any of Role1..Role6 holds it.
  std::optional<std::uint8_t> role;
  std::optional<std::uint8_t> playerType;
  std::optional<std::uint8_t> preferredFoot;
  std::optional<std::int64_t> minAge;
  std::optional<std::int64_t> maxAge;
  std::vector<RatingCondition> ratings;
  // Only players whose record differs from the original (checked by the table, which knows the
  // document).
  bool changedOnly = false;
  // Only players with a finding of the health check (also checked by the table).
  bool withProblems = false;

  bool operator==(const PlayerFilter&) const = default;
  // True when no part is set.
  bool Empty() const { return *this == PlayerFilter{}; }
  // Whether the player of `entry` passes every part that is set.
  bool Matches(const functions::RecordIndexEntry& entry) const;
};

}  // namespace ui
