#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/namespace.h"
#include "format/player_fields.h"

namespace golvara::document {

// One change applied to many players: a field set to a value, or a number added to a rating
// (negative to subtract), the result kept within 0 to 99.
struct BulkEdit {
  enum class Mode { kSet, kAdd };
  const EditableField* field = nullptr;
  Mode mode = Mode::kSet;
  std::string value;       // kSet: the value as `set` takes it
  std::int64_t delta = 0;  // kAdd
};

// What a bulk edit would write: the new records of the players it changes (players it leaves
// as they are get no write), or why a save would refuse it.
struct BulkPlan {
  std::vector<RecordWrite> writes;
  std::optional<Error> refusal;
};

// Plans `edit` on the players at `positions` of `players` under the checks of `set` and of a
// save: the field's rule (CheckValue), the player's own limits (CheckValueForPlayer), then the
// edit check (CheckEdit: the rules across fields, the record's room and the marker check). The
// first refusal stops the plan, naming the player.
BulkPlan PlanBulkEdit(const PlayerDatabase& players, std::span<const std::size_t> positions,
                      const BulkEdit& edit);

}  // namespace golvara::document
