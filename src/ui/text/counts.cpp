/*
 * Gives counts their grouped digits and picks the wording for one or for many, both by the
 * language active at the call. CountText joins the two: the grouped number becomes the text's %1.
 */
#include "ui/text/counts.h"

#include <QLocale>

#include <string>
#include <vector>

#include "ui/form/widgets.h"
#include "ui/text/labels.h"
#include "ui/text/messages.h"

namespace ui {

QString CountNumber(unsigned long long count) {
  const QLocale locale(
      functions::CurrentLanguage() == "IT" ? QLocale::Italian : QLocale::English,
      functions::CurrentLanguage() == "IT" ? QLocale::Italy : QLocale::UnitedStates);
  return locale.toString(count);
}

QString PluralText(std::string_view key, unsigned long long count,
                   std::initializer_list<QString> args) {
  std::string chosen(key);
  // Only the active table is asked for "step_players#one"; without it a count of 1 keeps the plain
  // "step_players".
  if (count == 1) {
    const std::string singular = chosen + std::string(kSingularSuffix);
    if (functions::CurrentLabels().count(singular) != 0) chosen = singular;
  }
  return LabelWith(chosen, std::vector<QString>(args));
}

QString CountText(std::string_view key, unsigned long long count) {
  return PluralText(key, count, {CountNumber(count)});
}

}  // namespace ui
