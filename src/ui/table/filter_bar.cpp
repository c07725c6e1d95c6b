#include "ui/table/filter_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <vector>

#include "format/code_tables.h"
#include "format/player_fields.h"
#include "ui/form/widgets.h"
#include "ui/table/player_filter.h"
#include "ui/table/player_table_columns.h"
#include "ui/table/player_table_model.h"

namespace ui {

namespace {

using CodeFilter = std::optional<std::uint8_t> PlayerFilter::*;

constexpr int kNoBound = -1;
// The captions of the conditions a rating row can hold: the fifteen ratings in record order,
// then the average.
const std::vector<std::string_view>& RatingCaptions() {
  static const std::vector<std::string_view> captions = [] {
    std::vector<std::string_view> out;
    for (const functions::PlayerField& field : functions::AllPlayerFields()) {
      if (field.rule == functions::EditRule::Rating) out.push_back(field.captionKey);
    }
    out.push_back("average_label");
    return out;
  }();
  return captions;
}

// A choice of one code of `table` by name, "any" first; names in alphabetical order.
QComboBox* MakeCodeSelect(const QString& objectName, const models::CodeTable& table,
                          std::optional<std::uint8_t> current) {
  auto* select = new QComboBox;
  select->setObjectName(objectName);
  // A long nation name must not widen the table's pane.
  select->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  select->setMinimumContentsLength(8);
  select->addItem(LabelText("filter_any"));
  std::vector<models::CodeTable::Entry> entries = table.Entries();
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& entry : entries) select->addItem(ToQString(entry.name), int{entry.code});
  if (current) select->setCurrentIndex(std::max(0, select->findData(int{*current})));
  return select;
}

// A bound that may be left open: the lowest value shows as "-" and means none.
QSpinBox* MakeBound(const QString& objectName, int maximum, int value) {
  auto* spin = new QSpinBox;
  spin->setObjectName(objectName);
  spin->setRange(kNoBound, maximum);
  spin->setSpecialValueText(QStringLiteral("-"));
  spin->setValue(value);
  return spin;
}

std::optional<std::int64_t> BoundOf(const QSpinBox* spin) {
  if (spin->value() == kNoBound) return std::nullopt;
  return spin->value();
}

// The bar itself: its widgets show `filter` and every change refilters the model.
class FilterBar final : public QWidget {
 public:
  FilterBar(PlayerFilter& filter, PlayerTableModel* model) : filter_(filter), model_(model) {
    Build();
  }

 private:
  PlayerFilter& Filter() { return filter_; }
  void Changed() { model_->Refresh(); }
  void Build();
  void AddCodeSelect(QGridLayout* grid, int at, std::string_view caption, const char* name,
                     const models::CodeTable& table, CodeFilter part);
  QGridLayout* BuildCodeSelects();
  QVBoxLayout* BuildAgeRow();
  void ClearAll();
  void AddRatingRow(std::size_t index);
  void RebuildRatingRows();

  PlayerFilter& filter_;
  PlayerTableModel* model_;
  QVBoxLayout* ratingRows_ = nullptr;
  std::vector<QWidget*> ratingWidgets_;
  std::vector<QComboBox*> codeSelects_;
  QSpinBox* minAge_ = nullptr;
  QSpinBox* maxAge_ = nullptr;
  QCheckBox* changedOnly_ = nullptr;
  QCheckBox* withProblems_ = nullptr;
};

void FilterBar::AddCodeSelect(QGridLayout* grid, int at, std::string_view caption, const char* name,
                              const models::CodeTable& table, CodeFilter part) {
  QComboBox* select = MakeCodeSelect(QString::fromLatin1(name), table, Filter().*part);
  QObject::connect(select, &QComboBox::currentIndexChanged, this, [this, select, part](int) {
    const QVariant code = select->currentData();
    Filter().*part = code.isValid()
                         ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(code.toInt()))
                         : std::nullopt;
    Changed();
  });
  codeSelects_.push_back(select);
  grid->addWidget(new QLabel(LabelText(caption)), at / 2, (at % 2) * 2);
  grid->addWidget(select, at / 2, (at % 2) * 2 + 1);
  grid->setColumnStretch((at % 2) * 2 + 1, 1);
}

void FilterBar::AddRatingRow(std::size_t index) {
  const RatingCondition condition = Filter().ratings[index];
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("ratingCondition%1").arg(index));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  auto* rating = new QComboBox;
  rating->setObjectName(QStringLiteral("ratingField"));
  for (const std::string_view key : RatingCaptions()) rating->addItem(LabelText(key));
  rating->setCurrentIndex(condition.rating);
  QSpinBox* min = MakeBound(QStringLiteral("ratingMin"), 255, static_cast<int>(condition.min));
  QSpinBox* max = MakeBound(QStringLiteral("ratingMax"), 255, static_cast<int>(condition.max));
  auto* remove = new QPushButton(QString(QChar(0x2715)));
  remove->setObjectName(QStringLiteral("removeRatingCondition"));
  auto update = [this, index, rating, min, max] {
    RatingCondition& c = Filter().ratings[index];
    c.rating = rating->currentIndex();
    c.min = BoundOf(min).value_or(0);
    c.max = BoundOf(max).value_or(255);
    Changed();
  };
  QObject::connect(rating, &QComboBox::currentIndexChanged, row, update);
  QObject::connect(min, &QSpinBox::valueChanged, row, update);
  QObject::connect(max, &QSpinBox::valueChanged, row, update);
  QObject::connect(remove, &QPushButton::clicked, this, [this, index] {
    Filter().ratings.erase(Filter().ratings.begin() + static_cast<std::ptrdiff_t>(index));
    RebuildRatingRows();
    Changed();
  });
  line->addWidget(rating, 1);
  line->addWidget(new QLabel(LabelText("filter_min")));
  line->addWidget(min);
  line->addWidget(new QLabel(LabelText("filter_max")));
  line->addWidget(max);
  line->addWidget(remove);
  ratingRows_->addWidget(row);
  ratingWidgets_.push_back(row);
}

void FilterBar::RebuildRatingRows() {
  for (QWidget* row : ratingWidgets_) row->deleteLater();
  ratingWidgets_.clear();
  for (std::size_t i = 0; i < Filter().ratings.size(); ++i) AddRatingRow(i);
}

void FilterBar::Build() {
  setObjectName(QStringLiteral("filterBar"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addLayout(BuildCodeSelects());
  column->addLayout(BuildAgeRow());
  ratingRows_ = new QVBoxLayout;
  column->addLayout(ratingRows_);
  RebuildRatingRows();
}

QGridLayout* FilterBar::BuildCodeSelects() {
  auto* grid = new QGridLayout;
  using functions::FieldId;
  // A select per code field, under the field's caption and with its table; the role select
  // stands for all six roles.
  const auto field = [](FieldId id) -> const functions::PlayerField& {
    return functions::Field(id);
  };
  AddCodeSelect(grid, 0, field(FieldId::Nationality).captionKey, "nationalityFilter",
                *field(FieldId::Nationality).table(), &PlayerFilter::nationality);
  AddCodeSelect(grid, 1, field(FieldId::NationOfBirth).captionKey, "nationOfBirthFilter",
                *field(FieldId::NationOfBirth).table(), &PlayerFilter::nationOfBirth);
  AddCodeSelect(grid, 2, "filter_role", "roleFilter", *field(FieldId::Role1).table(),
                &PlayerFilter::role);
  AddCodeSelect(grid, 3, field(FieldId::PlayerType).captionKey, "playerTypeFilter",
                *field(FieldId::PlayerType).table(), &PlayerFilter::playerType);
  AddCodeSelect(grid, 4, field(FieldId::PreferredFoot).captionKey, "footFilter",
                *field(FieldId::PreferredFoot).table(), &PlayerFilter::preferredFoot);
  return grid;
}

QVBoxLayout* FilterBar::BuildAgeRow() {
  auto* ages = new QHBoxLayout;
  QSpinBox* minAge = minAge_ = MakeBound(QStringLiteral("minAgeFilter"), 9999,
                                         static_cast<int>(Filter().minAge.value_or(kNoBound)));
  QSpinBox* maxAge = maxAge_ = MakeBound(QStringLiteral("maxAgeFilter"), 9999,
                                         static_cast<int>(Filter().maxAge.value_or(kNoBound)));
  for (QSpinBox* spin : {minAge, maxAge}) {
    QObject::connect(spin, &QSpinBox::valueChanged, this, [this, minAge, maxAge] {
      Filter().minAge = BoundOf(minAge);
      Filter().maxAge = BoundOf(maxAge);
      Changed();
    });
  }
  auto* addRating = new QPushButton(LabelText("filter_add_rating"));
  addRating->setObjectName(QStringLiteral("addRatingCondition"));
  QObject::connect(addRating, &QPushButton::clicked, this, [this] {
    Filter().ratings.push_back({});
    AddRatingRow(Filter().ratings.size() - 1);
    Changed();
  });
  auto* changedOnly = changedOnly_ = new QCheckBox(LabelText("filter_changed_only"));
  changedOnly->setObjectName(QStringLiteral("changedOnlyFilter"));
  changedOnly->setChecked(Filter().changedOnly);
  QObject::connect(changedOnly, &QCheckBox::toggled, this, [this](bool on) {
    Filter().changedOnly = on;
    Changed();
  });
  auto* withProblems = withProblems_ = new QCheckBox(LabelText("filter_with_problems"));
  withProblems->setObjectName(QStringLiteral("withProblemsFilter"));
  withProblems->setChecked(Filter().withProblems);
  QObject::connect(withProblems, &QCheckBox::toggled, this, [this](bool on) {
    Filter().withProblems = on;
    Changed();
  });
  auto* clear = new QPushButton(LabelText("filter_clear"));
  clear->setObjectName(QStringLiteral("clearFilters"));
  QObject::connect(clear, &QPushButton::clicked, this, [this] { ClearAll(); });
  ages->addWidget(new QLabel(LabelText("filter_age")));
  ages->addWidget(minAge);
  ages->addWidget(new QLabel(QStringLiteral("-")));
  ages->addWidget(maxAge);
  ages->addSpacing(12);
  ages->addWidget(changedOnly);
  ages->addWidget(withProblems);
  ages->addStretch(1);
  // The buttons' captions are long in Italian: a row of their own keeps the pane narrow.
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(addRating);
  buttons->addWidget(clear);
  buttons->addStretch(1);
  auto* rows = new QVBoxLayout;
  rows->addLayout(ages);
  rows->addLayout(buttons);
  return rows;
}

void FilterBar::ClearAll() {
  Filter() = PlayerFilter{};
  for (QComboBox* select : codeSelects_) {
    const QSignalBlocker quiet(select);
    select->setCurrentIndex(0);
  }
  for (QSpinBox* spin : {minAge_, maxAge_}) {
    const QSignalBlocker quiet(spin);
    spin->setValue(kNoBound);
  }
  for (QCheckBox* check : {changedOnly_, withProblems_}) {
    const QSignalBlocker quiet(check);
    check->setChecked(false);
  }
  RebuildRatingRows();
  Changed();
}

}  // namespace

QWidget* MakeFilterBar(PlayerFilter& filter, PlayerTableModel* model) {
  return new FilterBar(filter, model);
}

}  // namespace ui
