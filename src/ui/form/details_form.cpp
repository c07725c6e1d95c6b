#include "ui/form/details_form.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>

#include <algorithm>
#include <string>

#include "document/function.h"
#include "format/rules.h"
#include "ui/dialogs/dialogs.h"
#include "ui/form/form_fields.h"
#include "ui/form/ratings_chart.h"
#include "ui/form/widgets.h"
#include "ui/text/messages.h"
#include "ui/window/editor_session.h"
#include "ui/window/write_access.h"

// The form's pictures are in the library's resources, which a static library must name for
// the linker to keep them.
static void LoadFormResources() {
  Q_INIT_RESOURCE(form);
}

namespace ui {

namespace {

constexpr const char* kFormStyle =
    // Every entry and select has the same frame, tinted or not, so that a tint inside it
    // neither hides the frame nor changes the size: nothing moves between players.
    "QLineEdit, QComboBox { border: 1px solid #a0a0a0; border-radius: 3px; padding: 2px 4px;"
    " background-color: palette(base); }"
    "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
    " width: 16px; border: none; }"
    "QComboBox::down-arrow { image: url(:/form/down_arrow.png); }"
    "QComboBox::down-arrow:disabled { image: url(:/form/down_arrow_disabled.png); }"
    "QLineEdit:focus, QComboBox:focus { border-color: #1f6fd1; }"
    "QLabel[changed=\"true\"], QLineEdit[changed=\"true\"], QComboBox[changed=\"true\"]"
    " { background-color: #ffe7a3; border-radius: 3px; }"
    "QLabel#changedBytesNote { color: #8a5a00; }"
    "QLineEdit[invalid=\"true\"] { border: 1px solid #d32f2f; border-radius: 3px;"
    " background-color: #fff3f3; }"
    "QPushButton#saveButton { background-color: #1f6fd1; color: white; font-weight: bold;"
    " padding: 7px 22px; border: 1px solid #18589f; border-radius: 4px; }"
    "QPushButton#saveButton:hover { background-color: #2b7de4; }"
    "QPushButton#saveButton:pressed { background-color: #18589f; }"
    "QPushButton#saveButton:disabled { background-color: #a9b8c9; border-color: #a9b8c9;"
    " color: #eef2f6; }"
    "QWidget#saveBar { border-top: 1px solid palette(mid); }";

// The number an entry stands for: its text when that is a number, else `stored` (an empty
// entry keeps the stored value).
std::int64_t NumberOr(const QLineEdit* entry, std::int64_t stored) {
  return functions::ParseWholeNumber(ToStdString(entry->text())).value_or(stored);
}

// An entry's number into `field`; an empty entry leaves the field as it was.
void TakeNumber(const QLineEdit* entry, std::int64_t& field) {
  if (auto value = functions::ParseWholeNumber(ToStdString(entry->text()))) field = *value;
}

// A select's choice into `field`; a select with nothing chosen, or showing a stored code the
// tables do not know, leaves the field as it was.
void TakeChoice(const QComboBox* select, std::string& field) {
  if (select->currentIndex() >= 0 && !ChoseUnknownCode(select)) {
    field = ToStdString(select->currentText());
  }
}

}  // namespace

PlayerDetailsForm::PlayerDetailsForm(EditorSession& session, std::size_t position,
                                     QWidget* mainWindow)
    : session_(session),
      position_(position),
      mainWindow_(mainWindow),
      player_(session.players()->PlayerAt(position)),
      generation_(session.loadGeneration()) {
  setObjectName(QStringLiteral("playerDetailsForm"));
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameShape(QFrame::NoFrame);
  LoadFormResources();
  setStyleSheet(QString::fromLatin1(kFormStyle));
  BuildTopFields();
  BuildSelects();
  BuildBirthAndBody();
  BuildValidation();
  BuildRatings();
  BuildSummary();
  BuildSaveButton();
  Assemble();
  TrackEdits();
  PassWheelToScrolling();
  ShowChanges();
}

// Runs the entry's rule on its text, marks the entry and puts the message in its tooltip
// while the text fails.
functions::Status PlayerDetailsForm::Validate(const Validated& v) {
  functions::Status status = v.rule(ToStdString(v.entry->text()));
  const bool datePart =
      v.entry == dayOfBirthEntry_ || v.entry == monthOfBirthEntry_ || v.entry == year1OfBirthEntry_;
  if (!status && datePart) status = DateStatus();
  const bool invalid = status.has_value();
  if (v.entry->property("invalid").toBool() != invalid) {
    v.entry->setProperty("invalid", invalid);
    v.entry->style()->unpolish(v.entry);
    v.entry->style()->polish(v.entry);
  }
  // A valid entry shows its original value, if it was changed.
  v.entry->setToolTip(invalid ? ShownMessage(*status)
                              : v.entry->property("originalTip").toString());
  return status;
}

bool PlayerDetailsForm::DateTouched() const {
  return dayOfBirthEntry_->text() != QString::number(player_.DayOfBirth) ||
         monthOfBirthEntry_->text() != QString::number(player_.MonthOfBirth) ||
         year1OfBirthEntry_->text() != QString::number(player_.Year1OfBirth);
}

// A date the user did not touch is kept as stored, even one the calendar lacks; once any
// part changed, the three parts (an empty one stands for its stored value) must make a day
// that exists. A part that breaks its own rule shows that rule instead.
functions::Status PlayerDetailsForm::DateStatus() const {
  if (!DateTouched()) return std::nullopt;
  for (const Validated& v : validated_) {
    const bool datePart = v.entry == dayOfBirthEntry_ || v.entry == monthOfBirthEntry_ ||
                          v.entry == year1OfBirthEntry_;
    if (datePart && v.rule(ToStdString(v.entry->text()))) return std::nullopt;
  }
  if (functions::DateExists(NumberOr(year1OfBirthEntry_, player_.Year1OfBirth),
                            NumberOr(monthOfBirthEntry_, player_.MonthOfBirth),
                            NumberOr(dayOfBirthEntry_, player_.DayOfBirth))) {
    return std::nullopt;
  }
  return functions::Errorf(functions::msg::DateNotExist);
}

void PlayerDetailsForm::updateAge() {
  // The typed date once it is a valid one, else the stored date.
  bool typedValid = DateTouched() && !DateStatus();
  for (QLineEdit* entry : {dayOfBirthEntry_, monthOfBirthEntry_, year1OfBirthEntry_}) {
    for (const Validated& v : validated_) {
      if (v.entry == entry && v.rule(ToStdString(entry->text()))) typedValid = false;
    }
  }
  const std::string birth =
      typedValid ? functions::BirthDateText(NumberOr(year1OfBirthEntry_, player_.Year1OfBirth),
                                            NumberOr(monthOfBirthEntry_, player_.MonthOfBirth),
                                            NumberOr(dayOfBirthEntry_, player_.DayOfBirth))
                 : functions::BirthDateText(player_.Year1OfBirth, player_.MonthOfBirth,
                                            player_.DayOfBirth);
  age_ = functions::CalculateAge(birth);
  currentAgeLabel_->setText(LabelText("age_label") + QLatin1Char(' ') + QString::number(age_));
}

// The rating a save would store: the slider's value once moved, the stored value before.
std::int64_t PlayerDetailsForm::Effective(std::size_t i) const {
  const Rating& r = ratings_[i];
  return r.touched ? r.slider->value() : player_.*(r.field);
}

void PlayerDetailsForm::updateAverageRating() {
  avg_ = functions::AverageRating(
      static_cast<double>(Effective(0)), static_cast<double>(Effective(1)),
      static_cast<double>(Effective(2)), static_cast<double>(Effective(3)));
  averageRating_->setText(CaptionAndNumber("average_label", avg_));
}

void PlayerDetailsForm::updatMaxAverage() {
  maxAverage_->setText(CaptionAndNumber("max_average_label", functions::CalcMaxAvg(age_, avg_)));
}

// Disables the save for good and says why on the button.
void PlayerDetailsForm::Retire(std::string_view why) {
  saveButton_->setEnabled(false);
  saveButton_->setToolTip(RefusalText(why));
  UpdateOwnSaveKey();
}

std::optional<std::string_view> PlayerDetailsForm::Refusal() const {
  if (generation_ != session_.loadGeneration() || position_ >= session_.PlayerCount()) {
    return kStaleFormKey;
  }
  if (!session_.ListIsCurrent()) return kListNotCurrentKey;
  if (!WriteRefusalText(session_).isEmpty()) return kReadOnlyKey;
  return std::nullopt;
}

QString PlayerDetailsForm::RefusalText(std::string_view key) const {
  return key == kReadOnlyKey ? WriteRefusalText(session_) : LabelText(key);
}

std::optional<QString> PlayerDetailsForm::SaveRefusal() const {
  if (const auto refusal = Refusal()) return RefusalText(*refusal);
  if (session_.work().Busy()) return LabelText("work_busy_tip");
  return std::nullopt;
}

void PlayerDetailsForm::UpdateOwnSaveKey() {
  // A form taken out of the pane and not deleted yet must not answer the key either.
  if (saveKey_ != nullptr) saveKey_->setEnabled(isVisible() && SaveRefusal().has_value());
}

void PlayerDetailsForm::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  UpdateOwnSaveKey();
}

void PlayerDetailsForm::hideEvent(QHideEvent* event) {
  QScrollArea::hideEvent(event);
  UpdateOwnSaveKey();
}

models::Player PlayerDetailsForm::EditedPlayer() const {
  models::Player edited = player_;
  TakeNumber(numberEntry_, edited.Number);
  TakeNumber(dayOfBirthEntry_, edited.DayOfBirth);
  TakeNumber(monthOfBirthEntry_, edited.MonthOfBirth);
  TakeNumber(year1OfBirthEntry_, edited.Year1OfBirth);
  TakeNumber(heightEntry_, edited.Height);
  TakeNumber(weightEntry_, edited.Weight);
  TakeChoice(nationalitySelect_, edited.Nationality);
  edited.SurName = ToStdString(surNameEntry_->text());
  edited.FullName = ToStdString(fullNameEntry_->text());
  TakeChoice(skinColorEntry_, edited.SkinColor);
  TakeChoice(hairColorEntry_, edited.HairColor);
  std::string* const roles[] = {&edited.Role1, &edited.Role2, &edited.Role3,
                                &edited.Role4, &edited.Role5, &edited.Role6};
  for (std::size_t i = 0; i < roleSelects_.size(); ++i) TakeChoice(roleSelects_[i], *roles[i]);
  TakeChoice(playerTypeEntry_, edited.PlayerType);
  TakeChoice(nationOfBirthSelect_, edited.NationOfBirth);
  TakeChoice(footSelect_, edited.PreferredFoot);
  // A slider the user never moved keeps the stored rating, even one above 99.
  for (const Rating& r : ratings_) {
    if (r.touched) edited.*(r.field) = r.slider->value();
  }
  return edited;
}

std::optional<models::Player> PlayerDetailsForm::StartSave() {
  Dialogs& dialogs = CurrentDialogs();
  if (const auto refusal = Refusal()) {
    Retire(*refusal);
    dialogs.ShowError(mainWindow_, RefusalText(*refusal));
    return std::nullopt;
  }
  if (saving_ || session_.work().Busy()) {
    dialogs.ShowError(mainWindow_, ShownMessage(functions::Errorf(msg::WorkRunning)));
    return std::nullopt;
  }
  // The first field that fails is named and gets the focus.
  for (const Validated& v : validated_) {
    if (Validate(v)) {
      ensureWidgetVisible(v.entry);
      v.entry->setFocus(Qt::OtherFocusReason);
      dialogs.ShowError(mainWindow_, LabelWith("fix_field", {LabelText(v.nameKey)}));
      return std::nullopt;
    }
  }
  return EditedPlayer();
}

PlayerDetailsForm::SavedWidgets PlayerDetailsForm::Taken() const {
  SavedWidgets taken{Current(), {}};
  for (std::size_t i = 0; i < ratings_.size(); ++i) taken.ratings[i] = ratings_[i].slider->value();
  return taken;
}

void PlayerDetailsForm::Save() {
  const std::optional<models::Player> edited = StartSave();
  if (!edited) return;
  // The loaded data changes only once the write succeeded; a failed write leaves it, and the
  // edits in the form, as they are.
  saving_ = true;
  session_.SavePlayerInBackground(
      position_, *edited,
      [form = QPointer<PlayerDetailsForm>(this), taken = Taken()](functions::Status error) {
        if (!form) return;
        form->saving_ = false;
        form->FinishSave(taken, std::move(error));
      });
}

bool PlayerDetailsForm::SaveNow() {
  const std::optional<models::Player> edited = StartSave();
  if (!edited) return false;
  saving_ = true;
  functions::Status error = session_.SavePlayer(position_, *edited);
  saving_ = false;
  return FinishSave(Taken(), std::move(error));
}

bool PlayerDetailsForm::FinishSave(const SavedWidgets& taken, functions::Status error) {
  Dialogs& dialogs = CurrentDialogs();
  if (error) {
    dialogs.ShowError(mainWindow_, ShownMessage(*error));
    return false;
  }
  player_ = session_.players()->PlayerAt(position_);
  saved_ = taken.snapshot;
  // A slider moved while the save was written still holds an edit.
  for (std::size_t i = 0; i < ratings_.size(); ++i) {
    ratings_[i].touched = ratings_[i].touched && ratings_[i].slider->value() != taken.ratings[i];
  }
  UpdateUnsavedMark();
  ShowChanges();
  // The confirmation box can be turned off; the status bar says it then.
  QSettings settings;
  if (settings.value(QString::fromLatin1(kQuietSavesKey), false).toBool()) {
    if (auto* window = qobject_cast<QMainWindow*>(mainWindow_)) {
      window->statusBar()->showMessage(LabelText("update_player_ok_label"));
    }
  } else if (dialogs.ShowInformationOffer(mainWindow_, LabelText("success_title"),
                                          LabelText("update_player_ok_label"))) {
    settings.setValue(QString::fromLatin1(kQuietSavesKey), true);
  }
  return true;
}

void PlayerDetailsForm::ShowListedAverage(const ListedRatings& listed) {
  chart_->SetListed(listed);
}

void PlayerDetailsForm::PlaceBar() {
  const int height = bar_->sizeHint().height();
  if (viewportMargins().bottom() != height) setViewportMargins(0, 0, 0, height);
  const QRect view = viewport()->geometry();
  bar_->setGeometry(view.left(), view.bottom() + 1, view.width(), height);
  bar_->raise();
}

QSize PlayerDetailsForm::minimumSizeHint() const {
  QSize least = QScrollArea::minimumSizeHint();
  if (bar_ != nullptr) {
    const int frame = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    least.setWidth(std::max(least.width(), bar_->minimumSizeHint().width() + frame));
  }
  return least;
}

void PlayerDetailsForm::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  Reflow(width());
  PlaceBar();
}

bool PlayerDetailsForm::viewportEvent(QEvent* event) {
  // The viewport narrows when the vertical scroll bar comes; the bar follows it.
  if (event->type() == QEvent::Resize) PlaceBar();
  return QScrollArea::viewportEvent(event);
}

PlayerDetailsForm* CreatePlayerDetailsForm(EditorSession& session, std::size_t position,
                                           QWidget* mainWindow) {
  return new PlayerDetailsForm(session, position, mainWindow);
}

}  // namespace ui
