#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/code_tables.h"
#include "format/player.h"

namespace functions {

// One field of a Player, named as the record names it; exactly one of the members is set.
struct PlayerField {
  std::string_view name;
  std::string models::Player::*text = nullptr;
  std::int64_t models::Player::*number = nullptr;
};

// The 40 fields of Player in record order (Begin to RightFreeKick; RawData and Offset left out).
std::span<const PlayerField> AllPlayerFields();

// The value of `field` in `player` as text: a text field as it stands, a number in decimal.
std::string FieldValue(const models::Player& player, const PlayerField& field);

// The field called `name` in the record's own naming (Year1OfBirth), or nullptr.
const PlayerField* FindPlayerField(std::string_view name);

// One column of the CSV export: its header, the field it shows, and whether a text passes
// through sanitizeCsvField (code-name columns 15 to 17 go out unchanged).
struct CsvColumn {
  std::string_view header;
  const PlayerField* field;
  bool quoteIfNeeded;
};

// The export's 40 columns in order (PlayerType twice, YearOfBirth for Year1OfBirth).
std::span<const CsvColumn> CsvColumns();

// How a value given to `set` is checked.
enum class EditRule {
  kNumber,  // the shirt number, through validateNumber
  kDay,     // validateDay
  kMonth,   // validateMonth
  kYear,    // validateYear
  kHeight,  // validateHeight
  kWeight,  // validateWeight
  kRating,  // a whole number 0 to 99
  kName,    // at most the stored length, characters of CharMap
  kCode,    // an exact name of a code table
};

// A field that `set` can change, under its CSV column name.
struct EditableField {
  std::string_view name;  // the CSV header name (YearOfBirth for Year1OfBirth)
  EditRule rule;
  const PlayerField* field;                              // where the value goes
  const models::CodeTable* table;                        // kCode only
  std::string_view tableName;                            // kCode only
  std::int64_t models::Player::*storedLength = nullptr;  // kName only
};

// Every field `set` can change, in CSV column order.
std::span<const EditableField> EditableFields();

// The editable field called `name` (exact, case-sensitive), or nullptr.
const EditableField* FindEditableField(std::string_view name);

// The rule `value` breaks for `field` on its own (no player needed), such as "must be a whole
// number between 0-99", or nothing.
std::optional<std::string> ValueRule(const EditableField& field, std::string_view value);

// The rule `value` breaks for `field` given the player it goes into (a name no longer than
// the stored length), or nothing. Call after ValueRule accepted the value.
std::optional<std::string> ValueRuleForPlayer(const EditableField& field, std::string_view value,
                                              const models::Player& player);

// What is wrong with `value` for `field` on its own, as a message naming the value, the field
// and the rule ("invalid value "120" for Speed: ..."), or nothing.
std::optional<std::string> CheckValue(const EditableField& field, std::string_view value);

// The same for the rules that need the player (ValueRuleForPlayer). Call after CheckValue
// accepted the value.
std::optional<std::string> CheckValueForPlayer(const EditableField& field, std::string_view value,
                                               const models::Player& player);

// Stores an accepted `value` into `player`.
void ApplyValue(const EditableField& field, std::string_view value, models::Player& player);

}  // namespace functions
