#include "document/record_index.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "format/record_layout.h"
#include "sys/files.h"
#include "sys/parts.h"

namespace golvara::document {

namespace {

// The record offset of an indexed byte, for a record with the given name lengths; the end
// part's from the record's end.
constexpr std::size_t FieldOffset(IndexedField field, std::size_t n, std::size_t a,
                                  std::size_t length) {
  const IndexedPlace place = kIndexedPlaces[static_cast<std::size_t>(field)];
  return PlaceOffset(place.place, place.offset, n, a, length);
}

// A run of indexed bytes that lie one after the other in the record.
struct IndexRun {
  std::size_t first;  // the first slot
  std::size_t count;
};
struct IndexRuns {
  std::array<IndexRun, kIndexedFieldCount> runs{};
  std::size_t count = 0;
};
constexpr IndexRuns kIndexRuns = [] {
  IndexRuns out;
  for (std::size_t i = 0; i < kIndexedFieldCount; ++i) {
    const IndexedPlace place = kIndexedPlaces[i];
    if (out.count > 0) {
      IndexRun& last = out.runs[out.count - 1];
      const IndexedPlace lastPlace = kIndexedPlaces[last.first];
      // Offsets from the end shrink as the bytes go forward.
      const int step = place.place == FieldPlace::FromEnd ? -1 : 1;
      if (lastPlace.place == place.place &&
          place.offset == lastPlace.offset + step * static_cast<int>(last.count)) {
        ++last.count;
        continue;
      }
    }
    out.runs[out.count++] = {i, 1};
  }
  return out;
}();

// The index slot of each field, -1 for those the index leaves out.
constexpr std::array<int, kFieldCount> kSlots = [] {
  std::array<int, kFieldCount> slots{};
  int next = 0;
  std::size_t i = 0;
#define GOLVARA_FIELD(member, column, csv, quote, place, offset, width, kind, table, rule, \
                      caption)                                                             \
  slots[i++] = FieldKind::kind == FieldKind::Hex || FieldKind::kind == FieldKind::Name     \
                   ? -1                                                                    \
                   : std::exchange(next, next + (FieldKind::kind == FieldKind::Year ? 2 : 1));
#include "format/fields.def"
#undef GOLVARA_FIELD
  return slots;
}();

}  // namespace

std::pair<std::size_t, std::size_t> NameLengths(const std::uint8_t* record, std::size_t length) {
  const PlayerField& surNameDigits = Field(FieldId::SurNameDigits);
  const std::size_t n = surNameDigits.offset < length ? record[surNameDigits.offset] : 0;
  const std::size_t fullNameDigits = FieldOffset(Field(FieldId::FullNameDigits), n, 0, length);
  const std::size_t a = fullNameDigits < length ? record[fullNameDigits] : 0;
  return {n, a};
}

std::optional<std::pair<std::size_t, std::size_t>> NamePlace(const RecordIndexEntry& entry,
                                                             FieldId name) {
  const std::size_t n = entry.Byte(IndexedField::SurNameDigits);
  const std::size_t a = entry.Byte(IndexedField::FullNameDigits);
  const PlayerField& field = Field(name);
  if (!RecordHolds(field, n, a, entry.length)) return std::nullopt;
  return std::pair{FieldOffset(field, n, a, entry.length), FieldWidth(field, n, a)};
}

std::optional<IndexedField> IndexedFieldOf(FieldId id) {
  const int slot = kSlots[static_cast<std::size_t>(id)];
  if (slot < 0) return std::nullopt;
  return static_cast<IndexedField>(slot);
}

FieldId FieldOf(IndexedField field) {
  const auto slot = static_cast<int>(field);
  std::size_t id = 0;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (kSlots[i] >= 0 && kSlots[i] <= slot) id = i;
  }
  return static_cast<FieldId>(id);
}

bool RecordIndexEntry::Has(IndexedField field) const {
  const std::size_t n = Byte(IndexedField::SurNameDigits);
  const std::size_t a = Byte(IndexedField::FullNameDigits);
  if (kIndexedPlaces[static_cast<std::size_t>(field)].place == FieldPlace::FromEnd) {
    return length >= layout::kEndPartMinLength;
  }
  // The year is read from both of its bytes or not at all.
  if (field == IndexedField::YearLow) field = IndexedField::YearHigh;
  return FieldOffset(field, n, a, length) < length;
}

RecordIndexEntry IndexRecord(std::span<const std::uint8_t> file, std::size_t start,
                             std::size_t length) {
  RecordIndexEntry e{};
  e.startLow = static_cast<std::uint32_t>(start);
  e.startHigh = static_cast<std::uint32_t>(static_cast<std::uint64_t>(start) >> 32);
  e.length = static_cast<std::uint32_t>(length);
  const std::uint8_t* r = file.data() + start;
  e.alternate = r[2];
  e.id = {r[3], r[4]};
  // Records are at least 50 bytes long: the bytes up to the surname length are there.
  // Not a structured binding: the lambdas below capture them, which clang 14 refuses.
  const std::pair<std::size_t, std::size_t> lengths = NameLengths(r, length);
  const std::size_t n = lengths.first;
  const std::size_t a = lengths.second;
  // The indexed bytes lie in a few runs (the roles to the nation of birth, the end part), each
  // copied at once.
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    (
        [&] {
          constexpr IndexRun run = kIndexRuns.runs[K];
          const std::size_t from = FieldOffset(static_cast<IndexedField>(run.first), n, a, length);
          if (from >= length) return;
          if (length - from >= run.count) {
            std::memcpy(e.fields.data() + run.first, r + from, run.count);
          } else {
            std::memcpy(e.fields.data() + run.first, r + from, length - from);
          }
        }(),
        ...);
  }
  (std::make_index_sequence<kIndexRuns.count>{});
  if (!e.Has(IndexedField::YearLow)) {
    e.fields[static_cast<std::size_t>(IndexedField::YearLow)] = 0;
    e.fields[static_cast<std::size_t>(IndexedField::YearHigh)] = 0;
  }
  return e;
}

bool HoldsAPlayer(std::span<const std::uint8_t> file) {
  if (file.size() < kHeaderSize) return false;
  const std::span<const std::uint8_t> data = file.subspan(kHeaderSize);
  for (std::size_t m = layout::NextMarker(data, 0); m < data.size();) {
    const std::size_t next = layout::NextMarker(data, m + 1);
    if (IsPlayerRecord(file, kHeaderSize + m, next - m)) return true;
    m = next;
  }
  return false;
}

namespace {

// Hands `visit(start, length, alternate)` each player record of `file` whose marker lies in
// [from, to) of the image (the file after its header), in file order. A record runs to the
// next marker of either kind, wherever that lies, and needs a full name (a non-zero length
// byte) to be a player.
template <typename Visit>
void VisitPlayerRecords(std::span<const std::uint8_t> file, std::size_t from, std::size_t to,
                        const Visit& visit) {
  const std::span<const std::uint8_t> data = file.subspan(kHeaderSize);
  std::size_t m = layout::NextMarker(data, from);
  while (m < to) {
    const std::size_t next = layout::NextMarker(data, m + 1);
    const std::size_t start = kHeaderSize + m;
    if (IsPlayerRecord(file, start, next - m)) visit(start, next - m, data[m + 2] != 0x00);
    m = next;
  }
}

}  // namespace

std::vector<RecordIndexEntry> BuildRecordIndex(std::span<const std::uint8_t> file) {
  return BuildRecordIndex(file, PartsFor(file.size()));
}

std::vector<RecordIndexEntry> BuildRecordIndex(std::span<const std::uint8_t> file,
                                               std::size_t parts) {
  std::vector<RecordIndexEntry> entries;
  if (file.size() < kHeaderSize) return entries;
  const std::size_t size = file.size() - kHeaderSize;
  if (parts < 2) {
    // One pass, with room for as many records as the image can hold, so the list is never
    // copied while it grows; the pages of the room left over are never touched and take no
    // memory. Alternate-marker records (a few) wait and follow the others.
    const std::size_t most = size / kMinRecordSize + 1;
    entries.reserve(most);
    AdviseHugePages(entries.data(), most * sizeof(RecordIndexEntry));
    std::vector<RecordIndexEntry> alternates;
    VisitPlayerRecords(file, 0, size, [&](std::size_t start, std::size_t length, bool alternate) {
      (alternate ? alternates : entries).push_back(IndexRecord(file, start, length));
    });
    entries.insert(entries.end(), alternates.begin(), alternates.end());
    return entries;
  }
  // Two passes, each split between threads by where the records' markers lie. The first
  // counts each part's records of either kind, so that the list is allocated at its size and
  // its pages are provided at once; the second puts each part's entries in their places:
  // start-marker records first, then the alternate-marker ones (a few), each in file order.
  struct Places {
    std::size_t starts = 0;
    std::size_t alternates = 0;
  };
  std::vector<Places> counts(parts);
  RunParts(parts, [&](std::size_t part) {
    const PartBounds bounds = PartOf(part, parts, size);
    Places& count = counts[part];
    VisitPlayerRecords(file, bounds.begin, bounds.end,
                       [&count](std::size_t, std::size_t, bool alternate) {
                         ++(alternate ? count.alternates : count.starts);
                       });
  });
  std::vector<Places> firsts(parts);
  std::size_t total = 0;
  for (std::size_t part = 0; part < parts; ++part) {
    firsts[part].starts = total;
    total += counts[part].starts;
  }
  for (std::size_t part = 0; part < parts; ++part) {
    firsts[part].alternates = total;
    total += counts[part].alternates;
  }
  entries.reserve(total);
  ProvideMemory(entries.data(), total * sizeof(RecordIndexEntry));
  entries.resize(total);
  RunParts(parts, [&](std::size_t part) {
    const PartBounds bounds = PartOf(part, parts, size);
    Places next = firsts[part];
    VisitPlayerRecords(
        file, bounds.begin, bounds.end, [&](std::size_t start, std::size_t length, bool alternate) {
          entries[(alternate ? next.alternates : next.starts)++] = IndexRecord(file, start, length);
        });
  });
  return entries;
}

std::uint64_t RecordPlaces::Run::LengthToMarker(std::span<const std::uint8_t> file,
                                                std::uint64_t start) {
  const std::span<const std::uint8_t> data = file.subspan(kHeaderSize);
  const std::size_t m = static_cast<std::size_t>(start) - kHeaderSize;
  return layout::NextMarker(data, m + 1) - m;
}

void RecordPlaces::Run::Reserve(std::size_t most) {
  blocks_.reserve(most / kBlock + 1);
  offsets_.reserve(most);
  wide_.reserve(most);
  lengths_.reserve(most);
  pending_.reserve(kBlock);
}

void RecordPlaces::Run::Add(std::uint64_t start, std::uint64_t end) {
  if (added_ > 0) Settle(start);
  if (added_ % kBlock == 0) {
    if (added_ >= kWhole) throw std::bad_alloc();
    blocks_.push_back({0, 0, static_cast<std::uint32_t>(lengths_.size()), 0});
  }
  ++added_;
  lastStart_ = start;
  lastEnd_ = end;
  pending_.push_back(start);
  if (pending_.size() == kBlock) Flush();
}

void RecordPlaces::Run::Finish(std::uint64_t fileSize) {
  if (added_ > 0) Settle(fileSize);
  Flush();
  pending_ = {};
}

// Tells where the record added last ends, now that `next` (the next record's start, or the
// file's end) is known.
void RecordPlaces::Run::Settle(std::uint64_t next) {
  const std::size_t position = added_ - 1;
  if (lastEnd_ == next) {
    blocks_[position / kBlock].ends |= std::uint64_t{1} << position % kBlock;
    return;
  }
  const std::uint64_t length = lastEnd_ - lastStart_;
  lengths_.push_back(length <= 0xFFFF ? static_cast<std::uint16_t>(length) : 0);
}

void RecordPlaces::Run::Flush() {
  if (pending_.empty()) return;
  Block& block = blocks_[count_ / kBlock];
  block.first = pending_.front();
  const std::uint64_t span = pending_.back() - block.first;
  if (span <= 0xFFFF) {
    block.at = static_cast<std::uint32_t>(offsets_.size());
    for (const std::uint64_t start : pending_) {
      offsets_.push_back(static_cast<std::uint16_t>(start - block.first));
    }
  } else if (span <= 0xFFFFFFFF) {
    block.at = kWide | static_cast<std::uint32_t>(wide_.size());
    for (const std::uint64_t start : pending_) {
      wide_.push_back(static_cast<std::uint32_t>(start - block.first));
    }
  } else {
    block.at = kWhole | static_cast<std::uint32_t>(whole_.size());
    whole_.insert(whole_.end(), pending_.begin(), pending_.end());
  }
  count_ += pending_.size();
  pending_.clear();
}

RecordPlaces ListRecordPlaces(std::span<const std::uint8_t> file) {
  RecordPlaces places;
  places.file_ = file;
  if (file.size() < kHeaderSize) return places;
  const std::span<const std::uint8_t> data = file.subspan(kHeaderSize);
  // As BuildRecordIndex: start-marker records, then the alternate-marker ones.
  const std::size_t most = data.size() / kMinRecordSize + 1;
  places.starts_.Reserve(most);
  places.alternates_.Reserve(most);
  std::size_t m = layout::NextMarker(data, 0);
  while (m < data.size()) {
    const std::size_t next = layout::NextMarker(data, m + 1);
    const std::size_t start = kHeaderSize + m;
    if (IsPlayerRecord(file, start, next - m)) {
      auto& run = data[m + 2] == 0x00 ? places.starts_ : places.alternates_;
      run.Add(start, kHeaderSize + next);
    }
    m = next;
  }
  places.starts_.Finish(file.size());
  places.alternates_.Finish(file.size());
  return places;
}

}  // namespace golvara::document
