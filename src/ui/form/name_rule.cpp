/*
 * Turns the core's field rules into a worded refusal for one name entry, where nullopt means
 * accepted. CheckNameEntry tests in a fixed order and the first refusal wins: unchanged name, the
 * value rule, then the rule that needs the player's record.
 */
#include "ui/form/name_rule.h"

#include <string>

#include "format/char_map.h"
#include "format/player_fields.h"
#include "format/utf8.h"
#include "ui/form/widgets.h"

namespace ui {

namespace {

// A message the form words itself, already in the interface language.
functions::Error Message(const QString& text) {
  functions::Error error;
  error.message = ToStdString(text);
  return error;
}

// The message for a name ValueRule refused.
functions::Error CharacterMessage(std::string_view name, const functions::Error& rule) {
  if (name.empty()) return Message(LabelText("name_required"));
  for (const char32_t ch : functions::DecodeUtf8(name)) {
    if (!models::SearchCharMap(ch)) {
      return Message(LabelText("name_bad_char").arg(ToQString(functions::EncodeUtf8({&ch, 1}))));
    }
  }
  // Every character is in the map, so the refusal had another reason and the rule's own error goes
  // out unchanged.
  return rule;
}

}  // namespace

functions::Status CheckNameEntry(functions::FieldId id, std::string_view name,
                                 const models::Player& player) {
  const functions::PlayerField& named = functions::Field(id);
  // Compared before any rule runs, so an untouched name passes even if the rules would refuse it.
  if (name == player.*named.text) return std::nullopt;
  const functions::EditableField* field = functions::FindEditableField(named.column);
  if (field == nullptr) return std::nullopt;
  if (auto rule = functions::ValueRule(*field, name)) return CharacterMessage(name, *rule);
  if (functions::ValueRuleForPlayer(*field, name, player)) {
    const std::int64_t stored = player.*field->storedLength;
    // The length is counted in code points, not bytes, so an "é" of two UTF-8 bytes counts as one.
    return Message(LabelText("name_too_long")
                       .arg(stored)
                       .arg(static_cast<qsizetype>(functions::DecodeUtf8(name).size())));
  }
  return std::nullopt;
}

}  // namespace ui
