#include "document/paste_values.h"

#include "document/messages.h"

#include <algorithm>

#include "document/edit_check.h"
#include "document/record_index.h"
#include "format/reader.h"
#include "format/writer.h"

namespace golvara::document {

namespace {

const EditableField* EditableOf(const PlayerField& field) {
  for (const EditableField& editable : EditableFields()) {
    if (editable.field == &field) return &editable;
  }
  return nullptr;
}

// How often a plan that may be stopped looks at `stop`.
constexpr std::size_t kStopEvery = 4096;

}  // namespace

std::vector<const PlayerField*> PasteGroupFields(PasteGroup group) {
  std::vector<const PlayerField*> fields;
  for (const PlayerField& field : AllPlayerFields()) {
    if (PasteGroupOf(field) == group) fields.push_back(&field);
  }
  return fields;
}

bool RecordHoldsGroup(std::span<const std::uint8_t> record, PasteGroup group) {
  // Not a structured binding: the lambda below captures the lengths, which clang 14 refuses.
  const std::pair<std::size_t, std::size_t> lengths = NameLengths(record.data(), record.size());
  return std::ranges::all_of(PasteGroupFields(group), [&](const PlayerField* field) {
    return RecordHolds(*field, lengths.first, lengths.second, record.size());
  });
}

PastePlanner::PastePlanner(const PlayerDatabase& players, std::span<const std::uint8_t> source,
                           PasteGroups groups)
    : players_(players), source_(format::detail::parsePlayerData(models::RawBytes(source))) {
  if (groups.none()) {
    refusal_ = Errorf(msg::NoValuesChosen);
    return;
  }
  const auto [n, a] = NameLengths(source.data(), source.size());
  for (const PlayerField& field : AllPlayerFields()) {
    const std::optional<PasteGroup> group = PasteGroupOf(field);
    if (!group || !Holds(groups, *group)) continue;
    if (!RecordHolds(field, n, a, source.size())) {
      refusal_ = Errorf(msg::CopiedLacksField, {Term{field.name}});
      return;
    }
    // A stored value the field's rule refuses (a rating above 99, an unknown code, a year
    // before 1900) is not spread to other players.
    const EditableField* editable = EditableOf(field);
    const std::string value = FieldValue(source_, field);
    if (editable == nullptr) continue;
    if (Status problem = CheckValue(*editable, value)) {
      refusal_ = Errorf(msg::CopiedValueRefused, {*problem});
      return;
    }
    // What the encoder writes for the value: ApplyValue and CreatePlayerBytes per player.
    Value v{&field, {0, 0}};
    switch (field.kind) {
      case FieldKind::Number:
        v.bytes[0] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(source_.*field.number));
        break;
      case FieldKind::Year:
        v.bytes = EncodeBirthYearToBytes(source_.*field.number);
        break;
      case FieldKind::Code:
        // The rule accepted the name, so the table holds it.
        v.bytes[0] = field.table()->Search(value).value_or(0);
        break;
      default:
        continue;
    }
    values_.push_back(v);
  }
}

Error PastePlanner::Named(std::size_t position, const Error& what) const {
  return Errorf(msg::OfListedPlayer,
                {static_cast<std::int64_t>(position), std::string_view(players_.IdAt(position)),
                 std::string_view(players_.FullNameAt(position)), what});
}

Result<bool> PastePlanner::PlanDecoded(std::size_t position, models::Bytes& bytes) const {
  models::Player player = players_.PlayerAt(position);
  for (const Value& v : values_) {
    if (v.field->text != nullptr) {
      player.*v.field->text = source_.*v.field->text;
    } else {
      player.*v.field->number = source_.*v.field->number;
    }
  }
  Result<models::Bytes> encoded = CheckEdit(player);
  if (!encoded) return encoded.error();
  bytes = std::move(*encoded);
  const std::span<const std::uint8_t> now = players_.Record(position);
  return !std::equal(now.begin(), now.end(), bytes.begin(), bytes.end());
}

Result<bool> PastePlanner::Plan(std::size_t position, models::Bytes& bytes) const {
  const std::span<const std::uint8_t> record = players_.Record(position);
  const RecordIndexEntry& entry = players_.Entry(position);
  const std::size_t n = entry.Byte(IndexedField::SurNameDigits);
  const std::size_t a = entry.Byte(IndexedField::FullNameDigits);
  if (!PartsApart(n, a, record.size())) {
    Result<bool> changed = PlanDecoded(position, bytes);
    if (!changed) return Named(position, changed.error());
    return changed;
  }
  bytes.assign(record.begin(), record.end());
  bool changed = false;
  for (const Value& v : values_) {
    const std::size_t at = FieldOffset(*v.field, n, a, record.size());
    for (std::size_t i = 0; i < v.field->width; ++i) {
      changed = changed || bytes[at + i] != v.bytes[i];
      bytes[at + i] = v.bytes[i];
    }
  }
  if (!changed) return false;
  if (Status refused = CheckRecordEdit(record, bytes)) return Named(position, *refused);
  return true;
}

PastePlan PlanPaste(const PlayerDatabase& players, std::span<const std::size_t> positions,
                    std::span<const std::uint8_t> source, PasteGroups groups,
                    const std::atomic<bool>* stop) {
  PastePlan plan;
  const PastePlanner planner(players, source, groups);
  if (planner.Refusal()) {
    plan.refusal = planner.Refusal();
    return plan;
  }
  models::Bytes bytes;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (stop != nullptr && i % kStopEvery == 0 && stop->load(std::memory_order_relaxed)) {
      return plan;
    }
    const Result<bool> changed = planner.Plan(positions[i], bytes);
    if (!changed) {
      plan.refusal = changed.error();
      plan.writes.clear();
      return plan;
    }
    if (*changed) plan.writes.push_back({positions[i], bytes});
  }
  return plan;
}

PasteCount CountPaste(const PlayerDatabase& players, std::span<const std::size_t> positions,
                      std::span<const std::uint8_t> source, PasteGroups groups,
                      const std::atomic<bool>* stop) {
  PasteCount count;
  const PastePlanner planner(players, source, groups);
  if (planner.Refusal()) {
    count.refusal = planner.Refusal();
    return count;
  }
  models::Bytes bytes;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (stop != nullptr && i % kStopEvery == 0 && stop->load(std::memory_order_relaxed)) {
      return count;
    }
    const Result<bool> changed = planner.Plan(positions[i], bytes);
    if (!changed) {
      count.refusal = changed.error();
      count.changes = 0;
      return count;
    }
    if (*changed) ++count.changes;
  }
  return count;
}

}  // namespace golvara::document
