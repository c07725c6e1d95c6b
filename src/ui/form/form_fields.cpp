/*
 * Makes the form's selects, entries and rating boxes, and the option lists and texts they show.
 * The option helpers drop empty names before a list reaches MakeSelect, which adds an extra,
 * marked item when the stored code is unknown; ChoseUnknownCode later reads that mark. RatingBox
 * holds a value from 0 to 99 but can show a larger stored one until Forget is called.
 */
#include "ui/form/form_fields.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

#include "ui/form/widgets.h"
#include "ui/text/messages.h"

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
  std::sort(names.begin(), names.end());  // byte-wise
  // unique drops only neighbouring duplicates, so the sort has to come first.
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

namespace {

// The item data of the entry standing for an unknown stored code.
constexpr int kUnknownCodeRole = Qt::UserRole + 7;

}  // namespace

QComboBox* MakeSelect(const char* objectName, const std::vector<std::string>& options,
                      const std::string& current, std::optional<std::uint8_t> storedCode) {
  auto* select = new QComboBox;
  select->setObjectName(Name(objectName));
  select->setPlaceholderText(LabelText("select_one"));
  // Long nation names must not set the form's narrowest width.
  select->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  select->setMinimumContentsLength(6);
  int chosen = -1;
  for (const auto& option : options) {
    // Read before the item is added, so the count is the index this option will get.
    if (option == current) chosen = select->count();
    select->addItem(ToQString(option));
  }
  if (chosen < 0 && current == models::kUnknownCode && storedCode) {
    // Two digits, zero-padded: a stored 10 gives 0x0A.
    const QString hex = QStringLiteral("0x") +
                        QStringLiteral("%1").arg(*storedCode, 2, 16, QLatin1Char('0')).toUpper();
    chosen = select->count();
    select->addItem(LabelWith("unknown_code", {hex}));
    select->setItemData(chosen, true, kUnknownCodeRole);
  }
  // With no match this is -1, which leaves the placeholder showing.
  select->setCurrentIndex(chosen);
  return select;
}

bool ChoseUnknownCode(const QComboBox* select) {
  return select->currentIndex() >= 0 &&
         select->itemData(select->currentIndex(), kUnknownCodeRole).toBool();
}

RatingBox::RatingBox(std::int64_t stored, QWidget* parent) : QSpinBox(parent) {
  // Set before setValue, because textFromValue reads it: a stored 224 gives value 99 and text 224.
  if (stored > 99) above_ = stored;
  setRange(0, 99);
  setValue(static_cast<int>(std::clamp<std::int64_t>(stored, 0, 99)));
  setAlignment(Qt::AlignRight);
}

void RatingBox::Forget() {
  if (!above_) return;
  // Cleared first, or textFromValue would return the stored number again.
  above_.reset();
  lineEdit()->setText(textFromValue(value()));
}

QString RatingBox::textFromValue(int value) const {
  return above_ ? QString::number(*above_) : QSpinBox::textFromValue(value);
}

int RatingBox::valueFromText(const QString& text) const {
  // The shown 224 has to read back as 99, the value the box really holds.
  if (above_ && text == QString::number(*above_)) return maximum();
  return QSpinBox::valueFromText(text);
}

QValidator::State RatingBox::validate(QString& text, int& pos) const {
  // Out of range for the base class, which would otherwise reject the box's own text.
  if (above_ && text == QString::number(*above_)) return QValidator::Acceptable;
  return QSpinBox::validate(text, pos);
}

QLineEdit* MakeEntry(const char* objectName, const QString& text) {
  auto* entry = new QLineEdit(text);
  entry->setObjectName(Name(objectName));
  return entry;
}

}  // namespace ui
