#include "ui/text/step_names.h"

#include <QStringList>

#include "format/player_fields.h"
#include "ui/dialogs/paste_dialog.h"
#include "ui/form/widgets.h"
#include "ui/text/counts.h"
#include "ui/text/messages.h"

namespace ui {

namespace {

// Who a step wrote: the player's surname, or how many players.
QString Whom(const StepName& name) {
  // An empty surname falls back to the count, even for one player.
  if (name.players == 1 && !name.subject.empty()) return ToQString(name.subject);
  return CountText("step_players", name.players);
}

QString SaveText(const StepName& name) {
  // Up to three fields by name; more are counted.
  constexpr std::size_t kNamed = 3;
  QStringList parts;
  for (std::size_t i = 0; i < name.changes.size(); ++i) {
    // Three changes are all named, but with four the third place goes to the count: at i = 2 it
    // reads 4 - 2 = 2 more fields, after two named ones.
    if (i + 1 == kNamed && name.changes.size() > kNamed) {
      parts.push_back(CountText("step_more_fields", name.changes.size() - i));
      break;
    }
    const functions::FieldChange& c = name.changes[i];
    const bool raw = c.field == std::string_view("RawData");
    // RawData is shown by its caption alone, without old and new values.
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
  const functions::PlayerField* field = functions::FindFieldByColumn(column);
  // RawData keeps a caption key of its own for when the lookup finds no field.
  if (field == nullptr && column != "RawData") return ToQString(column);
  QString caption = LabelText(field != nullptr ? field->captionKey : "field_raw_data");
  // Form captions end with a colon; the history does not need it.
  if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
  return caption;
}

QString StepText(const StepName& name) {
  if (name.action == "step_save") return SaveText(name);
  if (name.action == "step_bulk") {
    return FieldCaption(name.field) + QLatin1Char(' ') + ToQString(name.detail) +
           QStringLiteral(", ") + Whom(name);
  }
  if (name.action == "step_paste") {
    const functions::PasteGroups groups(name.field);
    return LabelWith("step_paste", {ToQString(name.detail), PasteGroupsText(groups)}) +
           QStringLiteral(", ") + Whom(name);
  }
  if (name.action == "step_import" || name.action == "step_patch") {
    return LabelText(name.action).arg(ToQString(name.detail)) + QStringLiteral(", ") + Whom(name);
  }
  return LabelText(name.action) + QStringLiteral(", ") + Whom(name);
}

}  // namespace ui
