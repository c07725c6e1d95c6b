#include "document/bulk_edit.h"

#include "document/messages.h"

#include <algorithm>

#include "document/edit_check.h"
#include "document/record_index.h"
#include "format/reader.h"
#include "format/rules.h"
#include "format/utf8.h"
#include "format/writer.h"

namespace golvara::document {

namespace {

// The value `edit` gives the player: the set value, or the rating plus the delta within 0..99.
std::string NewValue(const BulkEdit& edit, const models::Player& player) {
  if (edit.mode == BulkEdit::Mode::kSet) return edit.value;
  const std::int64_t now = player.*(edit.field->field->number);
  // A rating of 95 with a delta of 10 gives 99, and 3 with -5 gives 0. Patch does the same sum on
  // the stored byte, so the two must stay alike.
  return std::to_string(std::clamp<std::int64_t>(now + edit.delta, 0, 99));
}

}  // namespace

BulkPlanner::BulkPlanner(const PlayerDatabase& players, const BulkEdit& edit) : BulkPlanner(edit) {
  players_ = &players;
}

BulkPlanner::BulkPlanner(const BulkEdit& edit) : edit_(edit) {
  if (edit.field == nullptr) {
    refusal_ = Errorf(msg::NoFieldChosen);
    return;
  }
  const PlayerField& field = *edit.field->field;
  byteEdit_ = (field.kind == FieldKind::Number || field.kind == FieldKind::Code) &&
              field.id != FieldId::DayOfBirth && field.id != FieldId::MonthOfBirth;
  if (byteEdit_) indexed_ = *IndexedFieldOf(field.id);
  if (edit.mode == BulkEdit::Mode::kAdd) {
    if (edit.field->rule != EditRule::Rating) refusal_ = Errorf(msg::OnlyRatingsAdd);
    return;
  }
  if (auto problem = CheckValue(*edit.field, edit.value)) {
    refusal_ = *problem;
    return;
  }
  // What the value stores, worked out once: ApplyValue and the encoder do the same per player.
  switch (field.kind) {
    case FieldKind::Number:
    case FieldKind::Year:
      number_ = ParseWholeNumber(edit.value).value_or(0);
      setByte_ = static_cast<std::uint8_t>(static_cast<std::uint64_t>(number_));
      break;
    case FieldKind::Code:
      code_ = edit.field->table->Search(edit.value).value_or(0);
      setByte_ = code_;
      break;
    case FieldKind::Name:
      name_ = EncodePlayerName(edit.value);
      nameCharacters_ = DecodeUtf8(edit.value).size();
      break;
    default:
      break;
  }
}

Error BulkPlanner::NamedRefusal(std::size_t position, std::span<const std::uint8_t> record,
                                const Error& what) {
  // The Id and the full name as PlayerDatabase::IdAt and FullNameAt give them.
  const std::string id = HexUpper(record.subspan(3, 2));
  const auto [n, a] = NameLengths(record.data(), record.size());
  const PlayerField& fullName = Field(FieldId::FullName);
  std::string name;
  if (RecordHolds(fullName, n, a, record.size())) {
    name = decodePlayerName(
        record.subspan(FieldOffset(fullName, n, a, record.size()), FieldWidth(fullName, n, a)));
  }
  return Errorf(msg::OfListedPlayer, {static_cast<std::int64_t>(position), std::string_view(id),
                                      std::string_view(name), what});
}

Error BulkPlanner::Named(std::size_t position, const Error& what) const {
  return Errorf(msg::OfListedPlayer,
                {static_cast<std::int64_t>(position), std::string_view(players_->IdAt(position)),
                 std::string_view(players_->FullNameAt(position)), what});
}

std::uint8_t BulkPlanner::NewByte(std::uint8_t old) const {
  return edit_.mode == BulkEdit::Mode::kSet
             ? setByte_
             : static_cast<std::uint8_t>(std::clamp<std::int64_t>(old + edit_.delta, 0, 99));
}

BulkPlanner::ByteOutcome BulkPlanner::PlanByte(std::span<const std::uint8_t> record, std::size_t at,
                                               std::uint8_t& now) const {
  const std::uint8_t old = record[at];
  now = NewByte(old);
  if (now == old) return ByteOutcome::kSame;
  if (!MarkerByte(now)) return ByteOutcome::kChanged;
  // A marker the new byte makes starts at one of the two bytes before it or at it, and not at
  // the record's first byte.
  const auto byte = [&](std::size_t i) { return i == at ? now : record[i]; };
  for (std::size_t s = at >= 3 ? at - 2 : 1; s <= at && s + 3 <= record.size(); ++s) {
    if (byte(s) == 0xBC && byte(s + 1) == 0x02 && (byte(s + 2) == 0x00 || byte(s + 2) == 0x01)) {
      return ByteOutcome::kCheckWhole;
    }
  }
  return ByteOutcome::kChanged;
}

Status BulkPlanner::Patch(std::span<const std::uint8_t> record, std::size_t n, std::size_t a,
                          models::Bytes& bytes) const {
  const PlayerField& field = *edit_.field->field;
  const std::size_t at = FieldOffset(field, n, a, record.size());
  const bool set = edit_.mode == BulkEdit::Mode::kSet;
  switch (field.kind) {
    case FieldKind::Number: {
      const std::int64_t value =
          set ? number_ : std::clamp<std::int64_t>(record[at] + edit_.delta, 0, 99);
      bytes[at] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value));
      break;
    }
    case FieldKind::Year: {
      const auto year = EncodeBirthYearToBytes(number_);
      bytes[at] = year[0];
      bytes[at + 1] = year[1];
      break;
    }
    case FieldKind::Code:
      bytes[at] = code_;
      break;
    case FieldKind::Name: {
      const std::size_t stored = FieldWidth(field, n, a);
      if (nameCharacters_ > stored) {
        // The player's own limit, worded as CheckValueForPlayer words it.
        models::Player limits;
        // Only the stored length is filled in, enough to get the per-player message without
        // decoding the whole player.
        limits.*edit_.field->storedLength = static_cast<std::int64_t>(stored);
        return CheckValueForPlayer(*edit_.field, edit_.value, limits);
      }
      // A name the record already says is left as stored; another is written over the stored
      // bytes and padded to their length, as the encoder writes an edited name.
      if (format::detail::NameMatches(edit_.value, record.subspan(at, stored))) break;
      std::copy(name_.begin(), name_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
      // A name of 5 bytes in a place of 8 leaves the last 3 to be padded; without this the tail of
      // the old name would remain.
      std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at + name_.size()),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + stored), kNamePadding);
      break;
    }
    default:
      break;
  }
  // Reached even when the patch changed nothing, so a record that fails this check refuses the
  // edit although its bytes would stay the same.
  return CheckRecordEdit(record, bytes);
}

Result<bool> BulkPlanner::PlanDecoded(std::span<const std::uint8_t> record,
                                      models::Bytes& bytes) const {
  models::Player player;
  format::detail::DecodeRecordInto(player, models::RawBytes(record));
  const std::string value = NewValue(edit_, player);
  if (auto problem = CheckValueForPlayer(*edit_.field, value, player)) return *problem;
  ApplyValue(*edit_.field, value, player);
  Result<models::Bytes> encoded = CheckEdit(player);
  if (!encoded) return encoded.error();
  bytes = std::move(*encoded);
  return !std::equal(record.begin(), record.end(), bytes.begin(), bytes.end());
}

Result<bool> BulkPlanner::PlanWith(std::span<const std::uint8_t> record, std::size_t n,
                                   std::size_t a, models::Bytes& bytes, bool fill) const {
  if (!PartsApart(n, a, record.size())) return PlanDecoded(record, bytes);
  const PlayerField& field = *edit_.field->field;
  const std::size_t at = FieldOffset(field, n, a, record.size());
  if (byteEdit_) {
    std::uint8_t now = 0;
    const ByteOutcome outcome = PlanByte(record, at, now);
    if (outcome == ByteOutcome::kSame) return false;
    if (outcome == ByteOutcome::kChanged) {
      // The byte alone changes and passes the edit check: nothing else to work out.
      if (fill) {
        bytes.assign(record.begin(), record.end());
        bytes[at] = now;
      }
      return true;
    }
  }
  bytes.assign(record.begin(), record.end());
  if (Status refused = Patch(record, n, a, bytes)) return *refused;
  // Patch wrote the field's own bytes and nothing else.
  const std::size_t end = at + FieldWidth(field, n, a);
  // Mostly one byte: a loop costs less than the call std::equal makes to memcmp.
  for (std::size_t i = at; i < end; ++i) {
    if (record[i] != bytes[i]) return true;
  }
  return false;
}

Result<bool> BulkPlanner::PlanRecord(std::span<const std::uint8_t> record,
                                     models::Bytes& bytes) const {
  const auto [n, a] = NameLengths(record.data(), record.size());
  return PlanWith(record, n, a, bytes, true);
}

Result<bool> BulkPlanner::RecordChanges(std::span<const std::uint8_t> record,
                                        models::Bytes& scratch) const {
  const auto [n, a] = NameLengths(record.data(), record.size());
  return PlanWith(record, n, a, scratch, false);
}

Result<bool> BulkPlanner::Plan(std::size_t position, models::Bytes& bytes) const {
  const RecordIndexEntry& entry = players_->Entry(position);
  Result<bool> changed =
      PlanWith(players_->Record(position), entry.Byte(IndexedField::SurNameDigits),
               entry.Byte(IndexedField::FullNameDigits), bytes, true);
  if (!changed) return Named(position, changed.error());
  return changed;
}

Result<bool> BulkPlanner::Changes(std::size_t position, models::Bytes& scratch) const {
  const RecordIndexEntry& entry = players_->Entry(position);
  // The index entry holds the stored byte of a one-byte field: a new byte that can be no part
  // of a marker is counted without reading the record.
  if (byteEdit_ && PartsApart(entry.Byte(IndexedField::SurNameDigits),
                              entry.Byte(IndexedField::FullNameDigits), entry.length)) {
    const std::uint8_t old = entry.Byte(indexed_);
    const std::uint8_t now = NewByte(old);
    if (now == old) return false;
    if (!MarkerByte(now)) return true;
  }
  Result<bool> changed =
      PlanWith(players_->Record(position), entry.Byte(IndexedField::SurNameDigits),
               entry.Byte(IndexedField::FullNameDigits), scratch, false);
  if (!changed) return Named(position, changed.error());
  return changed;
}

BulkPlan PlanBulkEdit(const PlayerDatabase& players, std::span<const std::size_t> positions,
                      const BulkEdit& edit) {
  BulkPlan plan;
  const BulkPlanner planner(players, edit);
  if (planner.Refusal()) {
    plan.refusal = planner.Refusal();
    return plan;
  }
  models::Bytes bytes;
  // Each position is planned from the stored record, not from earlier writes of this plan: a
  // position listed twice with a delta of 5 gets two equal writes and rises by 5, not 10.
  for (const std::size_t position : positions) {
    const Result<bool> changed = planner.Plan(position, bytes);
    if (!changed) {
      plan.refusal = changed.error();
      // The writes gathered so far are dropped, so a refused plan can't be saved in part.
      plan.writes.clear();
      return plan;
    }
    // The buffer is copied here because the next call of Plan overwrites it.
    if (*changed) plan.writes.push_back({position, bytes});
  }
  return plan;
}

BulkCount CountBulkEdit(const PlayerDatabase& players, std::span<const std::size_t> positions,
                        const BulkEdit& edit, const std::atomic<bool>* stop) {
  BulkCount count;
  const BulkPlanner planner(players, edit);
  if (planner.Refusal()) {
    count.refusal = planner.Refusal();
    return count;
  }
  models::Bytes bytes;
  // How often a count that may be stopped looks at `stop`.
  constexpr std::size_t kStopEvery = 4096;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (stop != nullptr && i % kStopEvery == 0 && stop->load(std::memory_order_relaxed)) {
      return count;
    }
    const std::size_t position = positions[i];
    const Result<bool> changed = planner.Changes(position, bytes);
    if (!changed) {
      count.refusal = changed.error();
      count.changes = 0;
      return count;
    }
    if (*changed) ++count.changes;
  }
  return count;
}

Result<ReadOnlyFile> ReadToPreview(const std::string& path) {
  Result<ReadOnlyFile> file = ReadOnlyFile::Open(path);
  if (!file) return Errorf(msg::ErrorReadingFile, {file.error()});
  if (!HasValidHeader(file->Bytes())) return Errorf(msg::InvalidHeader);
  if (!HoldsAPlayer(file->Bytes())) return Errorf(msg::NoPlayers);
  return file;
}

}  // namespace golvara::document
