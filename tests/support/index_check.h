/*
 * Compares one index entry with one decoded player, part by part, and gathers a short text for
 * each mismatch. It takes the placement, marker and id first, then the plain numbers, the year,
 * and last the coded fields, whose byte must go through a table before it can be compared with the
 * player's text. It does not stop at the first difference, so one call reports all it finds. Both
 * arguments are only read.
 */
#pragma once

// Compares a record index entry with the Player the reader decodes from the same record, so
// tests and fuzzers can check that the two readings of a record agree.

#include <string>
#include <utility>
#include <vector>

#include "document/record_index.h"
#include "format/code_tables.h"
#include "format/player.h"
#include "format/reader.h"

namespace indexcheck {

// What differs between `entry` and `player`, in words; empty when they agree.
inline std::vector<std::string> Diff(const functions::RecordIndexEntry& entry,
                                     const models::Player& player) {
  using functions::IndexedField;
  std::vector<std::string> diff;
  // Collects instead of asserting, which leaves the header free of a test framework; the caller
  // decides what a non-empty result means.
  auto expect = [&diff](bool same, const std::string& what) {
    if (!same) diff.push_back(what);
  };
  expect(static_cast<std::int64_t>(entry.Start()) == player.Offset, "start");
  expect(entry.length == player.RawData.size(), "length");
  // Both sides are reduced to a yes or no: any nonzero alternate agrees with "BC0201", and zero
  // agrees with any other marker text.
  expect((entry.alternate != 0) == (player.Begin == "BC0201"), "marker kind");
  expect(functions::HexUpper(entry.id) == player.Id, "Id");

  // A numeric field is checked only if it has a row here, so a field added to the index needs one
  // too.
  const std::pair<IndexedField, std::int64_t> numbers[] = {
      {IndexedField::Number, player.Number},
      {IndexedField::SurNameDigits, player.SurNameDigits},
      {IndexedField::FullNameDigits, player.FullNameDigits},
      {IndexedField::Position, player.Position},
      {IndexedField::DayOfBirth, player.DayOfBirth},
      {IndexedField::MonthOfBirth, player.MonthOfBirth},
      {IndexedField::Height, player.Height},
      {IndexedField::Weight, player.Weight},
      {IndexedField::Speed, player.Speed},
      {IndexedField::Stamina, player.Stamina},
      {IndexedField::Aggression, player.Aggression},
      {IndexedField::Quality, player.Quality},
      {IndexedField::Finishing, player.Finishing},
      {IndexedField::Dribbling, player.Dribbling},
      {IndexedField::Passing, player.Passing},
      {IndexedField::Shooting, player.Shooting},
      {IndexedField::Tackling, player.Tackling},
      {IndexedField::Handling, player.Handling},
      {IndexedField::Penalties, player.Penalties},
      {IndexedField::LeftCorner, player.LeftCorner},
      {IndexedField::RightCorner, player.RightCorner},
      {IndexedField::LeftFreeKick, player.LeftFreeKick},
      {IndexedField::RightFreeKick, player.RightFreeKick},
  };
  for (const auto& [field, value] : numbers) {
    // A field the entry lacks counts as 0, so the two agree only if the reader also left 0 there.
    // Byte is called only after Has.
    const std::int64_t indexed = entry.Has(field) ? entry.Byte(field) : 0;
    // The text carries the enumerator's numeric value, to be looked up in IndexedField.
    expect(indexed == value, "number field " + std::to_string(static_cast<int>(field)));
  }
  // The presence of YearLow alone decides whether Year is asked for; without it the player's year
  // must be 0.
  const std::int64_t year = entry.Has(IndexedField::YearLow) ? entry.Year() : 0;
  expect(year == player.Year1OfBirth, "year");

  // The rows point at the tables and at the player's own strings, so they are good only while the
  // player lives, which covers this call.
  const std::pair<IndexedField, std::pair<const models::CodeTable*, const std::string*>> codes[] = {
      {IndexedField::Role1, {&models::PlayerTypes, &player.Role1}},
      {IndexedField::Role2, {&models::PlayerTypes, &player.Role2}},
      {IndexedField::Role3, {&models::PlayerTypes, &player.Role3}},
      {IndexedField::Role4, {&models::PlayerTypes, &player.Role4}},
      {IndexedField::Role5, {&models::PlayerTypes, &player.Role5}},
      {IndexedField::Role6, {&models::PlayerTypes, &player.Role6}},
      {IndexedField::Nationality, {&models::Nations, &player.Nationality}},
      {IndexedField::SkinColor, {&models::SkinType, &player.SkinColor}},
      {IndexedField::HairColor, {&models::HairType, &player.HairColor}},
      {IndexedField::PlayerType, {&models::Positions, &player.PlayerType}},
      {IndexedField::NationOfBirth, {&models::Nations, &player.NationOfBirth}},
      {IndexedField::PreferredFoot, {&models::FootPreference, &player.PreferredFoot}},
  };
  for (const auto& [field, code] : codes) {
    // Three outcomes: an absent field stays empty, a byte with a table name gives that name, and a
    // byte without one gives kUnknownCode. The player's text must match the same outcome, so an
    // unknown code and a missing field are not interchangeable.
    std::string indexed;
    if (entry.Has(field)) {
      const std::string* name = code.first->Lookup(entry.Byte(field));
      indexed = name != nullptr ? *name : std::string(models::kUnknownCode);
    }
    expect(indexed == *code.second, "code field " + std::to_string(static_cast<int>(field)));
  }
  return diff;
}

}  // namespace indexcheck
