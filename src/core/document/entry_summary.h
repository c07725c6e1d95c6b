#pragma once

// What the player table shows beyond the stored bytes, worked out from an index entry alone
// the way the details form works it out from a decoded player: code names, age, averages.

#include <array>
#include <cstdint>
#include <string_view>

#include "document/namespace.h"
#include "document/record_index.h"
#include "format/code_tables.h"

namespace golvara::document {

// The fifteen ratings in record order: the ten skills, then the five set pieces.
inline constexpr std::array<IndexedField, 15> kRatingFields = [] {
  std::array<IndexedField, 15> ratings{};
  std::size_t count = 0;
  std::size_t slot = 0;
#define GOLVARA_FIELD(member, column, csv, quote, place, offset, width, kind, table, rule,    \
                      caption)                                                                \
  if (EditRule::rule == EditRule::Rating) ratings[count++] = static_cast<IndexedField>(slot); \
  if (FieldKind::kind != FieldKind::Hex && FieldKind::kind != FieldKind::Name) {              \
    slot += FieldKind::kind == FieldKind::Year ? 2 : 1;                                       \
  }
#include "format/fields.def"
#undef GOLVARA_FIELD
  return ratings;
}();

// The code table a code field's byte is looked up in; nullptr for other fields.
const models::CodeTable* CodeTableOf(IndexedField field);

// The name a decoded player holds for the code field `field`: the table's name, "Sconosciuto"
// for a code the table lacks, empty when the record is too short to hold the field.
std::string_view CodeNameOf(const RecordIndexEntry& entry, IndexedField field);

// The age the details form shows for the player (CalculateAge of the stored birth date).
std::int64_t AgeOf(const RecordIndexEntry& entry);
// AverageRating of the stored speed, stamina, aggression and quality.
std::int64_t AverageOf(const RecordIndexEntry& entry);
// CalcMaxAvg of that age and average, without its trace.
std::int64_t MaxAverageOf(const RecordIndexEntry& entry);

}  // namespace golvara::document
