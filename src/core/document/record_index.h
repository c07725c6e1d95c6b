#pragma once

// The compact index of a database image: one fixed-size entry per player record, holding
// where the record is and the small fields listing, searching and sorting need, as the bytes
// the record stores. No texts and no pointers: a million players take 52 MB.

#include <algorithm>
#include <array>
#include <bit>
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
// with 16-byte places went over. The start-marker records and the alternate-marker ones are
// two runs, each in file order and listed as the file is read, with nothing kept aside.
class RecordPlaces final {
 public:
  static constexpr std::size_t kBlock = 64;

  std::size_t size() const { return starts_.size() + alternates_.size(); }
  bool empty() const { return size() == 0; }
  RecordPlace operator[](std::size_t position) const {
    if (position < starts_.size()) return starts_.At(file_, position);
    return alternates_.At(file_, position - starts_.size());
  }
  // Calls `visit(position, start)` for each record from `from` on, in list order: a walk a
  // block at a time, for reading a few bytes of every record.
  template <typename Visit>
  void ForEachStart(std::size_t from, Visit&& visit) const {
    const std::size_t turn = starts_.size();
    if (from < turn) starts_.ForEachStart(from, 0, visit);
    alternates_.ForEachStart(from > turn ? from - turn : 0, turn, visit);
  }

 private:
  friend RecordPlaces ListRecordPlaces(std::span<const std::uint8_t> file);

  // The records of one run, in blocks of kBlock: each record's start is its block's first
  // start plus a 16-bit offset, so any place is found in a few loads (32-bit offsets where a
  // block spans 64 KB or more, as the sparser alternate-marker records often do; whole starts
  // past 4 GB). Its length is the distance to the next marker, which is most often the run's
  // next record's start: one bit a record says so. The others (a record before one of the
  // other run or a skipped candidate) keep their length in a 16-bit side list. Counts and
  // indexes are 32-bit: a run of 2^30 records, which would take a file of over 50 GB, is
  // refused as memory the tool lacks.
  class Run final {
   public:
    // Room for `most` records, so that nothing is copied while the run grows; the pages of the
    // room left over are never touched and take no memory.
    void Reserve(std::size_t most);
    // The next record, [start, end) in the file.
    void Add(std::uint64_t start, std::uint64_t end);
    // After the last record; `fileSize` is where the run ends.
    void Finish(std::uint64_t fileSize);

    std::size_t size() const { return count_; }
    template <typename Visit>
    void ForEachStart(std::size_t from, std::size_t base, Visit& visit) const {
      for (std::size_t b = from / kBlock; b < blocks_.size(); ++b) {
        const Block& block = blocks_[b];
        const std::size_t end = std::min(count_, (b + 1) * kBlock);
        std::size_t position = std::max(from, b * kBlock);
        if ((block.at & (kWide | kWhole)) == 0) {
          const std::uint16_t* offsets = offsets_.data() + block.at - b * kBlock;
          for (; position < end; ++position)
            visit(base + position, block.first + offsets[position]);
        } else {
          for (; position < end; ++position) visit(base + position, Start(block, position));
        }
      }
    }
    RecordPlace At(std::span<const std::uint8_t> file, std::size_t position) const {
      const Block& block = blocks_[position / kBlock];
      const std::uint64_t start = Start(block, position);
      const std::uint64_t below = (std::uint64_t{1} << position % kBlock) - 1;
      if ((block.ends >> position % kBlock & 1U) != 0) {
        const std::uint64_t next = position + 1 == count_
                                       ? file.size()
                                       : Start(blocks_[(position + 1) / kBlock], position + 1);
        return {start, next - start};
      }
      const std::uint16_t length =
          lengths_[block.lengths + static_cast<std::size_t>(std::popcount(~block.ends & below))];
      if (length != 0) return {start, length};
      return {start, LengthToMarker(file, start)};
    }

   private:
    static constexpr std::uint32_t kWide = std::uint32_t{1} << 31;
    static constexpr std::uint32_t kWhole = std::uint32_t{1} << 30;
    struct Block {
      std::uint64_t first = 0;
      // Bit k: record k ends where the next record of the run starts (the file's end after
      // the last).
      std::uint64_t ends = 0;
      // Where the lengths of the block's other records begin in lengths_, in order; 0 for a
      // length of 64 KB or more, which is looked for.
      std::uint32_t lengths = 0;
      // Where the block's 16-bit offsets begin in offsets_; with kWide, where its 32-bit ones
      // begin in wide_; with kWhole, where its starts begin in whole_.
      std::uint32_t at = 0;
    };

    std::uint64_t Start(const Block& block, std::size_t position) const {
      const std::size_t k = position % kBlock;
      if ((block.at & (kWide | kWhole)) == 0) return block.first + offsets_[block.at + k];
      if ((block.at & kWide) != 0) return block.first + wide_[(block.at & ~kWide) + k];
      return whole_[(block.at & ~kWhole) + k];
    }
    static std::uint64_t LengthToMarker(std::span<const std::uint8_t> file, std::uint64_t start);
    void Settle(std::uint64_t next);
    void Flush();

    std::vector<Block> blocks_;
    std::vector<std::uint16_t> offsets_;
    std::vector<std::uint32_t> wide_;
    std::vector<std::uint64_t> whole_;
    std::vector<std::uint16_t> lengths_;
    std::vector<std::uint64_t> pending_;  // the starts of the block being filled
    std::size_t count_ = 0;               // the records in whole blocks
    std::size_t added_ = 0;               // and those pending too
    std::uint64_t lastStart_ = 0;         // the place of the record added last
    std::uint64_t lastEnd_ = 0;
  };

  std::span<const std::uint8_t> file_;
  Run starts_;
  Run alternates_;
};

RecordPlaces ListRecordPlaces(std::span<const std::uint8_t> file);

// Whether the record of `length` bytes at `start` of `file` (from its marker to the next one)
// is a player, as BuildRecordIndex takes it: long enough, with a full name (a non-zero length
// byte).
inline bool IsPlayerRecord(std::span<const std::uint8_t> file, std::size_t start,
                           std::size_t length) {
  return length >= kMinRecordSize && NameLengths(file.data() + start, length).second != 0;
}

// Whether BuildRecordIndex would find at least one player in `file`, without building it.
bool HoldsAPlayer(std::span<const std::uint8_t> file);

// The entry of the record `file[start, start + length)`.
RecordIndexEntry IndexRecord(std::span<const std::uint8_t> file, std::size_t start,
                             std::size_t length);

}  // namespace golvara::document
