#include "format/player_fields.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <type_traits>

#include "format/char_map.h"
#include "format/messages.h"
#include "format/record_layout.h"
#include "format/rules.h"
#include "format/utf8.h"

namespace golvara::format {

namespace {

using models::Player;

// The column where the export also shows the player type, in front of the roles.
constexpr int kPlayerTypeFrontColumn = 6;
// Each exported field's csvColumn must be below this count, since BuildCsvColumns uses it directly
// as an index.
constexpr std::size_t kCsvColumnCount = 40;

// The editable fields in CSV column order, under their column names.
std::vector<EditableField> BuildEditableFields() {
  std::vector<const PlayerField*> fields;
  for (const PlayerField& f : detail::kPlayerFields) {
    if (f.editable()) fields.push_back(&f);
  }
  // The player type is exported twice; sorting it by its front column places it before the roles
  // in the editable list too.
  auto firstColumn = [](const PlayerField* f) {
    return f->id == FieldId::PlayerType ? kPlayerTypeFrontColumn : f->csvColumn;
  };
  // The stable sort keeps fields with equal column numbers in table order.
  std::stable_sort(fields.begin(), fields.end(), [&](const PlayerField* x, const PlayerField* y) {
    return firstColumn(x) < firstColumn(y);
  });
  std::vector<EditableField> out;
  // The pointers lead into kPlayerFields itself, so f - 1 is the neighbour in that table whatever
  // the sort did. A Name field therefore needs its length field directly before it there.
  for (const PlayerField* f : fields) {
    // A name's stored length is the field in front of it.
    std::int64_t Player::*storedLength = f->kind == FieldKind::Name ? (f - 1)->number : nullptr;
    out.push_back({f->column, f->rule, f, f->table(), f->tableName(), storedLength});
  }
  return out;
}

// Built on first use: the code tables are other translation units' globals.
const std::vector<EditableField>& EditableTable() {
  static const std::vector<EditableField> fields = BuildEditableFields();
  return fields;
}

std::string Quoted(std::string_view value) {
  return "\"" + std::string(value) + "\"";
}

Error Invalid(const EditableField& field, std::string_view value, const Error& rule) {
  return Errorf(msg::InvalidValue, {value, Term{field.name}, rule});
}

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  // toupper is undefined for negative values, which a plain char can hold for non-ASCII bytes,
  // hence the cast.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The rule of a code field: the table's names in code order, or for the long nation table an
// example; plus the name the value was probably meant to be.
Error CodeRule(const EditableField& field, std::string_view value) {
  std::string names;
  std::string suggestion;
  // Walking the codes gives a fixed order for the message, which Entries() does not promise.
  for (int code = 0; code < 256; ++code) {
    const std::string* name = field.table->Lookup(static_cast<std::uint8_t>(code));
    if (name == nullptr) continue;
    if (!names.empty()) names += ", ";
    names += Quoted(*name);
    // The first name that differs only in ASCII case becomes the suggestion, so "italia" leads to
    // "ITALIA".
    if (suggestion.empty() && AsciiUpper(*name) == AsciiUpper(value)) suggestion = *name;
  }
  Error rule = field.table == &models::Nations
                   ? Errorf(msg::CodeNameUpperCase, {Term{field.tableName}})
                   : Errorf(msg::CodeNameOf, {Term{field.tableName}, std::string_view(names)});
  if (!suggestion.empty()) rule = Errorf(msg::DidYouMean, {rule, std::string_view(suggestion)});
  return rule;
}

Status ValidatedRule(std::string_view value, bool (*validate)(std::string_view),
                     const MessageFormat& message) {
  // Empty input gets its own message here, so the validators are not called with it.
  if (value.empty()) return Errorf(msg::ValueRequired);
  if (!validate(value)) return Errorf(message);
  return std::nullopt;
}

std::string CodePointText(char32_t ch) {
  char buffer[16];
  // Four digits are the minimum, not the limit: 0xE9 prints as U+00E9 and 0x1F600 as U+1F600.
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(ch));
  return buffer;
}

// The export's columns: every exported field at its column, and the player type once more in
// front of the roles.
std::vector<CsvColumn> BuildCsvColumns() {
  std::vector<CsvColumn> columns(kCsvColumnCount);
  for (const PlayerField& field : detail::kPlayerFields) {
    // A negative column marks a field that is not exported.
    if (field.csvColumn < 0) continue;
    columns[static_cast<std::size_t>(field.csvColumn)] = {field.column, &field, field.csvQuote};
    if (field.id == FieldId::PlayerType) {
      // No other field may claim this column, or whichever comes later in the table would
      // overwrite the other.
      columns[kPlayerTypeFrontColumn] = {field.column, &field, field.csvQuote};
    }
  }
  return columns;
}

}  // namespace

std::string FieldValue(const models::Player& player, const PlayerField& field) {
  // The text pointer decides the kind of field; where it is null, the number pointer must be set.
  if (field.text != nullptr) return player.*field.text;
  return std::to_string(player.*field.number);
}

std::span<const CsvColumn> CsvColumns() {
  static const std::vector<CsvColumn> columns = BuildCsvColumns();
  return columns;
}

const std::string& CsvHeader() {
  static const std::string header = [] {
    std::string line;
    for (const CsvColumn& column : CsvColumns()) {
      // The comma depends on the line having text already, so the first column needs a non-empty
      // header.
      if (!line.empty()) line += ',';
      line += column.header;
    }
    return line;
  }();
  return header;
}

const PlayerField* FindPlayerField(std::string_view name) {
  for (const PlayerField& f : detail::kPlayerFields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

const PlayerField* FindFieldByColumn(std::string_view column) {
  for (const PlayerField& f : detail::kPlayerFields) {
    if (f.column == column) return &f;
  }
  return nullptr;
}

std::string_view PlayerField::tableName() const {
  // tableId is the index, so the names must follow the order of its values; the empty first name
  // goes with value 0.
  static constexpr std::string_view kNames[] = {"",         "Positions", "PlayerTypes",   "Nations",
                                                "SkinType", "HairType",  "FootPreference"};
  return kNames[static_cast<std::size_t>(tableId)];
}

std::span<const EditableField> EditableFields() {
  return EditableTable();
}

const EditableField* FindEditableField(std::string_view name) {
  for (const EditableField& f : EditableTable()) {
    // The name compared here is the field's CSV column name, as BuildEditableFields stores it, not
    // PlayerField::name.
    if (f.name == name) return &f;
  }
  return nullptr;
}

Status ValueRule(const EditableField& field, std::string_view value) {
  switch (field.rule) {
    case EditRule::None:
      return Errorf(msg::CannotBeChanged);
    case EditRule::Number:
      return ValidatedRule(value, validateNumber, msg::NumberRule);
    case EditRule::Day:
      return ValidatedRule(value, validateDay, msg::DayRule);
    case EditRule::Month:
      return ValidatedRule(value, validateMonth, msg::MonthRule);
    case EditRule::Year:
      return ValidatedRule(value, validateYear, msg::YearRule);
    case EditRule::Height:
      return ValidatedRule(value, validateHeight, msg::HeightRule);
    case EditRule::Weight:
      return ValidatedRule(value, validateWeight, msg::WeightRule);
    case EditRule::Rating: {
      const std::optional<std::int64_t> number = ParseWholeNumber(value);
      if (!number || *number < kRatingRange.min || *number > kRatingRange.max) {
        return Errorf(msg::RatingRule);
      }
      return std::nullopt;
    }
    case EditRule::Name: {
      if (value.empty()) return Errorf(msg::NameRequired);
      const std::u32string chars = DecodeUtf8(value);
      if (EncodeUtf8(chars) != value) return Errorf(msg::NotUtf8);
      for (char32_t ch : chars) {
        if (!models::SearchCharMap(ch)) {
          return Errorf(msg::CharacterNotStored, {std::string_view(CodePointText(ch))});
        }
      }
      return std::nullopt;
    }
    case EditRule::Code:
      if (!field.table->Search(value)) return CodeRule(field, value);
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<RuleRange> RangeOfRule(EditRule rule) {
  const auto range = [](WholeRange r, const MessageFormat& message) {
    return RuleRange{r.min, r.max, &message};
  };
  switch (rule) {
    case EditRule::Number:
      return range(kNumberRange, msg::NumberRule);
    case EditRule::Day:
      return range(kDayRange, msg::DayRule);
    case EditRule::Month:
      return range(kMonthRange, msg::MonthRule);
    case EditRule::Year:
      return range(kYearRange, msg::YearRule);
    case EditRule::Height:
      return range(kHeightRange, msg::HeightRule);
    case EditRule::Weight:
      return range(kWeightRange, msg::WeightRule);
    case EditRule::Rating:
      return range(kRatingRange, msg::RatingRule);
    case EditRule::None:
    case EditRule::Name:
    case EditRule::Code:
      return std::nullopt;
  }
  return std::nullopt;
}

Status ValueRuleForPlayer(const EditableField& field, std::string_view value,
                          const models::Player& player) {
  // Must come before the next line: storedLength is null for fields that are not names.
  if (field.rule != EditRule::Name) return std::nullopt;
  const std::int64_t stored = player.*field.storedLength;
  // Counts characters, not UTF-8 bytes: "José" takes five bytes but fits a stored length of 4.
  // Shorter names pass as well.
  const auto length = static_cast<std::int64_t>(DecodeUtf8(value).size());
  if (length > stored) return Errorf(msg::LongerThanStored, {stored, length});
  return std::nullopt;
}

Status CheckValue(const EditableField& field, std::string_view value) {
  if (auto rule = ValueRule(field, value)) return Invalid(field, value, *rule);
  return std::nullopt;
}

Status CheckValueForPlayer(const EditableField& field, std::string_view value,
                           const models::Player& player) {
  if (auto rule = ValueRuleForPlayer(field, value, player)) return Invalid(field, value, *rule);
  return std::nullopt;
}

void ApplyValue(const EditableField& field, std::string_view value, models::Player& player) {
  // Only this one member changes; a new name leaves its stored-length field and RawData as they
  // were.
  if (field.field->text != nullptr) {
    player.*field.field->text = std::string(value);
  } else {
    // Every numeric rule has accepted a whole number by now.
    player.*field.field->number = ParseWholeNumber(value).value_or(0);
  }
}

}  // namespace golvara::format
