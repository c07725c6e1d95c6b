// How the details form lays its widgets out: four sections under their titles, divided by
// coloured lines, at most kMaxFormWidth wide; under the scrolling part, the bar of figures
// with the save button.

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

#include "ui/form/details_form.h"
#include "ui/form/form_fields.h"
#include "ui/form/ratings_chart.h"
#include "ui/form/widgets.h"

namespace ui {

namespace {

// Puts a bare layout into a widget of its own, for places that take a widget, such as a grid cell.
// The margins are zeroed so that nested cells do not indent further at each level. setLayout also
// makes the widgets already in the layout children of the cell; the cell itself has no parent
// until a caller places it.
QWidget* Cell(QLayout* layout) {
  auto* cell = new QWidget;
  layout->setContentsMargins(0, 0, 0, 0);
  cell->setLayout(layout);
  return cell;
}

// A caption beside its value, for the top line.
QWidget* TopCell(const char* key, QWidget* value) {
  auto* box = new QHBoxLayout;
  box->addWidget(new QLabel(LabelText(key)));
  // The value takes the spare width; the caption keeps its own.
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
  grid->setHorizontalSpacing(14);
  // Equal stretch factors share the width evenly, as far as the cells' minimum widths allow.
  for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int n = static_cast<int>(i);
    // Index 4 in a grid of 3 columns lands in row 1, column 1, so `columns` must not be zero. The
    // default alignment is vertical only: a cell still fills its column's width, and a shorter one
    // keeps to the top.
    grid->addWidget(cells[i], n / columns, n % columns, alignment);
  }
  return container;
}

// One column of caption and field rows, in the order given. The object name goes to the form
// layout, not to the widget returned.
QWidget* FormCell(const char* objectName,
                  const std::vector<std::pair<const char*, QWidget*>>& rows) {
  auto* form = new QFormLayout;
  form->setObjectName(Name(objectName));
  // The defaults for field growth and label alignment depend on the platform's style, so both are
  // set here.
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (const auto& [key, field] : rows) form->addRow(LabelText(key), field);
  auto* box = new QVBoxLayout;
  box->addLayout(form);
  return Cell(box);
}

// `item` with a small caption above it.
QWidget* Captioned(const char* objectName, std::string_view key, QWidget* item) {
  auto* box = new QVBoxLayout;
  box->setSpacing(1);
  QLabel* caption = MakeLabel(Name(objectName), LabelText(key), false);
  QFont font = caption->font();
  // Scaled from the label's own font: a 10 point caption comes out at 8.5.
  font.setPointSizeF(font.pointSizeF() * 0.85);
  caption->setFont(font);
  box->addWidget(caption);
  box->addWidget(item);
  return Cell(box);
}

// `entry` with its unit after it.
QWidget* WithUnit(const char* objectName, std::string_view key, QWidget* entry) {
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  // The height and weight entries arrive with a fixed width from BuildBirthAndBody, so the stretch
  // does not widen them.
  row->addWidget(entry, 1);
  row->addWidget(MakeLabel(Name(objectName), LabelText(key), false));
  return Cell(row);
}

// `content` in the middle of a row, as wide as the row up to the form's maximum width.
QWidget* Centred(QWidget* content) {
  content->setMaximumWidth(kMaxFormWidth);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addStretch(1);
  // Below the maximum width the content takes 1000 of 1002 shares, leaving about 0.1 percent on
  // each side. Once it has reached the maximum, the two outer stretches split the rest equally.
  row->addWidget(content, 1000);
  row->addStretch(1);
  return Cell(row);
}

QLabel* SectionTitle(const char* objectName, std::string_view key) {
  QLabel* title = MakeLabel(Name(objectName), LabelText(key), true);
  QFont font = title->font();
  // A 12 point label font gives a 15 point title.
  font.setPointSizeF(font.pointSizeF() * 1.25);
  title->setFont(font);
  return title;
}

QWidget* RedDivider(const char* objectName, const char* lineName) {
  return MakeDivider(Name(objectName), Name(lineName), QColor(255, 0, 0, 255));
}

QWidget* GreenDivider(const char* objectName, const char* lineName) {
  return MakeDivider(Name(objectName), Name(lineName), QColor(60, 179, 113, 255));
}

}  // namespace

void PlayerDetailsForm::Assemble() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("formContent"));
  auto* formLayout = new QVBoxLayout(content);
  formLayout->setObjectName(QStringLiteral("formLayout"));
  formLayout->setContentsMargins(12, 12, 12, 12);
  formLayout->setSpacing(8);

  // The note on bytes no field shows sits beside the title, so that nothing under it moves
  // between players that have it and players that do not.
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(12);
  titleRow->addWidget(SectionTitle("detailsHeader", "player_details_label"));
  titleRow->addWidget(changedBytesNote_, 1);
  formLayout->addWidget(Cell(titleRow));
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
  formLayout->addStretch(1);
  setWidget(Centred(content));
  // The figures and the save button stay in sight under the scrolling part.
  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("saveBar"));
  bar_->setAttribute(Qt::WA_StyledBackground);
  auto* barLayout = new QVBoxLayout(bar_);
  barLayout->setContentsMargins(8, 6, 8, 6);
  barLayout->addWidget(Centred(SaveRow()));
  PlaceBar();
}

void PlayerDetailsForm::AddNamesSection(QVBoxLayout* column) {
  column->addWidget(EqualGrid(
      "topFieldsContainer", 4,
      {TopCell("begin_label", beginLabel_), TopCell("id_label", idLabel_),
       TopCell("number_label", numberEntry_), TopCell("position_label", positionLabel_)}));
  nameCells_ = {FormCell("nameDetails1", {{"surname_digits_label", surNameDigitsLabel_},
                                          {"full_name_digits_label", fullNameDigitsLabel_},
                                          {"nationality_label", nationalitySelect_}}),
                FormCell("nameDetails2", {{"surname_label", surNameEntry_},
                                          {"full_name_label", fullNameEntry_},
                                          {"nation_of_birth_label", nationOfBirthSelect_}})};
  QWidget* grid = EqualGrid("nameGrid", 2, {nameCells_.begin(), nameCells_.end()});
  nameGrid_ = qobject_cast<QGridLayout*>(grid->layout());
  column->addWidget(grid);
}

QWidget* PlayerDetailsForm::RolesSection() {
  roleCells_ = {FormCell("roleDetails",
                         {{"role_1_label", roleSelects_[0]}, {"role_2_label", roleSelects_[1]}}),
                FormCell("roleDetails2",
                         {{"role_3_label", roleSelects_[2]}, {"role_4_label", roleSelects_[3]}}),
                FormCell("roleDetails3",
                         {{"role_5_label", roleSelects_[4]}, {"role_6_label", roleSelects_[5]}})};
  QWidget* grid = EqualGrid("roleGrid", 3, {roleCells_.begin(), roleCells_.end()});
  roleGrid_ = qobject_cast<QGridLayout*>(grid->layout());
  return grid;
}

void PlayerDetailsForm::Reflow(int width) {
  const bool narrow = width < kNarrowFormWidth;
  if (roleGrid_ == nullptr || nameGrid_ == nullptr || skillsRow_ == nullptr || narrow == narrow_) {
    return;
  }
  narrow_ = narrow;
  const int columns = narrow ? 2 : 3;
  for (QWidget* cell : roleCells_) roleGrid_->removeWidget(cell);
  for (int c = 0; c < 3; ++c) roleGrid_->setColumnStretch(c, c < columns ? 1 : 0);
  for (int i = 0; i < 3; ++i) {
    roleGrid_->addWidget(roleCells_[static_cast<std::size_t>(i)], i / columns, i % columns,
                         Qt::AlignTop);
  }
  for (QWidget* cell : nameCells_) nameGrid_->removeWidget(cell);
  nameGrid_->setColumnStretch(1, narrow ? 0 : 1);
  for (int i = 0; i < 2; ++i) {
    nameGrid_->addWidget(nameCells_[static_cast<std::size_t>(i)], narrow ? i : 0, narrow ? 0 : i,
                         Qt::AlignTop);
  }
  skillsRow_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  // The content's least height changed; the scroll area sizes it anew once the layout has.
  if (QWidget* content = widget()) {
    content->layout()->activate();
    content->adjustSize();
    content->resize(viewport()->width(),
                    std::max(content->minimumSizeHint().height(), viewport()->height()));
  }
}

void PlayerDetailsForm::AddPhysicalSection(QVBoxLayout* column) const {
  // The birth date's three parts under their captions, and under it height and weight with
  // their units: two short lines, so the form stays narrow.
  auto* date = new QHBoxLayout;
  date->setSpacing(6);
  date->addWidget(Captioned("dayCaption", "day_caption", dayOfBirthEntry_));
  date->addWidget(Captioned("monthCaption", "month_caption", monthOfBirthEntry_));
  date->addWidget(Captioned("yearCaption", "year_caption", year1OfBirthEntry_));
  // The trailing stretch keeps the three parts together at the left.
  date->addStretch(1);
  auto* body = new QHBoxLayout;
  body->setSpacing(12);
  body->addWidget(WithUnit("heightUnit", "unit_cm", heightEntry_));
  body->addWidget(WithUnit("weightUnit", "unit_kg", weightEntry_));
  body->addStretch(1);
  auto* basicRow = new QWidget;
  basicRow->setObjectName(QStringLiteral("basicGrid"));
  auto* basic = new QGridLayout(basicRow);
  basic->setContentsMargins(0, 0, 0, 0);
  basic->setHorizontalSpacing(12);
  // The date cell is taller than its entries because of the small captions, so the label is set at
  // the bottom, level with the entries.
  basic->addWidget(new QLabel(LabelText("day_of_birth_label")), 0, 0, Qt::AlignBottom);
  basic->addLayout(date, 0, 1);
  basic->addWidget(new QLabel(LabelText("height_weight_label")), 1, 0, Qt::AlignVCenter);
  basic->addLayout(body, 1, 1);
  // Only the second column grows, so the labels keep their width and the entries stay close to
  // them.
  basic->setColumnStretch(1, 1);
  column->addWidget(basicRow);
  column->addWidget(EqualGrid(
      "physicalGrid", 2,
      {FormCell("playerTypeDetails",
                {{"player_type_label", playerTypeEntry_}, {"preferred_foot_label", footSelect_}}),
       FormCell("physicalDetails",
                {{"skin_label", skinColorEntry_}, {"hair_label", hairColorEntry_}})}));
}

QWidget* PlayerDetailsForm::SkillsSection() {
  std::vector<QWidget*> skillCells;
  for (std::size_t column = 0; column < 3; ++column) {
    auto* box = new QVBoxLayout;
    box->setSpacing(2);
    for (std::size_t row = 0; row < 5; ++row) {
      const Rating& r = ratings_[column * 5 + row];
      box->addWidget(r.label);
      auto* line = new QHBoxLayout;
      line->setSpacing(6);
      line->addWidget(r.slider, 1);
      line->addWidget(r.box);
      box->addLayout(line);
      if (row < 4) box->addSpacing(4);
    }
    skillCells.push_back(Cell(box));
  }
  // The chart of the fifteen ratings beside the sliders.
  auto* row = new QBoxLayout(QBoxLayout::LeftToRight);
  row->setSpacing(14);
  row->addWidget(EqualGrid("skillsGrid", 3, skillCells), 5);
  row->addWidget(chart_, 2);
  skillsRow_ = row;
  QWidget* section = Cell(row);
  section->setObjectName(QStringLiteral("skillsSection"));
  return section;
}

// The age stands at the left edge, as no stretch comes before it. The four equal stretches spread
// the rest, with the two buttons kept side by side.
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
