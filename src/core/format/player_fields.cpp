#include "format/player_fields.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "format/char_map.h"
#include "format/rules.h"
#include "format/utf8.h"

namespace functions {

namespace {

using models::Player;

constexpr PlayerField Text(std::string_view name, std::string Player::*member) {
  return PlayerField{name, member, nullptr};
}
constexpr PlayerField Number(std::string_view name, std::int64_t Player::*member) {
  return PlayerField{name, nullptr, member};
}

const std::array<PlayerField, 40> kPlayerFields = {
    Text("Begin", &Player::Begin),
    Text("Id", &Player::Id),
    Number("Number", &Player::Number),
    Number("SurNameDigits", &Player::SurNameDigits),
    Text("SurName", &Player::SurName),
    Number("FullNameDigits", &Player::FullNameDigits),
    Text("FullName", &Player::FullName),
    Number("Position", &Player::Position),
    Text("Role1", &Player::Role1),
    Text("Role2", &Player::Role2),
    Text("Role3", &Player::Role3),
    Text("Role4", &Player::Role4),
    Text("Role5", &Player::Role5),
    Text("Role6", &Player::Role6),
    Text("Nationality", &Player::Nationality),
    Text("SkinColor", &Player::SkinColor),
    Text("HairColor", &Player::HairColor),
    Text("PlayerType", &Player::PlayerType),
    Number("DayOfBirth", &Player::DayOfBirth),
    Number("MonthOfBirth", &Player::MonthOfBirth),
    Number("Year1OfBirth", &Player::Year1OfBirth),
    Number("Height", &Player::Height),
    Number("Weight", &Player::Weight),
    Text("NationOfBirth", &Player::NationOfBirth),
    Number("Speed", &Player::Speed),
    Number("Stamina", &Player::Stamina),
    Number("Aggression", &Player::Aggression),
    Number("Quality", &Player::Quality),
    Number("Finishing", &Player::Finishing),
    Number("Dribbling", &Player::Dribbling),
    Number("Passing", &Player::Passing),
    Number("Shooting", &Player::Shooting),
    Number("Tackling", &Player::Tackling),
    Number("Handling", &Player::Handling),
    Text("PreferredFoot", &Player::PreferredFoot),
    Number("Penalties", &Player::Penalties),
    Number("LeftCorner", &Player::LeftCorner),
    Number("RightCorner", &Player::RightCorner),
    Number("LeftFreeKick", &Player::LeftFreeKick),
    Number("RightFreeKick", &Player::RightFreeKick),
};

const PlayerField* RecordField(std::string_view name) {
  for (const PlayerField& f : kPlayerFields) {
    if (f.name == name) return &f;
  }
  return nullptr;  // unreachable for the names used below
}

EditableField Rule(std::string_view name, EditRule rule, std::string_view recordName = {}) {
  return EditableField{name,    rule, RecordField(recordName.empty() ? name : recordName),
                       nullptr, {},   nullptr};
}
EditableField Code(std::string_view name, const models::CodeTable& table,
                   std::string_view tableName) {
  return EditableField{name, EditRule::kCode, RecordField(name), &table, tableName, nullptr};
}
EditableField Name(std::string_view name, std::int64_t Player::*storedLength) {
  return EditableField{name, EditRule::kName, RecordField(name), nullptr, {}, storedLength};
}

// Built on first use: the code tables are other translation units' globals.
const std::vector<EditableField>& EditableTable() {
  static const std::vector<EditableField> fields = {
      Rule("Number", EditRule::kNumber),
      Name("SurName", &Player::SurNameDigits),
      Name("FullName", &Player::FullNameDigits),
      Code("PlayerType", models::Positions, "Positions"),
      Code("Role1", models::PlayerTypes, "PlayerTypes"),
      Code("Role2", models::PlayerTypes, "PlayerTypes"),
      Code("Role3", models::PlayerTypes, "PlayerTypes"),
      Code("Role4", models::PlayerTypes, "PlayerTypes"),
      Code("Role5", models::PlayerTypes, "PlayerTypes"),
      Code("Role6", models::PlayerTypes, "PlayerTypes"),
      Code("Nationality", models::Nations, "Nations"),
      Code("SkinColor", models::SkinType, "SkinType"),
      Code("HairColor", models::HairType, "HairType"),
      Rule("DayOfBirth", EditRule::kDay),
      Rule("MonthOfBirth", EditRule::kMonth),
      Rule("YearOfBirth", EditRule::kYear, "Year1OfBirth"),
      Rule("Height", EditRule::kHeight),
      Rule("Weight", EditRule::kWeight),
      Code("NationOfBirth", models::Nations, "Nations"),
      Rule("Speed", EditRule::kRating),
      Rule("Stamina", EditRule::kRating),
      Rule("Aggression", EditRule::kRating),
      Rule("Quality", EditRule::kRating),
      Rule("Finishing", EditRule::kRating),
      Rule("Dribbling", EditRule::kRating),
      Rule("Passing", EditRule::kRating),
      Rule("Shooting", EditRule::kRating),
      Rule("Tackling", EditRule::kRating),
      Rule("Handling", EditRule::kRating),
      Code("PreferredFoot", models::FootPreference, "FootPreference"),
      Rule("Penalties", EditRule::kRating),
      Rule("LeftCorner", EditRule::kRating),
      Rule("RightCorner", EditRule::kRating),
      Rule("LeftFreeKick", EditRule::kRating),
      Rule("RightFreeKick", EditRule::kRating),
  };
  return fields;
}

std::string Quoted(std::string_view value) {
  return "\"" + std::string(value) + "\"";
}

std::string Invalid(const EditableField& field, std::string_view value, std::string_view rule) {
  return "invalid value " + Quoted(value) + " for " + std::string(field.name) + ": " +
         std::string(rule);
}

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The rule of a code field: the table's names in code order, or for the long nation table an
// example; plus the name the value was probably meant to be.
std::string CodeRule(const EditableField& field, std::string_view value) {
  std::string rule = "must be exactly a name of the " + std::string(field.tableName) + " table";
  std::string names;
  std::string suggestion;
  for (int code = 0; code < 256; ++code) {
    const std::string* name = field.table->Lookup(static_cast<std::uint8_t>(code));
    if (name == nullptr) continue;
    if (!names.empty()) names += ", ";
    names += Quoted(*name);
    if (suggestion.empty() && AsciiUpper(*name) == AsciiUpper(value)) suggestion = *name;
  }
  if (field.table == &models::Nations) {
    rule += " (upper case, such as \"ITALIA\")";
  } else {
    rule += ": " + names;
  }
  if (!suggestion.empty()) rule += "; did you mean " + Quoted(suggestion) + "?";
  return rule;
}

std::optional<std::string> ValidatedRule(std::string_view value, bool (*validate)(std::string_view),
                                         std::string_view message) {
  if (value.empty()) return "a value is required";
  if (!validate(value)) return std::string(message);
  return std::nullopt;
}

std::string CodePointText(char32_t ch) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(ch));
  return buffer;
}

// The export's columns: the record's fields from Id on, with PlayerType also in front of the
// roles and Position after them, and the year under the header YearOfBirth.
std::vector<CsvColumn> BuildCsvColumns() {
  struct Spec {
    std::string_view header;
    std::string_view field;
    bool quoteIfNeeded;
  };
  static constexpr Spec kSpecs[] = {
      {"Id", "Id", true},
      {"Number", "Number", false},
      {"SurNameDigits", "SurNameDigits", false},
      {"SurName", "SurName", true},
      {"FullNameDigits", "FullNameDigits", false},
      {"FullName", "FullName", true},
      {"PlayerType", "PlayerType", true},
      {"Role1", "Role1", true},
      {"Role2", "Role2", true},
      {"Role3", "Role3", true},
      {"Role4", "Role4", true},
      {"Role5", "Role5", true},
      {"Role6", "Role6", true},
      {"Position", "Position", false},
      // The three code-name columns go out as they stand.
      {"Nationality", "Nationality", false},
      {"SkinColor", "SkinColor", false},
      {"HairColor", "HairColor", false},
      {"PlayerType", "PlayerType", true},
      {"DayOfBirth", "DayOfBirth", false},
      {"MonthOfBirth", "MonthOfBirth", false},
      {"YearOfBirth", "Year1OfBirth", false},
      {"Height", "Height", false},
      {"Weight", "Weight", false},
      {"NationOfBirth", "NationOfBirth", true},
  };
  std::vector<CsvColumn> columns;
  for (const Spec& spec : kSpecs) {
    columns.push_back({spec.header, RecordField(spec.field), spec.quoteIfNeeded});
  }
  // The ratings and the preferred foot follow in record order.
  bool inRatings = false;
  for (const PlayerField& field : kPlayerFields) {
    inRatings = inRatings || field.name == "Speed";
    if (inRatings) columns.push_back({field.name, &field, field.text != nullptr});
  }
  return columns;
}

}  // namespace

std::span<const PlayerField> AllPlayerFields() {
  return kPlayerFields;
}

std::string FieldValue(const models::Player& player, const PlayerField& field) {
  if (field.text != nullptr) return player.*field.text;
  return std::to_string(player.*field.number);
}

std::span<const CsvColumn> CsvColumns() {
  static const std::vector<CsvColumn> columns = BuildCsvColumns();
  return columns;
}

const PlayerField* FindPlayerField(std::string_view name) {
  return RecordField(name);
}

std::span<const EditableField> EditableFields() {
  return EditableTable();
}

const EditableField* FindEditableField(std::string_view name) {
  for (const EditableField& f : EditableTable()) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::optional<std::string> ValueRule(const EditableField& field, std::string_view value) {
  switch (field.rule) {
    case EditRule::kNumber:
      return ValidatedRule(value, validateNumber, kNumberMessage);
    case EditRule::kDay:
      return ValidatedRule(value, validateDay, kDayMessage);
    case EditRule::kMonth:
      return ValidatedRule(value, validateMonth, kMonthMessage);
    case EditRule::kYear:
      return ValidatedRule(value, validateYear, kYearMessage);
    case EditRule::kHeight:
      return ValidatedRule(value, validateHeight, kHeightMessage);
    case EditRule::kWeight:
      return ValidatedRule(value, validateWeight, kWeightMessage);
    case EditRule::kRating: {
      const std::optional<std::int64_t> number = ParseWholeNumber(value);
      if (!number || *number < 0 || *number > 99) return "must be a whole number between 0-99";
      return std::nullopt;
    }
    case EditRule::kName: {
      if (value.empty()) return "a name is required";
      const std::u32string chars = DecodeUtf8(value);
      if (EncodeUtf8(chars) != value) return "not valid UTF-8";
      for (char32_t ch : chars) {
        if (!models::SearchCharMap(ch)) {
          return "character " + CodePointText(ch) +
                 " cannot be stored (it is not in the character table)";
        }
      }
      return std::nullopt;
    }
    case EditRule::kCode:
      if (!field.table->Search(value)) return CodeRule(field, value);
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> ValueRuleForPlayer(const EditableField& field, std::string_view value,
                                              const models::Player& player) {
  if (field.rule != EditRule::kName) return std::nullopt;
  const std::int64_t stored = player.*field.storedLength;
  const auto length = static_cast<std::int64_t>(DecodeUtf8(value).size());
  if (length > stored) {
    return "must be at most " + std::to_string(stored) +
           " characters long (the stored length), not " + std::to_string(length);
  }
  return std::nullopt;
}

std::optional<std::string> CheckValue(const EditableField& field, std::string_view value) {
  if (auto rule = ValueRule(field, value)) return Invalid(field, value, *rule);
  return std::nullopt;
}

std::optional<std::string> CheckValueForPlayer(const EditableField& field, std::string_view value,
                                               const models::Player& player) {
  if (auto rule = ValueRuleForPlayer(field, value, player)) return Invalid(field, value, *rule);
  return std::nullopt;
}

void ApplyValue(const EditableField& field, std::string_view value, models::Player& player) {
  if (field.field->text != nullptr) {
    player.*field.field->text = std::string(value);
  } else {
    // Every numeric rule has accepted a whole number by now.
    player.*field.field->number = ParseWholeNumber(value).value_or(0);
  }
}

}  // namespace functions
