/*
 * Builds the scrollable form that edits one player, and saves the edits to the shared list and the
 * file. The constructor copies the record found at a position in State().players, notes the load
 * generation and runs Build, which creates and connects the widgets before Assemble places them.
 * While the user edits, the entries are checked against their rules, and the age, average and
 * maximum average are recomputed from widgets and stored values. Save first makes sure that the
 * position still belongs to the same loaded list and that the entries pass, then copies the values
 * into the shared record and updates the file from it.
 */
#include "ui/details_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/function.h"
#include "core/labels.h"
#include "core/rules.h"
#include "ui/dialogs.h"
#include "ui/state.h"
#include "ui/widgets.h"
#include "core/model.h"

namespace functions {

namespace {

using models::Player;

// Ties one rating field to its caption key and widget names. The pointer to member lets the same
// loops read and write all the ratings.
struct RatingSpec {
  const char* key;
  std::int64_t Player::*field;
  const char* sliderName;
  const char* labelName;
  bool core;  // one of the four that make the average
};

// The order is part of the logic. updateAverageRating reads indices 0 to 3 as the core four, so
// those must stay first, and Assemble cuts the table into columns of five: speed starts the first,
// dribbling the second and penalties the third. A new row also needs the size of `ratings_` and
// the column loops changed.
constexpr std::array<RatingSpec, 15> kRatings = {{
    {"speed_label", &Player::Speed, "speedSlider", "speedLabel", true},
    {"stamina_label", &Player::Stamina, "staminaSlider", "staminaLabel", true},
    {"aggression_label", &Player::Aggression, "aggressionSlider", "aggressionLabel", true},
    {"quality_label", &Player::Quality, "qualitySlider", "qualityLabel", true},
    {"finishing_label", &Player::Finishing, "finishingSlider", "finishingLabel", false},
    {"dribbling_label", &Player::Dribbling, "dribblingSlider", "dribblingLabel", false},
    {"passing_label", &Player::Passing, "passingSlider", "passingLabel", false},
    {"shooting_label", &Player::Shooting, "shootingSlider", "shootingLabel", false},
    {"tackling_label", &Player::Tackling, "tacklingSlider", "tacklingLabel", false},
    {"handling_label", &Player::Handling, "handlingSlider", "handlingLabel", false},
    {"penalties_label", &Player::Penalties, "penaltiesSlider", "penaltiesLabel", false},
    {"left_corner_label", &Player::LeftCorner, "leftCornerSlider", "leftCornerLabel", false},
    {"right_corner_label", &Player::RightCorner, "rightCornerSlider", "rightCornerLabel", false},
    {"left_free_kick_label", &Player::LeftFreeKick, "leftFreeKickSlider", "leftFreeKickLabel",
     false},
    {"right_free_kick_label", &Player::RightFreeKick, "rightFreeKickSlider", "rightFreeKickLabel",
     false},
}};

using EntryRule = Status (*)(std::string_view);

QString Name(const char* objectName) {
  return QString::fromLatin1(objectName);
}

// "%s: %d" with a caption and a number.
QString CaptionAndNumber(std::string_view key, std::int64_t value) {
  return LabelText(key) + QStringLiteral(": ") + QString::number(value);
}

// Keeps the table's order, and repeated names too, unlike NationalityOptions.
std::vector<std::string> TableNames(const models::CodeTable& table) {
  std::vector<std::string> names;
  for (const auto& entry : table.Entries()) {
    if (!entry.name.empty()) names.push_back(entry.name);
  }
  return names;
}

// Leaves out the "XXX" entry, so a record holding that text shows the placeholder, and Save keeps
// the text unless the user picks a nation.
std::vector<std::string> NationalityOptions() {
  std::vector<std::string> names;
  for (const auto& entry : models::Nations.Entries()) {
    if (!entry.name.empty() && entry.name != "XXX") names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end());  // byte-wise
  // std::unique drops only neighbouring repeats, so the sort has to come first.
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

// A select over `options` with the record's text chosen when it is one of them exactly;
// otherwise nothing is chosen and the placeholder shows.
QComboBox* MakeSelect(const char* objectName, const std::vector<std::string>& options,
                      const std::string& current) {
  auto* select = new QComboBox;
  select->setObjectName(Name(objectName));
  select->setPlaceholderText(QStringLiteral("(Select one)"));
  int chosen = -1;
  for (const auto& option : options) {
    // The count before adding is the index the new item will get. If an option occurs twice, the
    // last one wins.
    if (option == current) chosen = select->count();
    select->addItem(ToQString(option));
  }
  // Set after the loop, so the result does not depend on what the box selects by itself while
  // items are added; -1 clears the choice.
  select->setCurrentIndex(chosen);
  return select;
}

QLineEdit* MakeEntry(const char* objectName, const QString& text) {
  auto* entry = new QLineEdit(text);
  entry->setObjectName(Name(objectName));
  return entry;
}

// Wraps a layout in a widget so that it can go into a grid cell. Setting the layout makes the new
// widget the parent of the widgets in it, which are created without one.
QWidget* Cell(QLayout* layout) {
  auto* cell = new QWidget;
  layout->setContentsMargins(0, 0, 0, 0);
  cell->setLayout(layout);
  return cell;
}

// A grid of `columns` equal columns filled row by row with `cells`.
QWidget* EqualGrid(const char* objectName, int columns, const std::vector<QWidget*>& cells,
                   Qt::Alignment alignment = Qt::AlignTop) {
  auto* container = new QWidget;
  container->setObjectName(Name(objectName));
  auto* grid = new QGridLayout(container);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(18);
  for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int n = static_cast<int>(i);
    // Integer division gives the row and the remainder the column: with 3 columns, cell 4 lands in
    // row 1, column 1.
    grid->addWidget(cells[i], n / columns, n % columns, alignment);
  }
  return container;
}

// Each pair is a caption key and the field beside it. The object name goes to the form layout, not
// to the widget returned.
QWidget* FormCell(const char* objectName,
                  const std::vector<std::pair<const char*, QWidget*>>& rows) {
  auto* form = new QFormLayout;
  form->setObjectName(Name(objectName));
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (const auto& [key, field] : rows) form->addRow(LabelText(key), field);
  auto* box = new QVBoxLayout;
  box->addLayout(form);
  return Cell(box);
}

QLabel* SectionTitle(const char* objectName, std::string_view key) {
  QLabel* title = MakeLabel(Name(objectName), LabelText(key), true);
  QFont font = title->font();
  // Scales the label's own font, so titles follow the base size: 12 points become 15.
  font.setPointSizeF(font.pointSizeF() * 1.25);
  title->setFont(font);
  return title;
}

// The selectors depend on strings set elsewhere: `invalid` is the property that Validate sets, and
// `saveButton` is the object name given in Build. Renaming one side alone drops the styling
// without an error.
constexpr const char* kFormStyle =
    "QLineEdit[invalid=\"true\"] { border: 2px solid #d32f2f; border-radius: 3px;"
    " background-color: #fff3f3; }"
    "QPushButton#saveButton { background-color: #1f6fd1; color: white; font-weight: bold;"
    " padding: 7px 22px; border: 1px solid #18589f; border-radius: 4px; }"
    "QPushButton#saveButton:hover { background-color: #2b7de4; }"
    "QPushButton#saveButton:pressed { background-color: #18589f; }"
    "QPushButton#saveButton:disabled { background-color: #a9b8c9; border-color: #a9b8c9;"
    " color: #eef2f6; }";

// Edits stay in the widgets until Save. `player_` is a private copy for display and fallback
// values, while Save looks the record up again in the shared list.
class DetailsForm final : public QScrollArea {
 public:
  // `playerID` is a position in State().players and must be in range, because the copy of the
  // record is taken with an unchecked index. The generation is read along with it, so that Save
  // can tell later whether the position still refers to the same list.
  DetailsForm(std::size_t playerID, QWidget* mainWindow)
      : playerID_(playerID),
        mainWindow_(mainWindow),
        player_(State().players[playerID]),
        generation_(State().loadGeneration) {
    setObjectName(QStringLiteral("playerDetailsForm"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QString::fromLatin1(kFormStyle));
    Build();
  }

 private:
  // The widgets and edit state of one rating. `touched` is needed because the slider's value alone
  // cannot tell an edit from a stored value that was clamped.
  struct Rating {
    const RatingSpec* spec = nullptr;
    QSlider* slider = nullptr;
    QLabel* label = nullptr;
    bool touched = false;  // moved since the form was built
  };
  // An entry and the rule its text must pass; the rule returns an error, or nothing when the text
  // is fine.
  struct Validated {
    QLineEdit* entry;
    EntryRule rule;
  };

  // The order of the steps matters. The entries exist before their rules are connected, the
  // ratings before the average is computed, the save button before Retire can disable it, and all
  // the widgets before Assemble places them.
  void Build() {
    const Player& p = player_;
    // Top values and names.
    beginLabel_ = MakeLabel(QStringLiteral("beginLabel"), ToQString(p.Begin), true);
    idLabel_ = MakeLabel(QStringLiteral("idLabel"), ToQString(p.Id), true);
    numberEntry_ = MakeEntry("numberEntry", QString::number(p.Number));
    positionLabel_ = MakeLabel(QStringLiteral("positionLabel"), QString::number(p.Position), true);
    surNameDigitsLabel_ =
        MakeLabel(QStringLiteral("surNameDigitsLabel"), QString::number(p.SurNameDigits), true);
    fullNameDigitsLabel_ =
        MakeLabel(QStringLiteral("fullNameDigitsLabel"), QString::number(p.FullNameDigits), true);
    const std::vector<std::string> nationalityOptions = NationalityOptions();
    const std::vector<std::string> roleOptions = NonEmpty(models::RoleOptions);
    nationalitySelect_ = MakeSelect("nationalitySelect", nationalityOptions, p.Nationality);
    surNameEntry_ = MakeEntry("surNameEntry", ToQString(p.SurName));
    fullNameEntry_ = MakeEntry("fullNameEntry", ToQString(p.FullName));
    // The names cannot be edited here, but Save still writes the text of both entries back to the
    // record.
    surNameEntry_->setEnabled(false);
    fullNameEntry_->setEnabled(false);
    nationOfBirthSelect_ = MakeSelect("nationOfBirthSelect", nationalityOptions, p.NationOfBirth);
    const std::array<const std::string*, 6> roles = {&p.Role1, &p.Role2, &p.Role3,
                                                     &p.Role4, &p.Role5, &p.Role6};
    static constexpr std::array<const char*, 6> kRoleNames = {
        "role1Entry", "role2Entry", "role3Entry", "role4Entry", "role5Entry", "role6Entry"};
    // Index i stands for role i + 1 here, in Assemble and in Save.
    for (std::size_t i = 0; i < roles.size(); ++i) {
      roleSelects_[i] = MakeSelect(kRoleNames[i], roleOptions, *roles[i]);
    }
    // Birth, height and weight.
    dayOfBirthEntry_ = MakeEntry("dayOfBirthEntry", QString::number(p.DayOfBirth));
    monthOfBirthEntry_ = MakeEntry("monthOfBirthEntry", QString::number(p.MonthOfBirth));
    year1OfBirthEntry_ = MakeEntry("year1OfBirthEntry", QString::number(p.Year1OfBirth));
    heightEntry_ = MakeEntry("heightEntry", QString::number(p.Height));
    weightEntry_ = MakeEntry("weightEntry", QString::number(p.Weight));
    playerTypeEntry_ = MakeSelect("playerTypeEntry", TableNames(models::Positions), p.PlayerType);
    footSelect_ = MakeSelect("footSelect", models::FootOptions, p.PreferredFoot);
    skinColorEntry_ = MakeSelect("skinColorEntry", TableNames(models::SkinType), p.SkinColor);
    hairColorEntry_ = MakeSelect("hairColorEntry", TableNames(models::HairType), p.HairColor);

    // The gate checks the entries in this order; the number entry is validated like the
    // other five so that a save never stores a number the record cannot hold.
    validated_ = {
        {numberEntry_, &ValidateNumberEntry},      {dayOfBirthEntry_, &ValidateDayEntry},
        {monthOfBirthEntry_, &ValidateMonthEntry}, {year1OfBirthEntry_, &ValidateYearEntry},
        {heightEntry_, &ValidateHeightEntry},      {weightEntry_, &ValidateWeightEntry}};
    for (const Validated& v : validated_) {
      // The lambda holds its own copy of `v`, since the loop reference is gone by the time the
      // signal fires.
      connect(v.entry, &QLineEdit::textChanged, this, [this, v] { Validate(v); });
      Validate(v);  // a stored value that breaks its rule is marked from the start
    }

    BuildRatings();

    currentAgeLabel_ = MakeLabel(QStringLiteral("currentAgeLabel"), QString(), true);
    averageRating_ = MakeLabel(QStringLiteral("averageRating"), QString(), true);
    maxAverage_ = MakeLabel(QStringLiteral("maxAverage"), QString(), true);
    // The age follows the date typed into the three birth entries once all three hold a
    // valid value; until then it is the stored date's age.
    for (QLineEdit* entry : {dayOfBirthEntry_, monthOfBirthEntry_, year1OfBirthEntry_}) {
      // The age goes first because the maximum average is computed from the `age_` it stores.
      // ValidNumber applies the rules itself, so this does not rely on the marking done by
      // Validate.
      connect(entry, &QLineEdit::textChanged, this, [this] {
        updateAge();
        updatMaxAverage();
      });
    }
    // The first two calls fill `age_` and `avg_`, which the third reads; run earlier, it would
    // show a result for zeros.
    updateAge();
    updateAverageRating();
    updatMaxAverage();

    saveButton_ = new QPushButton(LabelText("save_changes_label"));
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    saveButton_->setDefault(true);
    saveButton_->setCursor(Qt::PointingHandCursor);
    connect(saveButton_, &QPushButton::clicked, this, [this] { Save(); });
    // The shortcut calls Save directly and still works when the button is disabled, so Save
    // repeats the checks itself.
    auto* saveShortcut = new QShortcut(QKeySequence::Save, this);
    connect(saveShortcut, &QShortcut::activated, this, [this] { Save(); });
    // Shares this form's button with other code through the UI state. The widget tree owns it, so
    // the pointer must not be used once the form is gone.
    State().detailsSaveButton = saveButton_;
    // A form opened on a list that is no longer current can be read, but its button is disabled
    // from the start.
    if (!LoadedListIsCurrent()) Retire(kListNotCurrentMessage);

    Assemble();
  }

  // Fills `ratings_` in the order of kRatings, so one index serves both arrays.
  void BuildRatings() {
    for (std::size_t i = 0; i < kRatings.size(); ++i) {
      const RatingSpec& spec = kRatings[i];
      Rating& r = ratings_[i];
      // The pointer stays valid because kRatings has static storage.
      r.spec = &spec;
      r.slider = new QSlider(Qt::Horizontal);
      r.slider->setObjectName(Name(spec.sliderName));
      r.slider->setRange(0, 99);
      r.slider->setSingleStep(1);
      r.slider->setPageStep(5);
      // A stored value outside 0..99 stands at the nearest end; the label keeps the value.
      const std::int64_t stored = player_.*spec.field;
      r.slider->setValue(static_cast<int>(std::clamp<std::int64_t>(stored, 0, 99)));
      r.label = MakeLabel(Name(spec.labelName), CaptionAndNumber(spec.key, stored), false);
      // Connected after setValue, so placing the slider does not count as a move. A stored 120
      // puts the slider at 99, the label still says 120 and `touched` stays false; dragging to 80
      // sets it, and a save then stores 80. The lambda captures the index and looks the rating up
      // in the member array.
      connect(r.slider, &QSlider::valueChanged, this, [this, i](int value) {
        Rating& rating = ratings_[i];
        rating.touched = true;
        rating.label->setText(CaptionAndNumber(rating.spec->key, value));
        // The other eleven ratings do not enter the average, so moving one changes just its own
        // label.
        if (rating.spec->core) {
          updateAverageRating();
          updatMaxAverage();
        }
      });
    }
  }

  // Places the widgets that Build made and adds the captions, titles and dividers. Adding them to
  // layouts gives them parents, so the widget tree deletes them with the form. A field created in
  // Build but not added here would have no parent and would not appear in the form.
  void Assemble() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("formContent"));
    auto* formLayout = new QVBoxLayout(content);
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setContentsMargins(16, 12, 16, 12);
    formLayout->setSpacing(8);

    formLayout->addWidget(SectionTitle("detailsHeader", "player_details_label"));
    auto topCell = [](const char* key, QWidget* value) {
      auto* box = new QHBoxLayout;
      box->addWidget(new QLabel(LabelText(key)));
      // Stretch 1 gives the spare width to the value, while the caption keeps its natural size.
      box->addWidget(value, 1);
      return Cell(box);
    };
    formLayout->addWidget(EqualGrid(
        "topFieldsContainer", 4,
        {topCell("begin_label", beginLabel_), topCell("id_label", idLabel_),
         topCell("number_label", numberEntry_), topCell("position_label", positionLabel_)}));
    formLayout->addWidget(
        EqualGrid("nameGrid", 2,
                  {FormCell("nameDetails1", {{"surname_digits_label", surNameDigitsLabel_},
                                             {"full_name_digits_label", fullNameDigitsLabel_},
                                             {"nationality_label", nationalitySelect_}}),
                   FormCell("nameDetails2", {{"surname_label", surNameEntry_},
                                             {"full_name_label", fullNameEntry_},
                                             {"nation_of_birth_label", nationOfBirthSelect_}})}));
    formLayout->addWidget(MakeDivider(QStringLiteral("dividerContainer"), QStringLiteral("redLine"),
                                      QColor(255, 0, 0, 255)));

    formLayout->addWidget(SectionTitle("roleHeader", "player_roles_label"));
    formLayout->addWidget(EqualGrid(
        "roleGrid", 3,
        {FormCell("roleDetails",
                  {{"role_1_label", roleSelects_[0]}, {"role_2_label", roleSelects_[1]}}),
         FormCell("roleDetails2",
                  {{"role_3_label", roleSelects_[2]}, {"role_4_label", roleSelects_[3]}}),
         FormCell("roleDetails3",
                  {{"role_5_label", roleSelects_[4]}, {"role_6_label", roleSelects_[5]}})}));
    formLayout->addWidget(MakeDivider(QStringLiteral("dividerContainer2"),
                                      QStringLiteral("redLine2"), QColor(255, 0, 0, 255)));

    formLayout->addWidget(SectionTitle("physicalHeader", "physical_attributes_label"));
    auto single = [](QWidget* item) {
      auto* box = new QVBoxLayout;
      box->addWidget(item);
      return Cell(box);
    };
    // Seven cells in seven columns make a single row, with a caption before the birth entries and
    // another before height and weight.
    formLayout->addWidget(
        EqualGrid("basicGrid", 7,
                  {single(new QLabel(LabelText("day_of_birth_label"))), single(dayOfBirthEntry_),
                   single(monthOfBirthEntry_), single(year1OfBirthEntry_),
                   single(new QLabel(LabelText("height_weight_label"))), single(heightEntry_),
                   single(weightEntry_)},
                  Qt::AlignVCenter));
    formLayout->addWidget(EqualGrid(
        "physicalGrid", 2,
        {FormCell("playerTypeDetails",
                  {{"player_type_label", playerTypeEntry_}, {"preferred_foot_label", footSelect_}}),
         FormCell("physicalDetails",
                  {{"skin_label", skinColorEntry_}, {"hair_label", hairColorEntry_}})}));
    formLayout->addWidget(MakeDivider(QStringLiteral("dividerContainer3"),
                                      QStringLiteral("greenLine"), QColor(60, 179, 113, 255)));

    formLayout->addWidget(SectionTitle("skillsHeader", "player_skills_label"));
    std::vector<QWidget*> skillCells;
    for (std::size_t column = 0; column < 3; ++column) {
      auto* box = new QVBoxLayout;
      box->setSpacing(2);
      for (std::size_t row = 0; row < 5; ++row) {
        // Walks the table column by column, not row by row: column 1, row 2 is index 7, the
        // shooting rating.
        const Rating& r = ratings_[column * 5 + row];
        box->addWidget(r.label);
        box->addWidget(r.slider);
        // Space goes between ratings, not after the fifth, which ends the column.
        if (row < 4) box->addSpacing(4);
      }
      skillCells.push_back(Cell(box));
    }
    formLayout->addWidget(EqualGrid("skillsGrid", 3, skillCells));
    formLayout->addWidget(MakeDivider(QStringLiteral("dividerContainer4"),
                                      QStringLiteral("greenLine2"), QColor(60, 179, 113, 255)));

    auto* saveContainer = new QWidget;
    saveContainer->setObjectName(QStringLiteral("saveContainer"));
    auto* saveRow = new QHBoxLayout(saveContainer);
    saveRow->setContentsMargins(0, 0, 0, 0);
    saveRow->addWidget(currentAgeLabel_);
    saveRow->addStretch(1);
    saveRow->addWidget(averageRating_);
    saveRow->addStretch(1);
    saveRow->addWidget(maxAverage_);
    saveRow->addStretch(1);
    saveRow->addWidget(saveButton_);
    saveRow->addStretch(1);
    formLayout->addWidget(saveContainer);
    // Takes up spare height, so the sections stay together at the top when the window is taller
    // than the form.
    formLayout->addStretch(1);

    // The scroll area takes ownership of the content. QScrollArea needs the layout in place before
    // this call, so it stays last.
    setWidget(content);
  }

  // Runs the entry's rule on its text, marks the entry and puts the message in its tooltip
  // while the text fails.
  Status Validate(const Validated& v) {
    // A Status with a value is an error, so having a value means the text failed.
    Status status = v.rule(ToStdString(v.entry->text()));
    const bool invalid = status.has_value();
    // A style sheet does not react to a changed property by itself, so the entry is unpolished and
    // polished again. This is done only when the state flips; an unset property reads as false, so
    // an entry that starts out valid is left alone.
    if (v.entry->property("invalid").toBool() != invalid) {
      v.entry->setProperty("invalid", invalid);
      v.entry->style()->unpolish(v.entry);
      v.entry->style()->polish(v.entry);
    }
    v.entry->setToolTip(invalid ? ToQString(status->message) : QString());
    return status;
  }

  // The value an entry's text stands for, when it is not empty and passes its rule.
  std::optional<std::int64_t> ValidNumber(QLineEdit* entry, EntryRule rule) const {
    const std::string text = ToStdString(entry->text());
    // Empty text is turned away before the rule is asked, whatever the rule makes of it. The rule
    // returns an error as a true value, so `rule(text)` means failure.
    if (text.empty() || rule(text)) return std::nullopt;
    return ParseWholeNumber(text);
  }

  void updateAge() {
    const auto day = ValidNumber(dayOfBirthEntry_, &ValidateDayEntry);
    const auto month = ValidNumber(monthOfBirthEntry_, &ValidateMonthEntry);
    const auto year = ValidNumber(year1OfBirthEntry_, &ValidateYearEntry);
    // The three parts are used together or not at all. If the day is cleared while a new year is
    // typed, the whole stored date is used, not a mix of typed and stored parts.
    const std::string birth =
        (day && month && year)
            ? BirthDateText(*year, *month, *day)
            : BirthDateText(player_.Year1OfBirth, player_.MonthOfBirth, player_.DayOfBirth);
    // Kept in a member because updatMaxAverage needs it when a slider moves and the date does not.
    age_ = CalculateAge(birth);
    currentAgeLabel_->setText(LabelText("age_label") + QLatin1Char(' ') + QString::number(age_));
  }

  // The rating a save would store: the slider's value once moved, the stored value before.
  std::int64_t Effective(std::size_t i) const {
    const Rating& r = ratings_[i];
    // A stored 120 counts as 120 in the average until its slider is moved, although the slider
    // stands at 99.
    return r.touched ? r.slider->value() : player_.*(r.spec->field);
  }

  void updateAverageRating() {
    // Indices 0 to 3 are speed, stamina, aggression and quality, the rows marked `core` in
    // kRatings.
    avg_ = AverageRating(static_cast<double>(Effective(0)), static_cast<double>(Effective(1)),
                         static_cast<double>(Effective(2)), static_cast<double>(Effective(3)));
    averageRating_->setText(CaptionAndNumber("average_label", avg_));
  }

  // Works from the cached `age_` and `avg_`, so call it after whichever of them has been updated.
  void updatMaxAverage() {
    maxAverage_->setText(CaptionAndNumber("max_average_label", CalcMaxAvg(age_, avg_)));
  }

  // Disables the save for good and says why on the button.
  void Retire(std::string_view why) {
    // Nothing in the form enables the button again; a new form is needed to save.
    saveButton_->setEnabled(false);
    saveButton_->setToolTip(ToQString(why));
  }

  // The checks come before the first write to the record, so a refused save leaves the shared list
  // and the file as they were.
  void Save() {
    UiState& s = State();
    Dialogs& dialogs = CurrentDialogs();
    // The position means something only in the list it came from. If position 12 was opened in
    // generation 3 and the state is now at 4, position 12 may be another player, and saving would
    // overwrite the wrong record. The size test guards the index used below.
    if (generation_ != s.loadGeneration || playerID_ >= s.players.size()) {
      Retire(kStaleFormMessage);
      dialogs.ShowError(mainWindow_, ToQString(kStaleFormMessage));
      return;
    }
    // Asked again at each save, because the answer may have changed since Build.
    if (!LoadedListIsCurrent()) {
      Retire(kListNotCurrentMessage);
      dialogs.ShowError(mainWindow_, ToQString(kListNotCurrentMessage));
      return;
    }
    for (const Validated& v : validated_) {
      // Stops at the first entry that fails. The others need no pass here to be marked, as they
      // are checked whenever their text changes.
      if (Validate(v)) {
        dialogs.ShowError(mainWindow_, ToQString(kFixValidationMessage));
        return;
      }
    }

    // A reference into the shared list, so the assignments below change the record the rest of the
    // program sees.
    Player& target = s.players[playerID_];
    auto number = [](QLineEdit* entry, std::int64_t& field) {
      // Text that does not parse as a number, such as an empty entry whose rule accepts it, leaves
      // the stored value in place.
      if (auto value = ParseWholeNumber(ToStdString(entry->text()))) field = *value;
    };
    number(numberEntry_, target.Number);
    number(dayOfBirthEntry_, target.DayOfBirth);
    number(monthOfBirthEntry_, target.MonthOfBirth);
    number(year1OfBirthEntry_, target.Year1OfBirth);
    number(heightEntry_, target.Height);
    number(weightEntry_, target.Weight);

    // A select with nothing chosen leaves its field as it was.
    auto choice = [](QComboBox* select, std::string& field) {
      // A stored text missing from the options gives index -1, so it survives a save instead of
      // being replaced by an empty string.
      if (select->currentIndex() >= 0) field = ToStdString(select->currentText());
    };
    choice(nationalitySelect_, target.Nationality);
    target.SurName = ToStdString(surNameEntry_->text());
    target.FullName = ToStdString(fullNameEntry_->text());
    choice(skinColorEntry_, target.SkinColor);
    choice(hairColorEntry_, target.HairColor);
    choice(roleSelects_[0], target.Role1);
    choice(roleSelects_[1], target.Role2);
    choice(roleSelects_[2], target.Role3);
    choice(roleSelects_[3], target.Role4);
    choice(roleSelects_[4], target.Role5);
    choice(roleSelects_[5], target.Role6);
    choice(playerTypeEntry_, target.PlayerType);
    choice(nationOfBirthSelect_, target.NationOfBirth);
    choice(footSelect_, target.PreferredFoot);

    // A slider the user never moved keeps the stored rating, even one above 99.
    for (const Rating& r : ratings_) {
      // `touched` is not cleared after a save, so later saves from this form write the slider's
      // value again.
      if (r.touched) target.*(r.spec->field) = r.slider->value();
    }
    // Counted once the record in memory has changed, before the result of the file update is
    // known.
    ++s.playersRevision;

    // The file update gets its own copy of the finished record, not the reference into the shared
    // list.
    if (Status error = UpdatePlayerInFile(s.toModifyFilename, Player(target))) {
      dialogs.ShowError(mainWindow_, ToQString(error->message));
      return;
    }
    dialogs.ShowInformation(mainWindow_, QStringLiteral("Success"),
                            LabelText("update_player_ok_label"));
  }

  // Position in State().players, not the record's `Id`.
  std::size_t playerID_;
  QWidget* mainWindow_;
  Player player_;  // the record as it was when the form was built
  // Load generation of the list that `playerID_` belongs to, compared in Save.
  std::uint64_t generation_;
  // The last computed age and average, written by updateAge and updateAverageRating and read by
  // updatMaxAverage.
  std::int64_t age_ = 0;
  std::int64_t avg_ = 0;

  QLabel* beginLabel_ = nullptr;
  QLabel* idLabel_ = nullptr;
  QLineEdit* numberEntry_ = nullptr;
  QLabel* positionLabel_ = nullptr;
  QLabel* surNameDigitsLabel_ = nullptr;
  QLabel* fullNameDigitsLabel_ = nullptr;
  QComboBox* nationalitySelect_ = nullptr;
  QLineEdit* surNameEntry_ = nullptr;
  QLineEdit* fullNameEntry_ = nullptr;
  QComboBox* nationOfBirthSelect_ = nullptr;
  std::array<QComboBox*, 6> roleSelects_{};
  QLineEdit* dayOfBirthEntry_ = nullptr;
  QLineEdit* monthOfBirthEntry_ = nullptr;
  QLineEdit* year1OfBirthEntry_ = nullptr;
  QLineEdit* heightEntry_ = nullptr;
  QLineEdit* weightEntry_ = nullptr;
  QComboBox* playerTypeEntry_ = nullptr;
  QComboBox* footSelect_ = nullptr;
  QComboBox* skinColorEntry_ = nullptr;
  QComboBox* hairColorEntry_ = nullptr;
  // Parallel to kRatings: element i belongs to row i of the table.
  std::array<Rating, 15> ratings_{};
  QLabel* currentAgeLabel_ = nullptr;
  QLabel* averageRating_ = nullptr;
  QLabel* maxAverage_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  // Filled once in Build, after its entries exist. The pointers do not own the entries; the widget
  // tree does.
  std::vector<Validated> validated_;
};

}  // namespace

// `playerID` must be from 0 to one less than the number of players; a negative value would turn
// into a huge position in the cast. The form is created without a parent, so the caller has to
// place it in one or delete it. `mainWindow` is used as the parent of the dialogs, not of the
// form.
QWidget* CreatePlayerDetailsForm(std::int64_t playerID, QWidget* mainWindow) {
  return new DetailsForm(static_cast<std::size_t>(playerID), mainWindow);
}

}  // namespace functions
