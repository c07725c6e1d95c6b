#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/namespace.h"
#include "format/player.h"
#include "sys/error.h"

namespace golvara::document {

class PlayerDatabase;

// One field whose value differs between two versions of a player's record.
struct FieldChange {
  std::string_view field;  // the CSV column name (PlayerType once, YearOfBirth for the year),
                           // or RawData
  std::string oldValue;    // as `show` writes values; upper-case hex for RawData
  std::string newValue;
};

// The changes from the record `before` to the record `after` of one player (same Begin and
// Id, same length), one per field whose value differs, in CSV column order. When the bytes
// differ where no field shows it, one RawData change holding both records in upper-case hex.
// Nothing when the bytes are equal.
std::vector<FieldChange> DiffRecords(std::span<const std::uint8_t> before,
                                     std::span<const std::uint8_t> after);

// "#INDEX BEGIN:ID FIELD: OLD -> NEW", INDEX being the 0-based list position.
std::string ChangeLine(std::size_t index, std::string_view begin, std::string_view id,
                       const FieldChange& change);

// Refuses two lists that do not pair up position by position: another count, or another
// Begin and Id at a position. The message names both files.
Status CheckListsPair(const PlayerDatabase& original, const PlayerDatabase& edited);

// Every change line from `original` to `edited` (lists that pair up), players in list order.
std::vector<std::string> DiffLines(const PlayerDatabase& original, const PlayerDatabase& edited);

}  // namespace golvara::document
