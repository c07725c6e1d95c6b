#pragma once

// Pasting the values of one player onto others, a group of fields at a time. The groups are
// read off the field table (each field's edit rule and code table), so a field added to the
// table joins its group without a change here.

#include <array>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "document/document.h"
#include "document/namespace.h"
#include "format/player_fields.h"

namespace golvara::document {

// What a paste can take over from the copied player.
enum class PasteGroup : std::uint8_t {
  kRatings,    // the fifteen ratings
  kPhysical,   // height, weight, preferred foot, skin and hair
  kRoles,      // the six roles and the player type
  kNations,    // nationality and nation of birth
  kBirthDate,  // day, month and year of birth
};
inline constexpr std::size_t kPasteGroupCount = 5;
inline constexpr std::array<PasteGroup, kPasteGroupCount> kPasteGroups = {
    PasteGroup::kRatings, PasteGroup::kPhysical, PasteGroup::kRoles, PasteGroup::kNations,
    PasteGroup::kBirthDate};

// A choice of groups, one bit per group in the order of PasteGroup.
using PasteGroups = std::bitset<kPasteGroupCount>;
inline PasteGroups GroupsOf(std::initializer_list<PasteGroup> groups) {
  PasteGroups set;
  for (const PasteGroup group : groups) set.set(static_cast<std::size_t>(group));
  return set;
}
inline bool Holds(const PasteGroups& groups, PasteGroup group) {
  return groups.test(static_cast<std::size_t>(group));
}

// The group `field` is pasted with, or nothing for the fields a paste leaves alone: the key,
// the names and their lengths, the shirt number and the position.
constexpr std::optional<PasteGroup> PasteGroupOf(const PlayerField& field) {
  switch (field.rule) {
    case EditRule::Rating:
      return PasteGroup::kRatings;
    case EditRule::Height:
    case EditRule::Weight:
      return PasteGroup::kPhysical;
    case EditRule::Day:
    case EditRule::Month:
    case EditRule::Year:
      return PasteGroup::kBirthDate;
    case EditRule::Code:
      switch (field.tableId) {
        case CodeTableId::FootPreference:
        case CodeTableId::SkinType:
        case CodeTableId::HairType:
          return PasteGroup::kPhysical;
        case CodeTableId::PlayerTypes:
        case CodeTableId::Positions:
          return PasteGroup::kRoles;
        case CodeTableId::Nations:
          return PasteGroup::kNations;
        case CodeTableId::None:
          return std::nullopt;
      }
      return std::nullopt;
    case EditRule::None:
    case EditRule::Number:
    case EditRule::Name:
      return std::nullopt;
  }
  return std::nullopt;
}

// The fields of `group`, in record order.
std::vector<const PlayerField*> PasteGroupFields(PasteGroup group);

// Whether `record`, the copied player's, holds every field of `group` (a short record lacks
// the ratings at the end, and may lack the last fields of its first part).
bool RecordHoldsGroup(std::span<const std::uint8_t> record, PasteGroup group);

// What a paste would write: the new records of the players it changes, or why it is refused
// (then nothing is written).
struct PastePlan {
  std::vector<RecordWrite> writes;
  std::optional<Error> refusal;
};

// How many players a paste would change, or why it is refused.
struct PasteCount {
  std::size_t changes = 0;
  std::optional<Error> refusal;
};

// Plans a paste of the values `source` (a copied record) holds in the chosen groups, one
// player at a time, under the checks of a save: each value's own rule (CheckValue, once for
// all players), then the edit check. A record whose fields lie apart gets the values' bytes
// patched in a copy and checked with CheckRecordEdit (the birth date the calendar must hold,
// no marker made inside it); any other record (a short one, names running into the ratings)
// is decoded, given the values and checked with CheckEdit, which also refuses a value the
// record has no room for. Either way the bytes and the messages are those of decoding the
// player, setting the values and encoding it.
class PastePlanner final {
 public:
  PastePlanner(const PlayerDatabase& players, std::span<const std::uint8_t> source,
               PasteGroups groups);

  // Why the paste is refused whatever the players (no group chosen, a group the copied record
  // does not hold, a copied value its field's rule refuses), or nothing.
  const std::optional<Error>& Refusal() const { return refusal_; }

  // Plans the player at list position `position` (the paste must not be refused as a whole):
  // its record's new bytes go to `bytes`, whose storage is reused from call to call. Gives
  // whether they differ from the stored record, or the refusal naming the player.
  Result<bool> Plan(std::size_t position, models::Bytes& bytes) const;

 private:
  // One field's value as the encoder writes it.
  struct Value {
    const PlayerField* field;
    std::array<std::uint8_t, 2> bytes;  // the second only for a year
  };
  Result<bool> PlanDecoded(std::size_t position, models::Bytes& bytes) const;
  Error Named(std::size_t position, const Error& what) const;

  const PlayerDatabase& players_;
  models::Player source_;  // the copied record decoded
  std::vector<Value> values_;
  std::optional<Error> refusal_;
};

// Plans the paste onto the players at `positions` with PastePlanner; the first refusal stops
// the plan, naming the player. When `stop` is given and becomes true (from another thread),
// the plan ends early and its outcome means nothing.
PastePlan PlanPaste(const PlayerDatabase& players, std::span<const std::size_t> positions,
                    std::span<const std::uint8_t> source, PasteGroups groups,
                    const std::atomic<bool>* stop = nullptr);

// The same plan counted, building no writes.
PasteCount CountPaste(const PlayerDatabase& players, std::span<const std::size_t> positions,
                      std::span<const std::uint8_t> source, PasteGroups groups,
                      const std::atomic<bool>* stop = nullptr);

}  // namespace golvara::document
