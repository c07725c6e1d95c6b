#include "document/bulk_edit.h"

#include "document/messages.h"

#include <algorithm>

#include "document/edit_check.h"

namespace golvara::document {

namespace {

// The value `edit` gives the player: the set value, or the rating plus the delta within 0..99.
std::string NewValue(const BulkEdit& edit, const models::Player& player) {
  if (edit.mode == BulkEdit::Mode::kSet) return edit.value;
  const std::int64_t now = player.*(edit.field->field->number);
  return std::to_string(std::clamp<std::int64_t>(now + edit.delta, 0, 99));
}

Error Named(const PlayerDatabase& players, std::size_t position, const Error& what) {
  return Errorf(msg::OfListedPlayer,
                {static_cast<std::int64_t>(position), std::string_view(players.IdAt(position)),
                 std::string_view(players.FullNameAt(position)), what});
}

}  // namespace

BulkPlan PlanBulkEdit(const PlayerDatabase& players, std::span<const std::size_t> positions,
                      const BulkEdit& edit) {
  BulkPlan plan;
  if (edit.field == nullptr) {
    plan.refusal = Errorf(msg::NoFieldChosen);
    return plan;
  }
  if (edit.mode == BulkEdit::Mode::kAdd && edit.field->rule != EditRule::Rating) {
    plan.refusal = Errorf(msg::OnlyRatingsAdd);
    return plan;
  }
  if (edit.mode == BulkEdit::Mode::kSet) {
    if (auto problem = CheckValue(*edit.field, edit.value)) {
      plan.refusal = *problem;
      return plan;
    }
  }
  for (const std::size_t position : positions) {
    models::Player player = players.PlayerAt(position);
    const std::string value = NewValue(edit, player);
    if (auto problem = CheckValueForPlayer(*edit.field, value, player)) {
      plan.refusal = Named(players, position, *problem);
      return plan;
    }
    ApplyValue(*edit.field, value, player);
    Result<models::Bytes> bytes = CheckEdit(player);
    if (!bytes) {
      plan.refusal = Named(players, position, bytes.error());
      return plan;
    }
    const std::span<const std::uint8_t> now = players.Record(position);
    if (!std::equal(now.begin(), now.end(), bytes->begin(), bytes->end())) {
      plan.writes.push_back({position, std::move(*bytes)});
    }
  }
  return plan;
}

}  // namespace golvara::document
