#include "document/record_index.h"

#include <algorithm>
#include <cstring>

#include "format/record_layout.h"
#include "sys/files.h"

namespace functions {

namespace {

// The record offset each first-part field is stored at, for a record with the given name
// lengths; the end part's from the record's end.
std::size_t FieldOffset(IndexedField field, std::size_t n, std::size_t a, std::size_t length) {
  const layout::FirstPart f{n, a};
  const auto i = static_cast<std::size_t>(field);
  switch (field) {
    case IndexedField::Number:
      return layout::FirstPart::number();
    case IndexedField::SurNameDigits:
      return layout::FirstPart::surNameDigits();
    case IndexedField::FullNameDigits:
      return f.fullNameDigits();
    case IndexedField::Position:
      return f.position();
    default:
      break;
  }
  if (field >= IndexedField::Role1 && field <= IndexedField::NationOfBirth) {
    // Roles to nation of birth lie one after the other from the first role on.
    return f.role(0) + (i - static_cast<std::size_t>(IndexedField::Role1));
  }
  return length - layout::kSkillsFromEnd + (i - static_cast<std::size_t>(IndexedField::Speed));
}

}  // namespace

bool RecordIndexEntry::Has(IndexedField field) const {
  const std::size_t n = Byte(IndexedField::SurNameDigits);
  const std::size_t a = Byte(IndexedField::FullNameDigits);
  if (field >= IndexedField::Speed) return length >= layout::kEndPartMinLength;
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
  auto at = [&e](IndexedField field) -> std::uint8_t& {
    return e.fields[static_cast<std::size_t>(field)];
  };
  // Records are at least 50 bytes long: the bytes up to the surname length are there.
  const std::size_t n = r[layout::FirstPart::surNameDigits()];
  at(IndexedField::Number) = r[layout::FirstPart::number()];
  at(IndexedField::SurNameDigits) = static_cast<std::uint8_t>(n);
  const std::size_t fullNameDigits = layout::FirstPart{n, 0}.fullNameDigits();
  const std::size_t a = fullNameDigits < length ? r[fullNameDigits] : 0;
  at(IndexedField::FullNameDigits) = static_cast<std::uint8_t>(a);
  const layout::FirstPart f{n, a};
  if (f.position() < length) at(IndexedField::Position) = r[f.position()];
  // Roles to nation of birth lie one after the other; usually all of them are there.
  constexpr auto kFirst = static_cast<std::size_t>(IndexedField::Role1);
  constexpr std::size_t kRun = static_cast<std::size_t>(IndexedField::NationOfBirth) - kFirst + 1;
  const std::size_t from = f.role(0);
  const std::size_t available = from < length ? std::min(kRun, length - from) : 0;
  std::memcpy(e.fields.data() + kFirst, r + from, available);
  if (!e.Has(IndexedField::YearLow)) {
    at(IndexedField::YearLow) = 0;
    at(IndexedField::YearHigh) = 0;
  }
  // The end part: the ratings, the foot and the set pieces, from L-18 on.
  constexpr auto kEnd = static_cast<std::size_t>(IndexedField::Speed);
  std::memcpy(e.fields.data() + kEnd, r + length - layout::kSkillsFromEnd,
              kIndexedFieldCount - kEnd);
  return e;
}

namespace {

// Whether the record of `length` bytes at `start` is a player: long enough, with a full name
// (a non-zero length byte).
bool IsPlayerRecord(std::span<const std::uint8_t> file, std::size_t start, std::size_t length) {
  if (length < kMinRecordSize) return false;
  const std::size_t n = file[start + layout::FirstPart::surNameDigits()];
  const std::size_t fullNameDigits = layout::FirstPart{n, 0}.fullNameDigits();
  return fullNameDigits < length && file[start + fullNameDigits] != 0;
}

}  // namespace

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

std::vector<RecordIndexEntry> BuildRecordIndex(std::span<const std::uint8_t> file) {
  std::vector<RecordIndexEntry> entries;
  if (file.size() < kHeaderSize) return entries;
  const std::span<const std::uint8_t> data = file.subspan(kHeaderSize);
  // Room for as many records as the image can hold, so the list is never copied while it
  // grows; the pages of the room left over are never touched and take no memory.
  const std::size_t most = data.size() / kMinRecordSize + 1;
  entries.reserve(most);
  AdviseHugePages(entries.data(), most * sizeof(RecordIndexEntry));
  // One pass: start-marker records go to the list at once, alternate-marker ones (a few) wait
  // and follow them, each in file order. A record runs to the next marker of either kind and
  // needs a full name (a non-zero length byte) to be a player.
  std::vector<RecordIndexEntry> alternates;
  std::size_t m = layout::NextMarker(data, 0);
  while (m < data.size()) {
    const std::size_t next = layout::NextMarker(data, m + 1);
    const std::size_t length = next - m;
    const std::size_t start = kHeaderSize + m;
    if (IsPlayerRecord(file, start, length)) {
      auto& list = data[m + 2] == 0x00 ? entries : alternates;
      list.push_back(IndexRecord(file, start, length));
    }
    m = next;
  }
  entries.insert(entries.end(), alternates.begin(), alternates.end());
  return entries;
}

}  // namespace functions
