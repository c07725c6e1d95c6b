// What the details form knows beyond the record it shows: whether its widgets hold unsaved
// edits, which fields differ from the original file, and that the wheel scrolls the form
// rather than editing the widget under the pointer.

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

#include "document/record_diff.h"
#include "ui/dialogs/dialogs.h"
#include "ui/form/details_form.h"
#include "ui/form/form_fields.h"
#include "ui/form/widgets.h"
#include "ui/text/messages.h"
#include "ui/window/editor_session.h"
#include "ui/window/unsaved_edits.h"

namespace ui {

namespace {

// Hands the wheel of a widget without focus to the scroll bar of the form, so that scrolling
// over a select or a slider never changes it; a widget given focus by a click or Tab takes
// the wheel as usual.
class WheelToScrolling final : public QObject {
 public:
  WheelToScrolling(QScrollBar* bar, QObject* parent) : QObject(parent), bar_(bar) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->hasFocus()) return false;
    QCoreApplication::sendEvent(bar_, event);
    return true;
  }

 private:
  QScrollBar* bar_;
};

void Restyle(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

}  // namespace

std::vector<QLineEdit*> PlayerDetailsForm::Entries() const {
  return {numberEntry_, dayOfBirthEntry_, monthOfBirthEntry_, year1OfBirthEntry_,
          heightEntry_, weightEntry_,     surNameEntry_,      fullNameEntry_};
}

std::vector<QComboBox*> PlayerDetailsForm::Selects() const {
  std::vector<QComboBox*> selects = {nationalitySelect_, nationOfBirthSelect_, playerTypeEntry_,
                                     footSelect_,        skinColorEntry_,      hairColorEntry_};
  selects.insert(selects.end(), roleSelects_.begin(), roleSelects_.end());
  return selects;
}

PlayerDetailsForm::Snapshot PlayerDetailsForm::Current() const {
  Snapshot now;
  for (const QLineEdit* entry : Entries()) now.texts.push_back(entry->text());
  for (const QComboBox* select : Selects()) now.choices.push_back(select->currentIndex());
  return now;
}

bool PlayerDetailsForm::HasUnsavedEdits() const {
  if (Current() != saved_) return true;
  // A slider moved and back is no edit; one moved off a stored value above 99 is.
  return std::any_of(ratings_.begin(), ratings_.end(), [this](const Rating& r) {
    return r.touched && r.slider->value() != player_.*(r.field);
  });
}

void PlayerDetailsForm::TrackEdits() {
  saved_ = Current();
  for (QLineEdit* entry : Entries()) {
    connect(entry, &QLineEdit::textChanged, this, &PlayerDetailsForm::UpdateUnsavedMark);
  }
  for (QComboBox* select : Selects()) {
    connect(select, &QComboBox::currentIndexChanged, this, &PlayerDetailsForm::UpdateUnsavedMark);
  }
  for (const Rating& r : ratings_) {
    connect(r.slider, &QSlider::valueChanged, this, &PlayerDetailsForm::UpdateUnsavedMark);
  }
  UpdateUnsavedMark();
}

void PlayerDetailsForm::UpdateUnsavedMark() {
  const bool unsaved = HasUnsavedEdits();
  if (saveButton_->property("unsaved").toBool() == unsaved && !saveButton_->text().isEmpty()) {
    return;
  }
  const bool changed = saveButton_->property("unsaved").toBool() != unsaved;
  saveButton_->setProperty("unsaved", unsaved);
  if (changed) emit unsavedChanged(unsaved);
  // The button says that something waits to be saved.
  saveButton_->setText(unsaved ? LabelText("save_changes_pending_label")
                               : LabelText("save_changes_label"));
}

void PlayerDetailsForm::PassWheelToScrolling() {
  auto* wheel = new WheelToScrolling(verticalScrollBar(), this);
  std::vector<QWidget*> widgets;
  for (QComboBox* w : Selects()) widgets.push_back(w);
  for (QLineEdit* w : Entries()) widgets.push_back(w);
  for (const Rating& r : ratings_) {
    widgets.insert(widgets.end(), {r.slider, r.box, r.box->TextField()});
  }
  for (QWidget* widget : widgets) {
    // Focus comes from a click or Tab only, never from the wheel.
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(wheel);
  }
}

std::vector<std::pair<functions::FieldId, QWidget*>> PlayerDetailsForm::FieldWidgets() const {
  using functions::FieldId;
  std::vector<std::pair<FieldId, QWidget*>> fields = {
      {FieldId::Begin, beginLabel_},
      {FieldId::Id, idLabel_},
      {FieldId::Number, numberEntry_},
      {FieldId::SurNameDigits, surNameDigitsLabel_},
      {FieldId::SurName, surNameEntry_},
      {FieldId::FullNameDigits, fullNameDigitsLabel_},
      {FieldId::FullName, fullNameEntry_},
      {FieldId::PlayerType, playerTypeEntry_},
      {FieldId::Role1, roleSelects_[0]},
      {FieldId::Role2, roleSelects_[1]},
      {FieldId::Role3, roleSelects_[2]},
      {FieldId::Role4, roleSelects_[3]},
      {FieldId::Role5, roleSelects_[4]},
      {FieldId::Role6, roleSelects_[5]},
      {FieldId::Position, positionLabel_},
      {FieldId::Nationality, nationalitySelect_},
      {FieldId::SkinColor, skinColorEntry_},
      {FieldId::HairColor, hairColorEntry_},
      {FieldId::DayOfBirth, dayOfBirthEntry_},
      {FieldId::MonthOfBirth, monthOfBirthEntry_},
      {FieldId::Year1OfBirth, year1OfBirthEntry_},
      {FieldId::Height, heightEntry_},
      {FieldId::Weight, weightEntry_},
      {FieldId::NationOfBirth, nationOfBirthSelect_},
      {FieldId::PreferredFoot, footSelect_},
  };
  // A rating is marked on its caption.
  for (const Rating& r : ratings_) fields.emplace_back(r.info->field->id, r.label);
  return fields;
}

void PlayerDetailsForm::MarkField(QWidget* widget, const QString& tip) {
  const bool changed = !tip.isEmpty();
  if (widget->property("changed").toBool() != changed) {
    widget->setProperty("changed", changed);
    Restyle(widget);
  }
  widget->setProperty("originalTip", tip);
  // A validated entry keeps its rule's message in the tooltip while its text breaks the rule.
  const auto validated = std::find_if(validated_.begin(), validated_.end(),
                                      [widget](const Validated& v) { return v.entry == widget; });
  if (validated != validated_.end()) {
    Validate(*validated);
  } else {
    widget->setToolTip(tip);
  }
}

void PlayerDetailsForm::ShowChanges() {
  const functions::PlayerDatabase& players = *session_.players();
  std::vector<functions::FieldChange> changes;
  const bool changed = position_ < players.Count() && players.IsChanged(position_);
  // The marks may compare with another database, which names the values it holds.
  const functions::ComparisonBase* base = players.ComparedWith();
  const QString baseName = base ? QFileInfo(ToQString(base->path)).fileName() : QString();
  const auto valueTip = [&](const std::string& value) {
    return base ? LabelWith("compared_value", {baseName, ToQString(value)})
                : LabelText("original_value").arg(ToQString(value));
  };
  if (changed) {
    if (auto compared = players.ComparedRecord(position_); compared && *compared) {
      changes = functions::DiffRecords(**compared, players.Record(position_));
    }
  }
  for (const auto& [field, widget] : FieldWidgets()) {
    const std::string_view column = functions::Field(field).column;
    const auto change =
        std::find_if(changes.begin(), changes.end(),
                     [&](const functions::FieldChange& c) { return c.field == column; });
    MarkField(widget, change == changes.end() ? QString() : valueTip(change->oldValue));
  }
  const bool rawOnly = std::any_of(changes.begin(), changes.end(), [](const auto& c) {
    return c.field == std::string_view("RawData");
  });
  changedBytesNote_->setVisible(rawOnly);
  revertButton_->setEnabled(changed && base == nullptr && !Refusal() && !session_.work().Busy());
}

void PlayerDetailsForm::RevertToOriginal() {
  if (const auto refusal = Refusal()) {
    CurrentDialogs().ShowError(mainWindow_, RefusalText(*refusal));
    return;
  }
  if (session_.work().Busy()) return;
  if (!SettleUnsavedEdits(mainWindow_, this)) return;
  // The tab shows the reverted record in a new form once it is written.
  if (functions::Status error = session_.RevertToOriginal({position_})) {
    CurrentDialogs().ShowError(mainWindow_, ShownMessage(*error));
  }
}

}  // namespace ui
