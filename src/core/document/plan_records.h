#pragma once

// The records a plan (an import, a patch) is worked out against, and the bytes in which a
// planned record differs from the stored one.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "document/document.h"
#include "document/namespace.h"
#include "document/record_diff.h"
#include "document/record_index.h"

namespace golvara::document {

// The records in list order: a document's, or those of a file read only to show the plan.
class PlanRecords final {
 public:
  explicit PlanRecords(const PlayerDatabase& database)
      : image_(database.Image()), entries_(database.Entries()) {}
  explicit PlanRecords(const ListedRecords& records)
      : image_(records.file), places_(&records.places) {}

  std::size_t Count() const { return places_ != nullptr ? places_->size() : entries_.size(); }
  std::span<const std::uint8_t> Record(std::size_t position) const {
    if (places_ != nullptr) {
      const RecordPlace place = (*places_)[position];
      return image_.subspan(place.start, place.length);
    }
    const RecordIndexEntry& e = entries_[position];
    return image_.subspan(e.Start(), e.length);
  }
  // The Id of a record (its bytes 3 and 4) as a number.
  std::int32_t Id(std::size_t position) const { return IdOf(Record(position)); }
  static std::int32_t IdOf(std::span<const std::uint8_t> record) {
    return record[3] << 8 | record[4];
  }

 private:
  std::span<const std::uint8_t> image_;
  std::span<const RecordIndexEntry> entries_;
  const RecordPlaces* places_ = nullptr;
};

// Calls `visit(offset)` for each byte in which `after` differs from `before` (of the same
// length), in order. Eight bytes are compared at a time: a changed record differs in a byte or
// two.
template <typename Visit>
void ForEachChangedByte(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                        Visit&& visit) {
  std::size_t i = 0;
  for (; i + 8 <= after.size(); i += 8) {
    if (std::memcmp(before.data() + i, after.data() + i, 8) == 0) continue;
    for (std::size_t k = i; k < i + 8; ++k) {
      if (before[k] != after[k]) visit(k);
    }
  }
  for (; i < after.size(); ++i) {
    if (before[i] != after[i]) visit(i);
  }
}

}  // namespace golvara::document
