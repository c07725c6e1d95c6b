#pragma once

// The compact index of a database image: one fixed-size entry per player record, holding
// where the record is and the small fields listing, searching and sorting need, as the bytes
// the record stores. No texts and no pointers: a million players take 52 MB.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace functions {

// The one-byte fields an index entry copies out of its record, in record order (the year
// takes two).
enum class IndexedField : std::uint8_t {
  Number,
  SurNameDigits,
  FullNameDigits,
  Position,
  Role1,
  Role2,
  Role3,
  Role4,
  Role5,
  Role6,
  Nationality,
  SkinColor,
  HairColor,
  PlayerType,
  DayOfBirth,
  MonthOfBirth,
  YearLow,
  YearHigh,
  Height,
  Weight,
  NationOfBirth,
  Speed,
  Stamina,
  Aggression,
  Quality,
  Finishing,
  Dribbling,
  Passing,
  Shooting,
  Tackling,
  Handling,
  PreferredFoot,
  Penalties,
  LeftCorner,
  RightCorner,
  LeftFreeKick,
  RightFreeKick,
  Count
};

inline constexpr std::size_t kIndexedFieldCount = static_cast<std::size_t>(IndexedField::Count);

// One player record of the image.
struct RecordIndexEntry {
  // Where the record's marker stands in the file (header included), split so the entry
  // needs no 8-byte alignment.
  std::uint32_t startLow;
  std::uint32_t startHigh;
  std::uint32_t length;
  std::uint8_t alternate;  // 1 for a BC 02 01 record
  std::array<std::uint8_t, 2> id;
  // The stored bytes of the fields, 0 where the record is too short to hold one.
  std::array<std::uint8_t, kIndexedFieldCount> fields;

  // The record's offset in the file.
  std::uint64_t Start() const { return std::uint64_t{startHigh} << 32 | startLow; }
  // The stored byte of `field`.
  std::uint8_t Byte(IndexedField field) const { return fields[static_cast<std::size_t>(field)]; }
  // Whether the record is long enough to hold `field` (the decoder leaves it empty or 0
  // otherwise).
  bool Has(IndexedField field) const;
  // The birth year, as the decoder reads it.
  std::uint16_t Year() const {
    return static_cast<std::uint16_t>(Byte(IndexedField::YearLow) | Byte(IndexedField::YearHigh)
                                                                        << 8);
  }
};
static_assert(sizeof(RecordIndexEntry) == 52);

// The entries of every player record in `file` (a whole database file, header included), in
// list order: start-marker records, then alternate-marker ones, each in file order, skipping
// the candidates the reader skips. Allocates the result once.
std::vector<RecordIndexEntry> BuildRecordIndex(std::span<const std::uint8_t> file);

// Whether BuildRecordIndex would find at least one player in `file`, without building it.
bool HoldsAPlayer(std::span<const std::uint8_t> file);

// The entry of the record `file[start, start + length)`.
RecordIndexEntry IndexRecord(std::span<const std::uint8_t> file, std::size_t start,
                             std::size_t length);

}  // namespace functions
