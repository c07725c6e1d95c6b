// The widgets of the details form, each filled from the player the form was built from.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>

#include <algorithm>
#include <tuple>
#include <utility>

#include "document/document.h"
#include "format/player_fields.h"
#include "format/rules.h"
#include "ui/form/details_form.h"
#include "ui/form/form_fields.h"
#include "ui/form/name_rule.h"
#include "ui/form/ratings_chart.h"
#include "ui/form/widgets.h"
#include "ui/window/editor_session.h"

namespace ui {

namespace {

// The fifteen ratings in record order, from the field table; the first four make the average.
const std::vector<RatingSlider>& RatingSliders() {
  static const std::vector<RatingSlider> sliders = [] {
    constexpr std::size_t kCore = 4;
    std::vector<RatingSlider> out;
    for (const functions::PlayerField& field : functions::AllPlayerFields()) {
      if (field.rule != functions::EditRule::Rating) continue;
      std::string base(field.name);
      base[0] = static_cast<char>(base[0] - 'A' + 'a');
      out.push_back({&field, base + "Slider", base + "Label", out.size() < kCore});
    }
    return out;
  }();
  return sliders;
}

QLabel* BoldNumber(const char* objectName, std::int64_t value) {
  return MakeLabel(Name(objectName), QString::number(value), true);
}

}  // namespace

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
}

void PlayerDetailsForm::BuildSelects() {
  using functions::IndexedField;
  const models::Player& p = player_;
  const functions::RecordIndexEntry& entry = session_.players()->Entry(position_);
  // The stored byte of a code field, for a code the tables do not know.
  const auto code = [&entry](IndexedField field) -> std::optional<std::uint8_t> {
    if (!entry.Has(field)) return std::nullopt;
    return entry.Byte(field);
  };
  const std::vector<std::string> nationalityOptions = NationalityOptions();
  const std::vector<std::string> roleOptions = NonEmpty(models::RoleOptions);
  nationalitySelect_ = MakeSelect("nationalitySelect", nationalityOptions, p.Nationality,
                                  code(IndexedField::Nationality));
  nationOfBirthSelect_ = MakeSelect("nationOfBirthSelect", nationalityOptions, p.NationOfBirth,
                                    code(IndexedField::NationOfBirth));
  const std::array<const std::string*, 6> roles = {&p.Role1, &p.Role2, &p.Role3,
                                                   &p.Role4, &p.Role5, &p.Role6};
  static constexpr std::array<const char*, 6> kRoleNames = {
      "role1Entry", "role2Entry", "role3Entry", "role4Entry", "role5Entry", "role6Entry"};
  static constexpr std::array<IndexedField, 6> kRoleFields = {
      IndexedField::Role1, IndexedField::Role2, IndexedField::Role3,
      IndexedField::Role4, IndexedField::Role5, IndexedField::Role6};
  for (std::size_t i = 0; i < roles.size(); ++i) {
    roleSelects_[i] = MakeSelect(kRoleNames[i], roleOptions, *roles[i], code(kRoleFields[i]));
  }
  playerTypeEntry_ = MakeSelect("playerTypeEntry", TableNames(models::Positions), p.PlayerType,
                                code(IndexedField::PlayerType));
  footSelect_ = MakeSelect("footSelect", models::FootOptions, p.PreferredFoot,
                           code(IndexedField::PreferredFoot));
  skinColorEntry_ = MakeSelect("skinColorEntry", TableNames(models::SkinType), p.SkinColor,
                               code(IndexedField::SkinColor));
  hairColorEntry_ = MakeSelect("hairColorEntry", TableNames(models::HairType), p.HairColor,
                               code(IndexedField::HairColor));
}

void PlayerDetailsForm::BuildBirthAndBody() {
  const models::Player& p = player_;
  dayOfBirthEntry_ = MakeEntry("dayOfBirthEntry", QString::number(p.DayOfBirth));
  monthOfBirthEntry_ = MakeEntry("monthOfBirthEntry", QString::number(p.MonthOfBirth));
  year1OfBirthEntry_ = MakeEntry("year1OfBirthEntry", QString::number(p.Year1OfBirth));
  heightEntry_ = MakeEntry("heightEntry", QString::number(p.Height));
  weightEntry_ = MakeEntry("weightEntry", QString::number(p.Weight));
  // Wide enough for what each holds and a digit more, so nothing typed is cut.
  const std::pair<QLineEdit*, int> widths[] = {{dayOfBirthEntry_, 3},
                                               {monthOfBirthEntry_, 3},
                                               {year1OfBirthEntry_, 5},
                                               {heightEntry_, 4},
                                               {weightEntry_, 4}};
  for (const auto& [entry, digits] : widths) {
    const int text = entry->fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('0')));
    entry->setFixedWidth(text + 16);
  }
}

void PlayerDetailsForm::BuildValidation() {
  // The gate checks the entries in this order; the number entry is validated like the
  // other five so that a save never stores a number the record cannot hold.
  validated_ = {{numberEntry_, &functions::ValidateNumberEntry, "field_name_number"},
                {dayOfBirthEntry_, &functions::ValidateDayEntry, "field_name_day"},
                {monthOfBirthEntry_, &functions::ValidateMonthEntry, "field_name_month"},
                {year1OfBirthEntry_, &functions::ValidateYearEntry, "field_name_year"},
                {heightEntry_, &functions::ValidateHeightEntry, "field_name_height"},
                {weightEntry_, &functions::ValidateWeightEntry, "field_name_weight"}};
  // Names are checked against the player as last saved.
  using NameEntry = std::tuple<QLineEdit*, functions::FieldId, const char*>;
  for (const auto& [entry, field, nameKey] :
       {NameEntry{surNameEntry_, functions::FieldId::SurName, "surname_label"},
        NameEntry{fullNameEntry_, functions::FieldId::FullName, "full_name_label"}}) {
    validated_.push_back(
        {entry,
         [this, id = field](std::string_view text) { return CheckNameEntry(id, text, player_); },
         nameKey});
  }
  for (const Validated& v : validated_) {
    connect(v.entry, &QLineEdit::textChanged, this, [this, v] { Validate(v); });
    Validate(v);  // a stored value that breaks its rule is marked from the start
  }
  // A change to one part of the birth date checks the other two against the calendar again.
  for (QLineEdit* part : {dayOfBirthEntry_, monthOfBirthEntry_, year1OfBirthEntry_}) {
    connect(part, &QLineEdit::textChanged, this, [this] {
      for (const Validated& v : validated_) {
        if (v.entry == dayOfBirthEntry_ || v.entry == monthOfBirthEntry_ ||
            v.entry == year1OfBirthEntry_) {
          Validate(v);
        }
      }
    });
  }
}

void PlayerDetailsForm::BuildRatings() {
  chart_ = new RatingsChart;
  RatingValues shown{};
  for (std::size_t i = 0; i < RatingSliders().size(); ++i) {
    const RatingSlider& info = RatingSliders()[i];
    Rating& r = ratings_[i];
    r.info = &info;
    r.field = info.field->number;
    r.slider = new QSlider(Qt::Horizontal);
    r.slider->setObjectName(Name(info.sliderName.c_str()));
    r.slider->setRange(0, 99);
    r.slider->setSingleStep(1);
    r.slider->setPageStep(5);
    // A stored value outside 0..99 stands at the nearest end; the box shows the value.
    const std::int64_t stored = player_.*r.field;
    r.slider->setValue(static_cast<int>(std::clamp<std::int64_t>(stored, 0, 99)));
    r.box = new RatingBox(stored);
    r.box->setObjectName(
        Name(info.sliderName.c_str()).replace(QStringLiteral("Slider"), QStringLiteral("Box")));
    r.label = MakeLabel(Name(info.labelName.c_str()), LabelText(info.field->captionKey), false);
    r.label->setBuddy(r.box);
    shown[i] = static_cast<double>(stored);
    connect(r.slider, &QSlider::valueChanged, this,
            [this, i](int value) { OnRatingChanged(i, value); });
    connect(r.box, &QSpinBox::valueChanged, this,
            [this, i](int value) { OnRatingChanged(i, value); });
    // Typing the value the box already holds (99 over a stored 224) is a change too.
    connect(r.box, &QSpinBox::editingFinished, this, [this, i] {
      Rating& rating = ratings_[i];
      if (rating.box->ShowsStored() &&
          rating.box->text() != QString::number(player_.*rating.field)) {
        OnRatingChanged(i, rating.box->value());
      }
    });
  }
  chart_->SetPlayer(shown);
}

// Keeps the slider and the box of rating `i` in step and everything that shows it.
void PlayerDetailsForm::OnRatingChanged(std::size_t i, int value) {
  Rating& rating = ratings_[i];
  rating.touched = true;
  rating.box->Forget();
  rating.slider->setValue(value);
  rating.box->setValue(value);
  chart_->SetPlayerRating(i, static_cast<double>(value));
  if (rating.info->core) {
    updateAverageRating();
    updatMaxAverage();
  }
  // Typing 99 over a stored 224 moves nothing, and is still an edit.
  UpdateUnsavedMark();
}

void PlayerDetailsForm::BuildSummary() {
  currentAgeLabel_ = MakeLabel(QStringLiteral("currentAgeLabel"), QString(), true);
  averageRating_ = MakeLabel(QStringLiteral("averageRating"), QString(), true);
  maxAverage_ = MakeLabel(QStringLiteral("maxAverage"), QString(), true);
  // The age follows the date typed into the three birth entries once all three hold a
  // valid value; until then it is the stored date's age.
  for (QLineEdit* entry : {dayOfBirthEntry_, monthOfBirthEntry_, year1OfBirthEntry_}) {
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
  saveKey_ = new QShortcut(QKeySequence::Save, this);
  connect(saveKey_, &QShortcut::activated, this, &PlayerDetailsForm::Save);
  revertButton_ = new QPushButton(LabelText("revert_to_original_label"));
  revertButton_->setObjectName(QStringLiteral("revertButton"));
  revertButton_->setEnabled(false);
  connect(revertButton_, &QPushButton::clicked, this, &PlayerDetailsForm::RevertToOriginal);
  changedBytesNote_ =
      MakeLabel(QStringLiteral("changedBytesNote"), LabelText("changed_bytes_note"), false);
  // One line beside the title, however long its text; the whole text is in the tooltip.
  changedBytesNote_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  changedBytesNote_->setToolTip(LabelText("changed_bytes_note"));
  changedBytesNote_->setVisible(false);
  // Once another file is chosen this form's player may be gone or elsewhere.
  connect(&session_, &EditorSession::fileChosen, this, [this] {
    Retire(kStaleFormKey);
    revertButton_->setEnabled(false);
  });
  connect(&session_, &EditorSession::changesFound, this, &PlayerDetailsForm::ShowChanges);
  connect(&session_, &EditorSession::loadFailed, this, &PlayerDetailsForm::UpdateOwnSaveKey);
  // Nothing is saved while long work reads or writes the database.
  connect(&session_.work(), &LongWork::busyChanged, this, [this](bool busy) {
    UpdateOwnSaveKey();
    if (Refusal()) return;
    saveButton_->setEnabled(!busy);
    saveButton_->setToolTip(busy ? LabelText("work_busy_tip") : QString());
    if (busy) {
      revertButton_->setEnabled(false);
    } else {
      ShowChanges();
    }
  });
  if (const auto refusal = Refusal()) Retire(*refusal);
  UpdateOwnSaveKey();
}

}  // namespace ui
