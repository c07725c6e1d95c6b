#include "core/record_index.h"

#include "core/files.h"
#include "core/record_layout.h"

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
  // Records are at least 50 bytes long: the bytes up to the surname length are there.
  const std::size_t n = r[layout::FirstPart::surNameDigits()];
  const std::size_t fullNameDigits = layout::FirstPart{n, 0}.fullNameDigits();
  const std::size_t a = fullNameDigits < length ? r[fullNameDigits] : 0;
  for (std::size_t i = 0; i < kIndexedFieldCount; ++i) {
    const auto field = static_cast<IndexedField>(i);
    const std::size_t offset = FieldOffset(field, n, a, length);
    e.fields[i] = offset < length ? r[offset] : 0;
  }
  if (!e.Has(IndexedField::YearLow)) {
    e.fields[static_cast<std::size_t>(IndexedField::YearLow)] = 0;
    e.fields[static_cast<std::size_t>(IndexedField::YearHigh)] = 0;
  }
  return e;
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
  // Start-marker records first, then alternate-marker ones; a record runs to the next marker
  // of either kind. A record needs a full name (a non-zero length byte) to be a player.
  for (const std::uint8_t kind : {std::uint8_t{0x00}, std::uint8_t{0x01}}) {
    std::size_t m = layout::NextMarker(data, 0);
    while (m < data.size()) {
      const std::size_t next = layout::NextMarker(data, m + 1);
      const std::size_t length = next - m;
      if (data[m + 2] == kind && length >= kMinRecordSize) {
        const std::size_t start = kHeaderSize + m;
        const std::size_t n = file[start + layout::FirstPart::surNameDigits()];
        const std::size_t fullNameDigits = layout::FirstPart{n, 0}.fullNameDigits();
        if (fullNameDigits < length && file[start + fullNameDigits] != 0) {
          entries.push_back(IndexRecord(file, start, length));
        }
      }
      m = next;
    }
  }
  return entries;
}

}  // namespace functions
