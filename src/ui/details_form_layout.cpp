// How the details form lays its widgets out: four sections under their titles, divided by
// coloured lines, and the row of figures with the save button.

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <utility>
#include <vector>

#include "ui/details_form.h"
#include "ui/form_fields.h"
#include "ui/widgets.h"

namespace ui {

namespace {

// Wraps a layout in a plain widget so that it can stand in a grid position. setLayout hands the
// layout to the cell and makes the widgets already in it the cell's children, so the layout must
// not belong to another widget. Zero margins keep nested cells from adding up their insets.
QWidget* Cell(QLayout* layout) {
  auto* cell = new QWidget;
  layout->setContentsMargins(0, 0, 0, 0);
  cell->setLayout(layout);
  return cell;
}

QWidget* Single(QWidget* item) {
  auto* box = new QVBoxLayout;
  box->addWidget(item);
  return Cell(box);
}

// A caption beside its value, for the top line.
QWidget* TopCell(const char* key, QWidget* value) {
  auto* box = new QHBoxLayout;
  box->addWidget(new QLabel(LabelText(key)));
  // The stretch gives all spare width to the value, while the caption keeps its natural size.
  box->addWidget(value, 1);
  return Cell(box);
}

// A grid of `columns` equal columns filled row by row with `cells`.
QWidget* EqualGrid(const char* objectName, int columns, const std::vector<QWidget*>& cells,
                   Qt::Alignment alignment = Qt::AlignTop) {
  auto* container = new QWidget;
  container->setObjectName(Name(objectName));
  auto* grid = new QGridLayout(container);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(18);
  // The same stretch on each column shares the width evenly, as far as the minimum widths of the
  // cells allow.
  for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int n = static_cast<int>(i);
    // Division gives the row and the remainder the column: with 2 columns, cell 3 lands in row 1,
    // column 1. The alignments passed here are vertical only, so a cell still fills the width of
    // its column.
    grid->addWidget(cells[i], n / columns, n % columns, alignment);
  }
  return container;
}

QWidget* FormCell(const char* objectName,
                  const std::vector<std::pair<const char*, QWidget*>>& rows) {
  auto* form = new QFormLayout;
  form->setObjectName(Name(objectName));
  // Some platform styles leave fields at their preferred size; this policy makes entries and
  // selects fill the row on each of them.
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
  // The size is scaled as a fraction, not a whole number, so a 10 point font becomes 12.5 instead
  // of being rounded.
  font.setPointSizeF(font.pointSizeF() * 1.25);
  title->setFont(font);
  return title;
}

// Red lines follow the names and roles sections, green ones the physical and skills sections.
QWidget* RedDivider(const char* objectName, const char* lineName) {
  return MakeDivider(Name(objectName), Name(lineName), QColor(255, 0, 0, 255));
}

QWidget* GreenDivider(const char* objectName, const char* lineName) {
  return MakeDivider(Name(objectName), Name(lineName), QColor(60, 179, 113, 255));
}

}  // namespace

// Places widgets that the Build methods have already made, so those must have run first. The order
// of the calls is the order on screen from top to bottom. Sections of a single block return a
// widget to add, while those of two blocks take the column and add to it themselves.
void PlayerDetailsForm::Assemble() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("formContent"));
  auto* formLayout = new QVBoxLayout(content);
  formLayout->setObjectName(QStringLiteral("formLayout"));
  formLayout->setContentsMargins(16, 12, 16, 12);
  formLayout->setSpacing(8);

  formLayout->addWidget(SectionTitle("detailsHeader", "player_details_label"));
  // A hidden widget takes no room in a box layout, so the note leaves no gap until it is shown.
  formLayout->addWidget(changedBytesNote_);
  AddNamesSection(formLayout);
  formLayout->addWidget(RedDivider("dividerContainer", "redLine"));
  formLayout->addWidget(SectionTitle("roleHeader", "player_roles_label"));
  formLayout->addWidget(RolesSection());
  formLayout->addWidget(RedDivider("dividerContainer2", "redLine2"));
  formLayout->addWidget(SectionTitle("physicalHeader", "physical_attributes_label"));
  AddPhysicalSection(formLayout);
  formLayout->addWidget(GreenDivider("dividerContainer3", "greenLine"));
  formLayout->addWidget(SectionTitle("skillsHeader", "player_skills_label"));
  formLayout->addWidget(SkillsSection());
  formLayout->addWidget(GreenDivider("dividerContainer4", "greenLine2"));
  formLayout->addWidget(SaveRow());
  // Takes up the spare height, so the sections stay packed at the top in a tall window.
  formLayout->addStretch(1);
  // Comes last because a scroll area needs its widget's layout in place beforehand; it then owns
  // content and everything inside it.
  setWidget(content);
}

// The two lower forms have three rows each, in matching order: each digits label stands opposite
// its name, and nationality opposite nation of birth. A row added to one side only would break
// that pairing.
void PlayerDetailsForm::AddNamesSection(QVBoxLayout* column) const {
  column->addWidget(EqualGrid(
      "topFieldsContainer", 4,
      {TopCell("begin_label", beginLabel_), TopCell("id_label", idLabel_),
       TopCell("number_label", numberEntry_), TopCell("position_label", positionLabel_)}));
  column->addWidget(
      EqualGrid("nameGrid", 2,
                {FormCell("nameDetails1", {{"surname_digits_label", surNameDigitsLabel_},
                                           {"full_name_digits_label", fullNameDigitsLabel_},
                                           {"nationality_label", nationalitySelect_}}),
                 FormCell("nameDetails2", {{"surname_label", surNameEntry_},
                                           {"full_name_label", fullNameEntry_},
                                           {"nation_of_birth_label", nationOfBirthSelect_}})}));
}

// Roles run downwards in pairs, 1 and 2 in the first column, 3 and 4 in the second, 5 and 6 in the
// third.
QWidget* PlayerDetailsForm::RolesSection() const {
  return EqualGrid(
      "roleGrid", 3,
      {FormCell("roleDetails",
                {{"role_1_label", roleSelects_[0]}, {"role_2_label", roleSelects_[1]}}),
       FormCell("roleDetails2",
                {{"role_3_label", roleSelects_[2]}, {"role_4_label", roleSelects_[3]}}),
       FormCell("roleDetails3",
                {{"role_5_label", roleSelects_[4]}, {"role_6_label", roleSelects_[5]}})});
}

// One caption serves the three birth entries and another serves height and weight, so the seven
// cells fill one row of seven columns. They are centred vertically because a caption and an entry
// can differ in height and would not line up at the top.
void PlayerDetailsForm::AddPhysicalSection(QVBoxLayout* column) const {
  column->addWidget(
      EqualGrid("basicGrid", 7,
                {Single(new QLabel(LabelText("day_of_birth_label"))), Single(dayOfBirthEntry_),
                 Single(monthOfBirthEntry_), Single(year1OfBirthEntry_),
                 Single(new QLabel(LabelText("height_weight_label"))), Single(heightEntry_),
                 Single(weightEntry_)},
                Qt::AlignVCenter));
  column->addWidget(EqualGrid(
      "physicalGrid", 2,
      {FormCell("playerTypeDetails",
                {{"player_type_label", playerTypeEntry_}, {"preferred_foot_label", footSelect_}}),
       FormCell("physicalDetails",
                {{"skin_label", skinColorEntry_}, {"hair_label", hairColorEntry_}})}));
}

QWidget* PlayerDetailsForm::SkillsSection() const {
  std::vector<QWidget*> skillCells;
  for (std::size_t column = 0; column < 3; ++column) {
    auto* box = new QVBoxLayout;
    box->setSpacing(2);
    for (std::size_t row = 0; row < 5; ++row) {
      // Columns are filled downwards: column 1, row 2 reads index 7, Shooting in kRatings. The 3
      // and 5 of the loops must multiply to the number of ratings, or some would be left out or
      // read past the end.
      const Rating& r = ratings_[column * 5 + row];
      box->addWidget(r.label);
      box->addWidget(r.slider);
      // The extra gap separates one rating from the next, while the small box spacing keeps a
      // label close to its own slider. The last row needs none.
      if (row < 4) box->addSpacing(4);
    }
    skillCells.push_back(Cell(box));
  }
  return EqualGrid("skillsGrid", 3, skillCells);
}

// Four equal stretches share the spare width, which spreads the three figures out. There is none
// between revert and save, so the two buttons stay side by side.
QWidget* PlayerDetailsForm::SaveRow() const {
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
  saveRow->addWidget(revertButton_);
  saveRow->addWidget(saveButton_);
  saveRow->addStretch(1);
  return saveContainer;
}

}  // namespace ui
