/*
 * Decides whether an edited player may replace its stored record, comparing the bytes before and
 * after. CheckEdit tests that the values fit, encodes the player and hands both byte runs to
 * CheckRecordEdit, which a caller holding ready-made bytes can enter directly. An empty Status
 * means accepted, and the first refusal ends the check.
 */
#include "document/edit_check.h"

#include "document/messages.h"

#include <algorithm>
#include <array>

#include "document/record_index.h"
#include "format/player_fields.h"
#include "format/reader.h"
#include "format/record_layout.h"
#include "format/rules.h"
#include "format/writer.h"

namespace golvara::document {

namespace {

constexpr const PlayerField& kDay =
    format::detail::kPlayerFields[static_cast<std::size_t>(FieldId::DayOfBirth)];
constexpr const PlayerField& kMonth =
    format::detail::kPlayerFields[static_cast<std::size_t>(FieldId::MonthOfBirth)];
constexpr const PlayerField& kYear =
    format::detail::kPlayerFields[static_cast<std::size_t>(FieldId::Year1OfBirth)];

// The birth date's three numbers as the record stores them, or nothing when the record does
// not hold all of them. The fields come from the table at compile time: every edit of a
// million players asks this twice per player.
std::optional<std::array<std::int64_t, 3>> StoredDate(std::span<const std::uint8_t> record) {
  const auto [n, a] = NameLengths(record.data(), record.size());
  const std::size_t length = record.size();
  // Offsets depend on the two name lengths, so each field is tested against this record before its
  // bytes are read.
  if (!RecordHolds(kDay, n, a, length) || !RecordHolds(kMonth, n, a, length) ||
      !RecordHolds(kYear, n, a, length)) {
    return std::nullopt;
  }
  // The reads below take one byte each for day and month and two for the year; a change of kind in
  // the table stops the build here.
  static_assert(kDay.kind == FieldKind::Number && kMonth.kind == FieldKind::Number &&
                kYear.kind == FieldKind::Year);
  const std::size_t year = FieldOffset(kYear, n, a, length);
  return std::array<std::int64_t, 3>{record[FieldOffset(kDay, n, a, length)],
                                     record[FieldOffset(kMonth, n, a, length)],
                                     DecodeBirthYearFromBytes(record[year], record[year + 1])};
}

}  // namespace

Status CheckFieldsTogether(std::span<const std::uint8_t> stored,
                           std::span<const std::uint8_t> updated) {
  const auto before = StoredDate(stored);
  const auto after = StoredDate(updated);
  // A stored 31/2 left alone passes; changed to 30/2 it differs and is refused. If only `before`
  // is empty, that counts as a change.
  if (!after || before == after) return std::nullopt;
  const auto [day, month, year] = *after;
  if (DateExists(year, month, day)) return std::nullopt;
  return Errorf(msg::InvalidBirthDate, {day, month, year, Errorf(msg::DateNotExist)});
}

Status CheckRecordEdit(std::span<const std::uint8_t> stored,
                       std::span<const std::uint8_t> updated) {
  const bool sameLength = updated.size() == stored.size();
  const Status together = sameLength ? CheckFieldsTogether(stored, updated) : std::nullopt;
  // The search starts at 1 to pass over the record's own start; a result equal to the size means
  // no marker was found.
  if (sameLength && !together && layout::NextMarker(updated, 1) == updated.size()) {
    return std::nullopt;
  }
  // The player as its key names it, for the messages.
  models::Player named;
  // The min keeps `first` within a record shorter than three bytes.
  named.Begin = HexUpper(stored.first(std::min<std::size_t>(stored.size(), 3)));
  if (stored.size() >= 5) named.Id = HexUpper(stored.subspan(3, 2));
  named.RawData = models::RawBytes(stored);
  if (together) {
    return Errorf(msg::OfPlayer,
                  {std::string_view(named.Begin), std::string_view(named.Id), *together});
  }
  // Reached when the length differs or a marker was found.
  return format::detail::CheckNewRecord(named, updated);
}

Result<models::Bytes> CheckEdit(const models::Player& edited) {
  if (Status refused = format::detail::CheckEditFits(edited)) return *refused;
  models::Bytes bytes = CreatePlayerBytes(edited);
  // RawData still holds the bytes from before the edit.
  if (Status refused = CheckRecordEdit(edited.RawData.span(), bytes)) return *refused;
  return bytes;
}

}  // namespace golvara::document
