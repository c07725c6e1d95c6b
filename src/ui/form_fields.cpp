/*
 * Builds the option lists and input widgets of a form. The list functions return fresh copies
 * taken from the code tables, and MakeSelect turns such a list into a combo box. Widgets come back
 * without a parent, for the caller to place.
 */
#include "ui/form_fields.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

#include "ui/widgets.h"

namespace ui {

QString Name(const char* objectName) {
  return QString::fromLatin1(objectName);
}

QString CaptionAndNumber(std::string_view key, std::int64_t value) {
  return LabelText(key) + QStringLiteral(": ") + QString::number(value);
}

std::vector<std::string> TableNames(const models::CodeTable& table) {
  std::vector<std::string> names;
  for (const auto& entry : table.Entries()) {
    if (!entry.name.empty()) names.push_back(entry.name);
  }
  return names;
}

std::vector<std::string> NationalityOptions() {
  std::vector<std::string> names;
  for (const auto& entry : models::Nations.Entries()) {
    if (!entry.name.empty() && entry.name != "XXX") names.push_back(entry.name);
  }
  // Sorting must come first, since std::unique removes only neighbouring repeats.
  std::sort(names.begin(), names.end());  // byte-wise
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<std::string> NonEmpty(const std::vector<std::string>& options) {
  std::vector<std::string> names;
  for (const auto& name : options) {
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

QComboBox* MakeSelect(const char* objectName, const std::vector<std::string>& options,
                      const std::string& current) {
  auto* select = new QComboBox;
  select->setObjectName(Name(objectName));
  select->setPlaceholderText(QStringLiteral("(Select one)"));
  int chosen = -1;
  for (const auto& option : options) {
    // The count is read before the item is added, so it equals the new item's index: a match on
    // the third option gives 2. If the text occurs twice, the later item is chosen.
    if (option == current) chosen = select->count();
    select->addItem(ToQString(option));
  }
  // Done after the loop, when the chosen item exists; -1 leaves the box without a choice.
  select->setCurrentIndex(chosen);
  return select;
}

QLineEdit* MakeEntry(const char* objectName, const QString& text) {
  auto* entry = new QLineEdit(text);
  entry->setObjectName(Name(objectName));
  return entry;
}

}  // namespace ui
