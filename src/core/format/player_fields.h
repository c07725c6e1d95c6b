#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "format/code_tables.h"
#include "format/namespace.h"
#include "format/player.h"
#include "format/record_layout.h"
#include "sys/error.h"

namespace golvara::format {

// Identifies one of the record's fields; the order is the record's own.
enum class FieldId : std::uint8_t {
#define GOLVARA_FIELD(member, ...) member,
#include "format/fields.def"
#undef GOLVARA_FIELD
};
// The number of fields, counted off the table.
inline constexpr std::size_t kFieldCount = 0
#define GOLVARA_FIELD(...) +1
#include "format/fields.def"
#undef GOLVARA_FIELD
    ;
static_assert(kFieldCount == 40, "the record has 40 fields");

// Where a field's offset counts from (see fields.def).
enum class FieldPlace : std::uint8_t { Start, AfterSurname, AfterNames, FromEnd };

// What a field's bytes hold.
enum class FieldKind : std::uint8_t {
  Hex,     // shown as upper-case hex (the marker and the Id)
  Length,  // the stored length of the name that follows
  Name,    // characters through CharMap, as long as the length before it says
  Number,  // one byte
  Year,    // 16 bits, low byte first
  Code,    // one byte named by a code table
};

// The code table a Code field's byte is named by.
enum class CodeTableId : std::uint8_t {
  None,
  Positions,
  PlayerTypes,
  Nations,
  SkinType,
  HairType,
  FootPreference
};

// How an edit of a field is checked.
enum class EditRule : std::uint8_t {
  None,    // not editable
  Number,  // the shirt number, through validateNumber
  Day,     // validateDay
  Month,   // validateMonth
  Year,    // validateYear
  Height,  // validateHeight
  Weight,  // validateWeight
  Rating,  // a whole number 0 to 99
  Name,    // at most the stored length, characters of CharMap
  Code,    // an exact name of a code table
};

// One field of a Player and of the record (fields.def); exactly one of `text` and `number` is
// set.
struct PlayerField {
  FieldId id;
  std::string_view name;    // the Player member's name (Year1OfBirth)
  std::string_view column;  // the CSV column name (YearOfBirth), also used by show, set and diff
  int csvColumn;            // 0-based, -1 when not exported
  bool csvQuote;            // whether the export quotes the text when it needs to
  FieldPlace place;
  std::size_t offset;
  std::size_t width;  // 0 for a name: its stored length
  FieldKind kind;
  CodeTableId tableId;
  EditRule rule;
  std::string_view captionKey;
  std::string models::Player::*text = nullptr;
  std::int64_t models::Player::*number = nullptr;

  bool editable() const { return rule != EditRule::None; }
  // The code table of a Code field, else nullptr.
  constexpr const models::CodeTable* table() const {
    switch (tableId) {
      case CodeTableId::None:
        return nullptr;
      case CodeTableId::Positions:
        return &models::Positions;
      case CodeTableId::PlayerTypes:
        return &models::PlayerTypes;
      case CodeTableId::Nations:
        return &models::Nations;
      case CodeTableId::SkinType:
        return &models::SkinType;
      case CodeTableId::HairType:
        return &models::HairType;
      case CodeTableId::FootPreference:
        return &models::FootPreference;
    }
    return nullptr;
  }
  // The name of that table ("Nations"), empty for other fields.
  std::string_view tableName() const;
};

namespace detail {
// The member pointer when the member has type T, else nullptr.
template <typename T, typename M>
constexpr T models::Player::*MemberIf(M models::Player::*member) {
  if constexpr (std::is_same_v<T, M>) {
    return member;
  } else {
    return nullptr;
  }
}

inline constexpr std::array<PlayerField, kFieldCount> kPlayerFields = {{
#define GOLVARA_FIELD(member, column, csv, quote, place, offset, width, kind, table, rule, \
                      caption)                                                             \
  PlayerField{FieldId::member,                                                             \
              #member,                                                                     \
              column,                                                                      \
              csv,                                                                         \
              quote,                                                                       \
              FieldPlace::place,                                                           \
              offset,                                                                      \
              width,                                                                       \
              FieldKind::kind,                                                             \
              CodeTableId::table,                                                          \
              EditRule::rule,                                                              \
              caption,                                                                     \
              MemberIf<std::string>(&models::Player::member),                              \
              MemberIf<std::int64_t>(&models::Player::member)},
#include "format/fields.def"
#undef GOLVARA_FIELD
}};

}  // namespace detail

// The 40 fields of Player in record order (Begin to the last set piece; RawData and Offset left
// out).
inline std::span<const PlayerField> AllPlayerFields() {
  return detail::kPlayerFields;
}

// The field `id`.
inline const PlayerField& Field(FieldId id) {
  return detail::kPlayerFields[static_cast<std::size_t>(id)];
}

// Calls `visit` with the index of each field in record order, as a compile-time constant
// (std::integral_constant), until a call returns false; returns whether none did. Code that
// runs per record (the reader, the writer, the index) expands the table through this, so the
// table costs nothing at run time: `constexpr const PlayerField& f = detail::kPlayerFields[i];`
// and `if constexpr` on its kind and place.
template <typename Visit>
constexpr bool ForEachFieldStatic(Visit&& visit) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (visit(std::integral_constant<std::size_t, I>{}) && ...);
  }
  (std::make_index_sequence<kFieldCount>{});
}

// The value of `field` in `player` as text: a text field as it stands, a number in decimal.
std::string FieldValue(const models::Player& player, const PlayerField& field);

// The field whose Player member is called `name` (Year1OfBirth), or nullptr.
const PlayerField* FindPlayerField(std::string_view name);

// The field whose CSV column is called `column` (YearOfBirth), or nullptr.
const PlayerField* FindFieldByColumn(std::string_view column);

// The byte `offset` bytes from `place` in a record of `length` bytes whose names are `n` and
// `a` bytes long.
constexpr std::size_t PlaceOffset(FieldPlace place, std::size_t offset, std::size_t n,
                                  std::size_t a, std::size_t length) {
  switch (place) {
    case FieldPlace::Start:
      return offset;
    case FieldPlace::AfterSurname:
      return 8 + n + offset;
    case FieldPlace::AfterNames:
      return 10 + n + a + offset;
    case FieldPlace::FromEnd:
      return length - offset;
  }
  return length;
}
// The first byte of `field` in a record of `length` bytes whose names are `n` and `a` bytes
// long. The field lies in the record when offset + width (the name's length for a name) is at
// most `length`; an end-part field only in records of at least kEndPartMinLength bytes.
constexpr std::size_t FieldOffset(const PlayerField& field, std::size_t n, std::size_t a,
                                  std::size_t length) {
  return PlaceOffset(field.place, field.offset, n, a, length);
}
// The number of bytes `field` takes in such a record.
constexpr std::size_t FieldWidth(const PlayerField& field, std::size_t n, std::size_t a) {
  if (field.kind != FieldKind::Name) return field.width;
  return field.place == FieldPlace::Start ? n : a;
}
// Whether a record of `length` bytes with names of `n` and `a` bytes holds all of `field`.
inline bool RecordHolds(const PlayerField& field, std::size_t n, std::size_t a,
                        std::size_t length) {
  if (field.place == FieldPlace::FromEnd) return length >= layout::kEndPartMinLength;
  return FieldOffset(field, n, a, length) + FieldWidth(field, n, a) <= length;
}

namespace detail {
// The first-part field that ends furthest into the record, and the end-part field that starts
// nearest its start (whatever the names' lengths: the first part's places only grow with them).
inline constexpr std::size_t kLastOfFirstPart = [] {
  std::size_t last = 0;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (kPlayerFields[i].place != FieldPlace::FromEnd) last = i;
  }
  return last;
}();
inline constexpr std::size_t kFirstOfEndPart = [] {
  std::size_t first = kFieldCount;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const PlayerField& f = kPlayerFields[i];
    if (f.place == FieldPlace::FromEnd &&
        (first == kFieldCount || f.offset > kPlayerFields[first].offset)) {
      first = i;
    }
  }
  return first;
}();
}  // namespace detail

// Whether a record of `length` bytes with names of `n` and `a` bytes holds the end part and,
// before it, every field of the first part: then no two fields share a byte, and each field
// can be read and written on its own.
constexpr bool PartsApart(std::size_t n, std::size_t a, std::size_t length) {
  if (length < layout::kEndPartMinLength) return false;
  const PlayerField& last = detail::kPlayerFields[detail::kLastOfFirstPart];
  const PlayerField& first = detail::kPlayerFields[detail::kFirstOfEndPart];
  return FieldOffset(last, n, a, length) + FieldWidth(last, n, a) <=
         FieldOffset(first, n, a, length);
}

// One column of the CSV export: its header, the field it shows, and whether a text passes
// through sanitizeCsvField (the three code-name columns go out unchanged).
struct CsvColumn {
  std::string_view header;
  const PlayerField* field;
  bool quoteIfNeeded;
};

// The export's 40 columns in order (PlayerType twice, YearOfBirth for Year1OfBirth).
std::span<const CsvColumn> CsvColumns();
// The export's header line, without its line end.
const std::string& CsvHeader();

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
Status ValueRule(const EditableField& field, std::string_view value);

// The rule `value` breaks for `field` given the player it goes into (a name no longer than
// the stored length), or nothing. Call after ValueRule accepted the value.
Status ValueRuleForPlayer(const EditableField& field, std::string_view value,
                          const models::Player& player);

// What is wrong with `value` for `field` on its own, as a message naming the value, the field
// and the rule ("invalid value "120" for Speed: ..."), or nothing.
Status CheckValue(const EditableField& field, std::string_view value);

// The same for the rules that need the player (ValueRuleForPlayer). Call after CheckValue
// accepted the value.
Status CheckValueForPlayer(const EditableField& field, std::string_view value,
                           const models::Player& player);

// The whole numbers a number field's rule accepts and the message it refuses others with, for
// a check made where the rule cannot run (a spreadsheet's own); nothing for the other rules.
struct RuleRange {
  std::int64_t min;
  std::int64_t max;
  const MessageFormat* message;
};
std::optional<RuleRange> RangeOfRule(EditRule rule);

// Stores an accepted `value` into `player`.
void ApplyValue(const EditableField& field, std::string_view value, models::Player& player);

}  // namespace golvara::format
