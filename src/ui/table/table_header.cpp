#include "ui/table/table_header.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QTableView>

#include "ui/table/player_table_columns.h"
#include "ui/table/table_state.h"

namespace ui {

namespace {

QString SettingsKey() {
  return QStringLiteral("playerTable/header");
}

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

void ShowColumnMenu(QHeaderView* header, TableState& state, const QPoint& at) {
  QMenu menu(header);
  menu.setObjectName(QStringLiteral("columnMenu"));
  for (int column = 0; column < header->count(); ++column) {
    QAction* action = menu.addAction(ColumnCaption(column));
    action->setCheckable(true);
    action->setChecked(!header->isSectionHidden(column));
    // The last column shown stays.
    action->setEnabled(header->isSectionHidden(column) ||
                       header->hiddenSectionCount() < header->count() - 1);
    QObject::connect(action, &QAction::toggled, header, [header, &state, column](bool shown) {
      header->setSectionHidden(column, !shown);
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
  const int column = header->sortIndicatorSection();
  const Qt::SortOrder order = header->sortIndicatorOrder();
  table->setSortingEnabled(true);
  // Enabling sorting sorts by the indicator; the restored one is the one to keep.
  header->setSortIndicator(column, order);
  table->model()->sort(column, order);

  QObject::connect(header, &QHeaderView::customContextMenuRequested, header,
                   [header, &state](const QPoint& at) { ShowColumnMenu(header, state, at); });
  auto remember = [header, &state] { Remember(header, state); };
  QObject::connect(header, &QHeaderView::sectionResized, header, remember);
  QObject::connect(header, &QHeaderView::sortIndicatorChanged, header, remember);
  QObject::connect(header, &QHeaderView::sectionCountChanged, header, remember);
  header->installEventFilter(new RememberWhenHidden(header, state));
  Remember(header, state);
}

}  // namespace ui
