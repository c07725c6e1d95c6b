#include "document/entry_summary.h"

#include <array>
#include <ostream>
#include <streambuf>

#include "format/rules.h"

namespace golvara::document {

namespace {

// The stored value of a number field, 0 when the record does not hold it, as decoded.
std::int64_t StoredNumber(const RecordIndexEntry& entry, IndexedField field) {
  return entry.Has(field) ? entry.Byte(field) : 0;
}

// A stream that keeps nothing, for the trace CalcMaxAvg writes.
class NullBuffer final : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

}  // namespace

const models::CodeTable* CodeTableOf(IndexedField field) {
  return Field(FieldOf(field)).table();
}

std::string_view CodeNameOf(const RecordIndexEntry& entry, IndexedField field) {
  const models::CodeTable* table = CodeTableOf(field);
  if (table == nullptr || !entry.Has(field)) return {};
  const std::string* name = table->Lookup(entry.Byte(field));
  return name != nullptr ? std::string_view(*name) : models::kUnknownCode;
}

std::int64_t AgeOf(const RecordIndexEntry& entry) {
  const std::uint32_t year = entry.Has(IndexedField::YearLow) ? entry.Year() : 0;
  const auto month = static_cast<std::uint32_t>(StoredNumber(entry, IndexedField::MonthOfBirth));
  const auto day = static_cast<std::uint32_t>(StoredNumber(entry, IndexedField::DayOfBirth));
  // The age depends on the three stored numbers alone and players share few birth dates, so
  // a small cache spares sorting and filtering a million players the text round trip.
  struct Cached {
    std::uint32_t key = 0xFFFFFFFF;
    std::int64_t age = 0;
  };
  thread_local std::array<Cached, 8192> cache{};
  const std::uint32_t key = year << 16 | month << 8 | day;
  Cached& slot = cache[(key * 2654435761u) >> 19];
  if (slot.key != key) {
    slot.key = key;
    slot.age = CalculateAge(BirthDateText(year, month, day));
  }
  return slot.age;
}

std::int64_t AverageOf(const RecordIndexEntry& entry) {
  auto rating = [&entry](IndexedField field) {
    return static_cast<double>(StoredNumber(entry, field));
  };
  return AverageRating(rating(IndexedField::Speed), rating(IndexedField::Stamina),
                       rating(IndexedField::Aggression), rating(IndexedField::Quality));
}

std::int64_t MaxAverageOf(const RecordIndexEntry& entry) {
  NullBuffer nothing;
  std::ostream discarded(&nothing);
  return CalcMaxAvg(AgeOf(entry), AverageOf(entry), discarded);
}

}  // namespace golvara::document
