#include "ui/table/table_header.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <vector>

#include "ui/table/player_table_columns.h"
#include "ui/table/table_state.h"

namespace ui {

namespace {

QString SettingsKey() {
  return QStringLiteral("playerTable/header");
}

QString UserWidthsKey() {
  return QStringLiteral("playerTable/userWidths");
}

// The width column `column` asks for: its caption with the sort mark, and a usual value.
int WantedWidth(const QTableView* table, int column) {
  const QFontMetrics cells = table->fontMetrics();
  const QFontMetrics captions = table->horizontalHeader()->fontMetrics();
  const int padding = 2 * table->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, table) + 8;
  const int caption = captions.horizontalAdvance(ColumnCaption(column)) + padding + 12;
  int value = cells.horizontalAdvance(QStringLiteral("999")) + padding;
  switch (TableColumns()[static_cast<std::size_t>(column)].kind) {
    case ColumnKind::kFullName:
    case ColumnKind::kSurName:
      value = cells.averageCharWidth() * 18 + padding;
      break;
    case ColumnKind::kId:
      value = cells.horizontalAdvance(QStringLiteral("DDDD")) + padding;
      break;
    case ColumnKind::kBegin:
      value = cells.horizontalAdvance(QStringLiteral("BC0200")) + padding;
      break;
    case ColumnKind::kCode:
      value = cells.horizontalAdvance(QStringLiteral("Centrocampista")) + padding;
      break;
    default:
      break;
  }
  return std::max(caption, value);
}

// The narrowest a text column is fitted to: its caption whole, and a few characters.
int LeastWidth(const QTableView* table, int column) {
  const ColumnKind kind = TableColumns()[static_cast<std::size_t>(column)].kind;
  const int chars = kind == ColumnKind::kCode ? 8 : 14;
  const QFontMetrics captions = table->horizontalHeader()->fontMetrics();
  return std::max(table->fontMetrics().averageCharWidth() * chars,
                  captions.horizontalAdvance(ColumnCaption(column)) + 16);
}

bool IsText(int column) {
  const ColumnKind kind = TableColumns()[static_cast<std::size_t>(column)].kind;
  return kind == ColumnKind::kFullName || kind == ColumnKind::kSurName || kind == ColumnKind::kCode;
}

// Until the user sets a width, the shown columns share the table's width: each its wanted
// width, the texts taking what is left or giving up room (elided, the whole text in the
// tooltip) so that the table does not scroll sideways while the columns can fit at all.
class ColumnFitter final : public QObject {
 public:
  ColumnFitter(QTableView* table, TableState& state)
      : QObject(table), table_(table), state_(state) {
    table->viewport()->installEventFilter(this);
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(state_.userWidths);
    QObject::connect(header, &QHeaderView::sectionResized, this, [this] {
      if (fitting_ || state_.userWidths) return;
      // A width the user dragged stays, here and in later runs.
      state_.userWidths = true;
      QSettings().setValue(UserWidthsKey(), true);
      const QSignalBlocker quiet(table_->horizontalHeader());
      table_->horizontalHeader()->setStretchLastSection(true);
    });
  }

  void Fit() {
    if (state_.userWidths) return;
    QHeaderView* header = table_->horizontalHeader();
    std::vector<int> shown;
    for (int column = 0; column < header->count(); ++column) {
      if (!header->isSectionHidden(column)) shown.push_back(column);
    }
    if (shown.empty()) return;
    std::vector<int> widths;
    std::vector<std::size_t> texts;
    int total = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      widths.push_back(WantedWidth(table_, shown[i]));
      total += widths.back();
      if (IsText(shown[i])) texts.push_back(i);
    }
    int left = table_->viewport()->width() - total;
    if (left > 0) {
      // What is left goes to the texts, half of it to the names; else to the last column.
      if (texts.empty()) {
        widths.back() += left;
      } else {
        const auto name = std::find_if(texts.begin(), texts.end(), [&](std::size_t i) {
          return TableColumns()[static_cast<std::size_t>(shown[i])].kind == ColumnKind::kFullName;
        });
        const std::size_t first = name != texts.end() ? *name : texts.front();
        const int others = static_cast<int>(texts.size()) - 1;
        const int toOthers = others > 0 ? left / 2 / others : 0;
        for (std::size_t i : texts) {
          if (i != first) widths[i] += toOthers;
        }
        widths[first] += left - toOthers * others;
      }
    } else if (left < 0) {
      // What is missing comes from the texts, each giving up a share of what it has above its
      // least width.
      int slack = 0;
      for (std::size_t i : texts) slack += std::max(widths[i] - LeastWidth(table_, shown[i]), 0);
      int need = std::min(-left, slack);
      for (std::size_t i : texts) {
        if (need == 0 || slack == 0) break;
        const int spare = std::max(widths[i] - LeastWidth(table_, shown[i]), 0);
        const int take = std::min({spare, need, (-left * spare + slack - 1) / slack});
        widths[i] -= take;
        need -= take;
      }
    }
    fitting_ = true;
    for (std::size_t i = 0; i < shown.size(); ++i) header->resizeSection(shown[i], widths[i]);
    fitting_ = false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The cast fails once the table is being destroyed, when its viewport still gets events.
    if (event->type() == QEvent::Resize && qobject_cast<QTableView*>(watched->parent()) == table_) {
      Fit();
    }
    return false;
  }

 private:
  QTableView* table_;
  TableState& state_;
  bool fitting_ = false;
};

void ApplyDefaults(QHeaderView* header) {
  for (int column = 0; column < TableColumnCount(); ++column) {
    header->setSectionHidden(column,
                             !TableColumns()[static_cast<std::size_t>(column)].shownByDefault);
  }
  header->setSortIndicator(-1, Qt::AscendingOrder);
}

// Puts the header as the window's state or the last run left it; false when neither holds a state
// this header can take.
bool Restore(QHeaderView* header, const TableState& kept) {
  QByteArray state = kept.header;
  if (state.isEmpty()) state = QSettings().value(SettingsKey()).toByteArray();
  if (state.isEmpty() || !header->restoreState(state)) return false;
  if (header->count() != TableColumnCount()) return false;
  // A state with every column hidden would leave nothing to right-click on.
  return header->hiddenSectionCount() < header->count();
}

void Remember(QHeaderView* header, TableState& state) {
  state.header = header->saveState();
  QSettings().setValue(SettingsKey(), state.header);
}

// Remembers the header when it goes out of sight: before a rebuild of the window drops it and
// when the window closes. Showing or hiding a column reports no change of its own.
class RememberWhenHidden final : public QObject {
 public:
  RememberWhenHidden(QHeaderView* header, TableState& state)
      : QObject(header), header_(header), state_(state) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == header_ && event->type() == QEvent::Hide) Remember(header_, state_);
    return false;
  }

 private:
  QHeaderView* header_;
  TableState& state_;
};

void ShowColumnMenu(QHeaderView* header, TableState& state, ColumnFitter* fitter,
                    const QPoint& at) {
  QMenu menu(header);
  menu.setObjectName(QStringLiteral("columnMenu"));
  for (int column = 0; column < header->count(); ++column) {
    QAction* action = menu.addAction(ColumnCaption(column));
    action->setCheckable(true);
    action->setChecked(!header->isSectionHidden(column));
    // The last column shown stays.
    action->setEnabled(header->isSectionHidden(column) ||
                       header->hiddenSectionCount() < header->count() - 1);
    QObject::connect(action, &QAction::toggled, header,
                     [header, &state, fitter, column](bool shown) {
                       header->setSectionHidden(column, !shown);
                       fitter->Fit();
                       Remember(header, state);
                     });
  }
  menu.exec(header->mapToGlobal(at));
}

}  // namespace

void SetUpTableHeader(QTableView* table, TableState& state) {
  QHeaderView* header = table->horizontalHeader();
  header->setObjectName(QStringLiteral("playerTableHeader"));
  header->setSectionsMovable(false);
  header->setSortIndicatorClearable(true);
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  if (!Restore(header, state)) ApplyDefaults(header);
  if (!state.userWidths) state.userWidths = QSettings().value(UserWidthsKey(), false).toBool();
  auto* fitter = new ColumnFitter(table, state);
  const int column = header->sortIndicatorSection();
  const Qt::SortOrder order = header->sortIndicatorOrder();
  table->setSortingEnabled(true);
  // Enabling sorting sorts by the indicator; the restored one is the one to keep.
  header->setSortIndicator(column, order);
  table->model()->sort(column, order);

  QObject::connect(
      header, &QHeaderView::customContextMenuRequested, header,
      [header, &state, fitter](const QPoint& at) { ShowColumnMenu(header, state, fitter, at); });
  auto remember = [header, &state] { Remember(header, state); };
  QObject::connect(header, &QHeaderView::sectionResized, header, remember);
  QObject::connect(header, &QHeaderView::sortIndicatorChanged, header, remember);
  QObject::connect(header, &QHeaderView::sectionCountChanged, header, remember);
  header->installEventFilter(new RememberWhenHidden(header, state));
  Remember(header, state);
}

}  // namespace ui
