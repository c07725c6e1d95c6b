#include "ui/step_names.h"

#include <QStringList>

#include <array>
#include <utility>

#include "ui/widgets.h"

namespace ui {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 41> kCaptions = {{
    {"Begin", "col_begin"},
    {"Id", "col_id"},
    {"Number", "col_number"},
    {"SurNameDigits", "surname_digits_label"},
    {"SurName", "col_surname"},
    {"FullNameDigits", "full_name_digits_label"},
    {"FullName", "col_full_name"},
    {"PlayerType", "player_type_label"},
    {"Role1", "role_1_label"},
    {"Role2", "role_2_label"},
    {"Role3", "role_3_label"},
    {"Role4", "role_4_label"},
    {"Role5", "role_5_label"},
    {"Role6", "role_6_label"},
    {"Position", "col_position"},
    {"Nationality", "nationality_label"},
    {"SkinColor", "skin_label"},
    {"HairColor", "hair_label"},
    {"DayOfBirth", "field_day"},
    {"MonthOfBirth", "field_month"},
    {"YearOfBirth", "field_year"},
    {"Height", "col_height"},
    {"Weight", "col_weight"},
    {"NationOfBirth", "nation_of_birth_label"},
    {"Speed", "speed_label"},
    {"Stamina", "stamina_label"},
    {"Aggression", "aggression_label"},
    {"Quality", "quality_label"},
    {"Finishing", "finishing_label"},
    {"Dribbling", "dribbling_label"},
    {"Passing", "passing_label"},
    {"Shooting", "shooting_label"},
    {"Tackling", "tackling_label"},
    {"Handling", "handling_label"},
    {"PreferredFoot", "preferred_foot_label"},
    {"Penalties", "penalties_label"},
    {"LeftCorner", "left_corner_label"},
    {"RightCorner", "right_corner_label"},
    {"LeftFreeKick", "left_free_kick_label"},
    {"RightFreeKick", "right_free_kick_label"},
    {"RawData", "field_raw_data"},
}};

// Who a step wrote: the player's surname, or how many players.
QString Whom(const StepName& name) {
  if (name.players == 1 && !name.subject.empty()) return ToQString(name.subject);
  return LabelText("step_players").arg(static_cast<qulonglong>(name.players));
}

QString SaveText(const StepName& name) {
  // Up to three fields by name; more are counted.
  constexpr std::size_t kNamed = 3;
  QStringList parts;
  for (std::size_t i = 0; i < name.changes.size(); ++i) {
    if (i + 1 == kNamed && name.changes.size() > kNamed) {
      parts.push_back(LabelText("step_more_fields").arg(name.changes.size() - i));
      break;
    }
    const functions::FieldChange& c = name.changes[i];
    const bool raw = c.field == std::string_view("RawData");
    parts.push_back(raw ? FieldCaption(c.field)
                        : FieldCaption(c.field) + QLatin1Char(' ') + ToQString(c.oldValue) +
                              QStringLiteral(" \u2192 ") + ToQString(c.newValue));
  }
  if (parts.isEmpty()) parts.push_back(LabelText("step_save"));
  parts.push_back(Whom(name));
  return parts.join(QStringLiteral(", "));
}

}  // namespace

QString FieldCaption(std::string_view column) {
  for (const auto& [name, key] : kCaptions) {
    if (name == column) {
      QString caption = LabelText(key);
      // Form captions end with a colon; the history does not need it.
      if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
      return caption;
    }
  }
  return ToQString(column);
}

QString StepText(const StepName& name) {
  if (name.action == "step_save") return SaveText(name);
  if (name.action == "step_bulk") {
    return FieldCaption(name.field) + QLatin1Char(' ') + ToQString(name.detail) +
           QStringLiteral(", ") + Whom(name);
  }
  if (name.action == "step_import") {
    return LabelText("step_import").arg(ToQString(name.detail)) + QStringLiteral(", ") + Whom(name);
  }
  return LabelText(name.action) + QStringLiteral(", ") + Whom(name);
}

}  // namespace ui
