// The widgets of the details form, each filled from the player the form was built from.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>

#include <algorithm>

#include "core/player_fields.h"
#include "core/rules.h"
#include "ui/details_form.h"
#include "ui/editor_session.h"
#include "ui/form_fields.h"
#include "ui/widgets.h"

namespace ui {

namespace {

// Row order matters beyond this table: BuildRatings pairs row i with ratings_[i], and
// SkillsSection cuts ratings_ into three columns of five, so rows 0 to 4 (Speed to Finishing) form
// the first column. Moving a row moves its slider on screen. The last value is true for the four
// ratings whose movement also refreshes the average and the maximum.
constexpr std::array<RatingSlider, 15> kRatings = {{
    {"speed_label", "Speed", "speedSlider", "speedLabel", true},
    {"stamina_label", "Stamina", "staminaSlider", "staminaLabel", true},
    {"aggression_label", "Aggression", "aggressionSlider", "aggressionLabel", true},
    {"quality_label", "Quality", "qualitySlider", "qualityLabel", true},
    {"finishing_label", "Finishing", "finishingSlider", "finishingLabel", false},
    {"dribbling_label", "Dribbling", "dribblingSlider", "dribblingLabel", false},
    {"passing_label", "Passing", "passingSlider", "passingLabel", false},
    {"shooting_label", "Shooting", "shootingSlider", "shootingLabel", false},
    {"tackling_label", "Tackling", "tacklingSlider", "tacklingLabel", false},
    {"handling_label", "Handling", "handlingSlider", "handlingLabel", false},
    {"penalties_label", "Penalties", "penaltiesSlider", "penaltiesLabel", false},
    {"left_corner_label", "LeftCorner", "leftCornerSlider", "leftCornerLabel", false},
    {"right_corner_label", "RightCorner", "rightCornerSlider", "rightCornerLabel", false},
    {"left_free_kick_label", "LeftFreeKick", "leftFreeKickSlider", "leftFreeKickLabel", false},
    {"right_free_kick_label", "RightFreeKick", "rightFreeKickSlider", "rightFreeKickLabel", false},
}};

// The member a numeric field of the core's field list stands for.
std::int64_t models::Player::*NumberField(const char* name) {
  // A name the list lacks gives a null member pointer. BuildRatings applies the result to the
  // player without a check, so each field name in kRatings must belong to a numeric field of that
  // list.
  const functions::PlayerField* field = functions::FindPlayerField(name);
  return field != nullptr ? field->number : nullptr;
}

QLabel* BoldNumber(const char* objectName, std::int64_t value) {
  return MakeLabel(Name(objectName), QString::number(value), true);
}

}  // namespace

// Makes numberEntry_, which BuildValidation connects to, so this has to run before it.
void PlayerDetailsForm::BuildTopFields() {
  const models::Player& p = player_;
  beginLabel_ = MakeLabel(QStringLiteral("beginLabel"), ToQString(p.Begin), true);
  idLabel_ = MakeLabel(QStringLiteral("idLabel"), ToQString(p.Id), true);
  numberEntry_ = MakeEntry("numberEntry", QString::number(p.Number));
  positionLabel_ = BoldNumber("positionLabel", p.Position);
  surNameDigitsLabel_ = BoldNumber("surNameDigitsLabel", p.SurNameDigits);
  fullNameDigitsLabel_ = BoldNumber("fullNameDigitsLabel", p.FullNameDigits);
  surNameEntry_ = MakeEntry("surNameEntry", ToQString(p.SurName));
  fullNameEntry_ = MakeEntry("fullNameEntry", ToQString(p.FullName));
  // Disabled entries still show their text but take no typing, so both names are for display only.
  surNameEntry_->setEnabled(false);
  fullNameEntry_->setEnabled(false);
}

void PlayerDetailsForm::BuildSelects() {
  const models::Player& p = player_;
  // Built once and used for both selects below, so nationality and nation of birth offer the same
  // choices.
  const std::vector<std::string> nationalityOptions = NationalityOptions();
  const std::vector<std::string> roleOptions = NonEmpty(models::RoleOptions);
  nationalitySelect_ = MakeSelect("nationalitySelect", nationalityOptions, p.Nationality);
  nationOfBirthSelect_ = MakeSelect("nationOfBirthSelect", nationalityOptions, p.NationOfBirth);
  // Role i, kRoleNames[i] and roleSelects_[i] must stay in step. For i = 2 the value comes from
  // Role3, the select is named "role3Entry", and RolesSection shows it under role_3_label.
  const std::array<const std::string*, 6> roles = {&p.Role1, &p.Role2, &p.Role3,
                                                   &p.Role4, &p.Role5, &p.Role6};
  static constexpr std::array<const char*, 6> kRoleNames = {
      "role1Entry", "role2Entry", "role3Entry", "role4Entry", "role5Entry", "role6Entry"};
  for (std::size_t i = 0; i < roles.size(); ++i) {
    roleSelects_[i] = MakeSelect(kRoleNames[i], roleOptions, *roles[i]);
  }
  playerTypeEntry_ = MakeSelect("playerTypeEntry", TableNames(models::Positions), p.PlayerType);
  footSelect_ = MakeSelect("footSelect", models::FootOptions, p.PreferredFoot);
  skinColorEntry_ = MakeSelect("skinColorEntry", TableNames(models::SkinType), p.SkinColor);
  hairColorEntry_ = MakeSelect("hairColorEntry", TableNames(models::HairType), p.HairColor);
}

// BuildValidation connects to all five entries and BuildSummary to the three birth entries, so
// this must run before both.
void PlayerDetailsForm::BuildBirthAndBody() {
  const models::Player& p = player_;
  dayOfBirthEntry_ = MakeEntry("dayOfBirthEntry", QString::number(p.DayOfBirth));
  monthOfBirthEntry_ = MakeEntry("monthOfBirthEntry", QString::number(p.MonthOfBirth));
  year1OfBirthEntry_ = MakeEntry("year1OfBirthEntry", QString::number(p.Year1OfBirth));
  heightEntry_ = MakeEntry("heightEntry", QString::number(p.Height));
  weightEntry_ = MakeEntry("weightEntry", QString::number(p.Weight));
}

void PlayerDetailsForm::BuildValidation() {
  // The gate checks the entries in this order; the number entry is validated like the
  // other five so that a save never stores a number the record cannot hold.
  validated_ = {{numberEntry_, &functions::ValidateNumberEntry},
                {dayOfBirthEntry_, &functions::ValidateDayEntry},
                {monthOfBirthEntry_, &functions::ValidateMonthEntry},
                {year1OfBirthEntry_, &functions::ValidateYearEntry},
                {heightEntry_, &functions::ValidateHeightEntry},
                {weightEntry_, &functions::ValidateWeightEntry}};
  for (const Validated& v : validated_) {
    // The lambda copies v, the entry pointer and its rule together, because the loop's reference
    // is gone by the time the text changes.
    connect(v.entry, &QLineEdit::textChanged, this, [this, v] { Validate(v); });
    Validate(v);  // a stored value that breaks its rule is marked from the start
  }
}

void PlayerDetailsForm::BuildRatings() {
  for (std::size_t i = 0; i < kRatings.size(); ++i) {
    const RatingSlider& info = kRatings[i];
    Rating& r = ratings_[i];
    // kRatings has static storage, so this pointer stays valid for the life of the form.
    r.info = &info;
    r.field = NumberField(info.fieldName);
    r.slider = new QSlider(Qt::Horizontal);
    r.slider->setObjectName(Name(info.sliderName));
    r.slider->setRange(0, 99);
    r.slider->setSingleStep(1);
    // Arrow keys move a rating by 1 and the page keys by 5.
    r.slider->setPageStep(5);
    // A stored value outside 0..99 stands at the nearest end; the label keeps the value.
    const std::int64_t stored = player_.*r.field;
    // The clamp works on the 64-bit value before the cast, so a huge number cannot wrap into
    // range. A stored 120 puts the slider at 99 while the label below still reads 120.
    r.slider->setValue(static_cast<int>(std::clamp<std::int64_t>(stored, 0, 99)));
    r.label = MakeLabel(Name(info.labelName), CaptionAndNumber(info.key, stored), false);
    // Connected only after setValue, so placing the slider at its stored value does not count as a
    // touch and does not overwrite the label. After a user's move the label follows the slider.
    // Moving back to the first position leaves touched set, since this handler only ever sets it.
    connect(r.slider, &QSlider::valueChanged, this, [this, i](int value) {
      Rating& rating = ratings_[i];
      rating.touched = true;
      rating.label->setText(CaptionAndNumber(rating.info->key, value));
      if (rating.info->core) {
        updateAverageRating();
        updatMaxAverage();
      }
    });
  }
}

// Needs the birth entries to exist. The three labels start empty and get their first text from the
// update calls at the end.
void PlayerDetailsForm::BuildSummary() {
  currentAgeLabel_ = MakeLabel(QStringLiteral("currentAgeLabel"), QString(), true);
  averageRating_ = MakeLabel(QStringLiteral("averageRating"), QString(), true);
  maxAverage_ = MakeLabel(QStringLiteral("maxAverage"), QString(), true);
  // The age follows the date typed into the three birth entries once all three hold a
  // valid value; until then it is the stored date's age.
  for (QLineEdit* entry : {dayOfBirthEntry_, monthOfBirthEntry_, year1OfBirthEntry_}) {
    // A birth edit refreshes the age and the maximum but not the average, which the core sliders
    // refresh.
    connect(entry, &QLineEdit::textChanged, this, [this] {
      updateAge();
      updatMaxAverage();
    });
  }
  updateAge();
  updateAverageRating();
  updatMaxAverage();
}

void PlayerDetailsForm::BuildSaveButton() {
  saveButton_ = new QPushButton(LabelText("save_changes_label"));
  saveButton_->setObjectName(QStringLiteral("saveButton"));
  saveButton_->setDefault(true);
  saveButton_->setCursor(Qt::PointingHandCursor);
  connect(saveButton_, &QPushButton::clicked, this, &PlayerDetailsForm::Save);
  // The shortcut calls Save directly instead of clicking the button, so disabling saveButton_
  // alone would not stop it. Any refusal therefore has to be decided inside Save. With Qt's
  // default context it works wherever the focus is in the form's window.
  auto* saveShortcut = new QShortcut(QKeySequence::Save, this);
  connect(saveShortcut, &QShortcut::activated, this, &PlayerDetailsForm::Save);
  revertButton_ = new QPushButton(LabelText("revert_to_original_label"));
  revertButton_->setObjectName(QStringLiteral("revertButton"));
  revertButton_->setEnabled(false);
  connect(revertButton_, &QPushButton::clicked, this, &PlayerDetailsForm::RevertToOriginal);
  changedBytesNote_ =
      MakeLabel(QStringLiteral("changedBytesNote"), LabelText("changed_bytes_note"), false);
  changedBytesNote_->setWordWrap(true);
  // Hidden from the start; Assemble still gives it a fixed place under the first title.
  changedBytesNote_->setVisible(false);
  // Once another file is chosen this form's player may be gone or elsewhere.
  connect(&session_, &EditorSession::fileChosen, this, [this] {
    // Retire carries the reason for refusing a save; the revert button is switched off separately
    // here. With the form as the connection's context, the handler goes away when the form is
    // destroyed.
    Retire(kStaleFormMessage);
    revertButton_->setEnabled(false);
  });
  // The signal reports only choices made from now on. A form built while the list is already out
  // of step with the chosen file would miss it, so that case is checked once here.
  if (!session_.ListIsCurrent()) Retire(kListNotCurrentMessage);
}

}  // namespace ui
