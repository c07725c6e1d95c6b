/*
 * Decides whether one player's index entry passes the filter bar's conditions. Codes are compared
 * first, then the role, then age and ratings, whose figures are fetched only when a condition asks
 * for them. The first condition that fails ends the test.
 */
#include "ui/table/player_filter.h"

#include "document/entry_summary.h"

namespace ui {

namespace {

using functions::IndexedField;
using functions::RecordIndexEntry;

bool CodeIs(const RecordIndexEntry& entry, IndexedField field,
            const std::optional<std::uint8_t>& code) {
  // An unset filter passes every entry, while a set one rejects an entry that lacks the field.
  return !code || (entry.Has(field) && entry.Byte(field) == *code);
}

bool AnyRoleIs(const RecordIndexEntry& entry, std::uint8_t code) {
  // The loop counts through the enumerators, so Role1 to Role6 must stay consecutive in
  // IndexedField.
  for (auto field = static_cast<std::size_t>(IndexedField::Role1);
       field <= static_cast<std::size_t>(IndexedField::Role6); ++field) {
    if (CodeIs(entry, static_cast<IndexedField>(field), code)) return true;
  }
  return false;
}

std::int64_t RatingValue(const RecordIndexEntry& entry, int rating) {
  if (rating == RatingCondition::kAverageRating) return functions::AverageOf(entry);
  const IndexedField field = functions::kRatingFields[static_cast<std::size_t>(rating)];
  // A missing rating counts as 0: a range of 0 to 99 keeps the player, one from 1 up drops it.
  return entry.Has(field) ? entry.Byte(field) : 0;
}

}  // namespace

bool PlayerFilter::Matches(const RecordIndexEntry& entry) const {
  if (!CodeIs(entry, IndexedField::Nationality, nationality) ||
      !CodeIs(entry, IndexedField::NationOfBirth, nationOfBirth) ||
      !CodeIs(entry, IndexedField::PlayerType, playerType) ||
      !CodeIs(entry, IndexedField::PreferredFoot, preferredFoot)) {
    return false;
  }
  if (role && !AnyRoleIs(entry, *role)) return false;
  if (minAge || maxAge) {
    const std::int64_t age = functions::AgeOf(entry);
    if ((minAge && age < *minAge) || (maxAge && age > *maxAge)) return false;
  }
  for (const RatingCondition& condition : ratings) {
    const std::int64_t value = RatingValue(entry, condition.rating);
    if (value < condition.min || value > condition.max) return false;
  }
  return true;
}

}  // namespace ui
