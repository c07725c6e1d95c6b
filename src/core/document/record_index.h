#pragma once

// The compact index of a database image: one fixed-size entry per player record, holding
// where the record is and the small fields listing, searching and sorting need, as the bytes
// the record stores. No texts and no pointers: a million players take 52 MB.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "document/namespace.h"
#include "format/player_fields.h"

namespace golvara::document {

// The one-byte fields an index entry copies out of its record, in record order: every field
// but the key and the names, the year as its two bytes.
enum class IndexedField : std::uint8_t {
#define GOLVARA_FIELD(member, column, csv, quote, place, offset, width, kind, table, rule, \
                      caption)                                                             \
  GOLVARA_INDEXED_##kind(member)
#define GOLVARA_INDEXED_Hex(member)
#define GOLVARA_INDEXED_Name(member)
#define GOLVARA_INDEXED_Length(member) member,
#define GOLVARA_INDEXED_Number(member) member,
#define GOLVARA_INDEXED_Code(member) member,
#define GOLVARA_INDEXED_Year(member) YearLow, YearHigh,
#include "format/fields.def"
#undef GOLVARA_FIELD
  Count
};

inline constexpr std::size_t kIndexedFieldCount = static_cast<std::size_t>(IndexedField::Count);

// Where each indexed byte lies in its record.
struct IndexedPlace {
  FieldPlace place;
  std::uint8_t offset;
};
inline constexpr std::array<IndexedPlace, kIndexedFieldCount> kIndexedPlaces = {{
#define GOLVARA_FIELD(member, column, csv, quote, place, offset, width, kind, table, rule, \
                      caption)                                                             \
  GOLVARA_PLACE_##kind(place, offset)
#define GOLVARA_PLACE_Hex(place, offset)
#define GOLVARA_PLACE_Name(place, offset)
#define GOLVARA_PLACE_Length(place, offset) {FieldPlace::place, offset},
#define GOLVARA_PLACE_Number(place, offset) {FieldPlace::place, offset},
#define GOLVARA_PLACE_Code(place, offset) {FieldPlace::place, offset},
#define GOLVARA_PLACE_Year(place, offset) \
  {FieldPlace::place, offset}, {FieldPlace::place, offset + 1},
#include "format/fields.def"
#undef GOLVARA_FIELD
}};

// The stored lengths of the surname and the full name of a record of `length` bytes (0 for a
// length the record does not hold).
std::pair<std::size_t, std::size_t> NameLengths(const std::uint8_t* record, std::size_t length);

// The indexed byte of a field (the low byte of the year), or nothing for the key and the names.
std::optional<IndexedField> IndexedFieldOf(FieldId id);
// The field an indexed byte belongs to.
FieldId FieldOf(IndexedField field);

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

// Where the stored bytes of the name field `name` (SurName or FullName) lie in the entry's
// record, as an offset and a size; nothing when the record does not hold all of them.
std::optional<std::pair<std::size_t, std::size_t>> NamePlace(const RecordIndexEntry& entry,
                                                             FieldId name);

// The entries of every player record in `file` (a whole database file, header included), in
// list order: start-marker records, then alternate-marker ones, each in file order, skipping
// the candidates the reader skips. Allocates the result once, at its size; a large file is
// indexed by a few threads.
std::vector<RecordIndexEntry> BuildRecordIndex(std::span<const std::uint8_t> file);
// The same, the file split between `parts` threads (one pass for 1, two for more, the first
// counting): the entries do not depend on it.
std::vector<RecordIndexEntry> BuildRecordIndex(std::span<const std::uint8_t> file,
                                               std::size_t parts);

// Where one player record lies in its file (header included).
struct RecordPlace {
  std::uint64_t start;
  std::uint64_t length;
};

// The places of the records BuildRecordIndex lists, in the same order, without their fields,
// for reading a file only to walk its list. About two bytes a player: the tool's commands may
// hold no more than a few bytes a player beside the file itself, which ten million players
// with 16-byte places went over. Each record's start is its block's first start plus the
// steps from it (blocks of kBlock records), its length the distance to the next marker.
class RecordPlaces final {
 public:
  static constexpr std::size_t kBlock = 64;

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  RecordPlace operator[](std::size_t position) const;

 private:
  friend RecordPlaces ListRecordPlaces(std::span<const std::uint8_t> file);
  // A block whose steps do not all fit 16 bits (records of 64 KB or more, or the turn from the
  // start-marker records to the alternate ones) keeps its starts whole in wide_; its entry in
  // blocks_ is then kWide plus where they begin.
  static constexpr std::uint64_t kWide = std::uint64_t{1} << 63;
  void Add(std::uint64_t start);
  void Flush();

  std::span<const std::uint8_t> file_;
  std::vector<std::uint64_t> blocks_;
  std::vector<std::uint16_t> steps_;  // from the record before, in its block (0 for the first)
  std::vector<std::uint64_t> wide_;
  std::vector<std::uint64_t> pending_;  // the starts of the block being filled
  std::size_t count_ = 0;
};

RecordPlaces ListRecordPlaces(std::span<const std::uint8_t> file);

// Whether BuildRecordIndex would find at least one player in `file`, without building it.
bool HoldsAPlayer(std::span<const std::uint8_t> file);

// The entry of the record `file[start, start + length)`.
RecordIndexEntry IndexRecord(std::span<const std::uint8_t> file, std::size_t start,
                             std::size_t length);

}  // namespace golvara::document
