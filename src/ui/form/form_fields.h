#pragma once

#include <QSpinBox>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/code_tables.h"

class QComboBox;
class QLineEdit;

namespace ui {

// An object name given as Latin-1.
QString Name(const char* objectName);

// "%s: %d" with a caption and a number.
QString CaptionAndNumber(std::string_view key, std::int64_t value);

// The non-empty names of a code table, in table order.
std::vector<std::string> TableNames(const models::CodeTable& table);

// The nations a player can be given: the nation table's names without XXX, sorted byte-wise
// and without repeats.
std::vector<std::string> NationalityOptions();

// `options` without the empty ones.
std::vector<std::string> NonEmpty(const std::vector<std::string>& options);

// A select over `options` with the record's text chosen when it is one of them exactly.
// A code the tables do not know ("Sconosciuto") with its stored byte `storedCode` gets an item
// of its own, "0x5C (unknown)", which is chosen and keeps the code on save; otherwise nothing
// is chosen and the placeholder shows.
QComboBox* MakeSelect(const char* objectName, const std::vector<std::string>& options,
                      const std::string& current,
                      std::optional<std::uint8_t> storedCode = std::nullopt);

// Whether the select's chosen item stands for a stored code the tables do not know.
bool ChoseUnknownCode(const QComboBox* select);

// A rating's number box: 0 to 99. A stored value above 99 is shown as it is (the value stays
// at 99) until the user changes it.
class RatingBox final : public QSpinBox {
  Q_OBJECT

 public:
  explicit RatingBox(std::int64_t stored, QWidget* parent = nullptr);
  // Whether the box still shows a stored value above 99.
  bool ShowsStored() const { return above_.has_value(); }
  // Shows the value from now on, as the user changed it.
  void Forget();
  // The text field inside the box, which the pointer is over when it is over the box.
  QLineEdit* TextField() const { return lineEdit(); }

 protected:
  QString textFromValue(int value) const override;
  int valueFromText(const QString& text) const override;
  QValidator::State validate(QString& text, int& pos) const override;

 private:
  std::optional<std::int64_t> above_;
};

// A text entry named `objectName` holding `text`.
QLineEdit* MakeEntry(const char* objectName, const QString& text);

}  // namespace ui
