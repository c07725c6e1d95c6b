#pragma once

#include <atomic>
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

// How many of the players a bulk edit would change, or why a save would refuse it.
struct BulkCount {
  std::size_t changes = 0;
  std::optional<Error> refusal;
};

// Plans a bulk edit one player at a time on the record's bytes, under the checks of `set` and
// of a save: the field's rule (CheckValue), the player's own limits (CheckValueForPlayer), then
// the edit check (the rules across fields, the record's room and the marker check). The field's
// bytes are patched in a copy of the record through the field table and checked with
// CheckRecordEdit; a record whose fields do not all lie apart (a short record, names running
// into the ratings) is decoded and checked with CheckEdit. Either way the new bytes and the
// messages are those of decoding the player, applying the value and encoding it.
class BulkPlanner final {
 public:
  BulkPlanner(const PlayerDatabase& players, const BulkEdit& edit);

  // Why the edit is refused whatever the players (no field, a number added to what is not a
  // rating, a value the field's rule refuses), or nothing.
  const std::optional<Error>& Refusal() const { return refusal_; }

  // Plans the player at list position `position` (the edit must not be refused as a whole):
  // its record's new bytes go to `bytes`, whose storage is reused from call to call. Gives
  // whether they differ from the stored record, or the refusal naming the player.
  Result<bool> Plan(std::size_t position, models::Bytes& bytes) const;

 private:
  // Patches the field's bytes in `bytes`, a copy of a record whose fields lie apart.
  Status Patch(std::span<const std::uint8_t> record, std::size_t n, std::size_t a,
               models::Bytes& bytes) const;
  // The player decoded, edited and encoded again, for the records Patch does not take.
  Result<bool> PlanDecoded(std::size_t position, models::Bytes& bytes) const;
  Error Named(std::size_t position, const Error& what) const;

  const PlayerDatabase& players_;
  const BulkEdit& edit_;
  std::optional<Error> refusal_;
  std::int64_t number_ = 0;         // kSet of a number or the year: the value
  std::uint8_t code_ = 0;           // kSet of a code: its byte
  models::Bytes name_;              // kSet of a name: its bytes
  std::size_t nameCharacters_ = 0;  // and its length in characters
};

// Plans `edit` on the players at `positions` of `players` with BulkPlanner; the first
// refusal stops the plan, naming the player.
BulkPlan PlanBulkEdit(const PlayerDatabase& players, std::span<const std::size_t> positions,
                      const BulkEdit& edit);

// The same plan counted: how many players would change, building no writes and allocating
// nothing per player. When `stop` is given and becomes true (from another thread), the count
// ends early and its outcome means nothing.
BulkCount CountBulkEdit(const PlayerDatabase& players, std::span<const std::size_t> positions,
                        const BulkEdit& edit, const std::atomic<bool>* stop = nullptr);

}  // namespace golvara::document
