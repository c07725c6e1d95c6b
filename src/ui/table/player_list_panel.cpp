#include "ui/table/player_list_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/form/widgets.h"
#include "ui/table/filter_bar.h"
#include "ui/table/player_table_model.h"
#include "ui/table/player_table_view.h"
#include "ui/table/table_header.h"
#include "ui/text/counts.h"
#include "ui/text/messages.h"
#include "ui/window/editor_session.h"
#include "ui/window/view_state.h"

namespace ui {

namespace {

PlayerTableView* MakeTableView(PlayerTableModel* model) {
  auto* table = new PlayerTableView;
  table->setObjectName(QStringLiteral("playerList"));
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setWordWrap(false);
  table->verticalHeader()->hide();
  // Every row has the same height, so the view never measures a million of them.
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  table->setModel(model);
  // The header fits the columns to the pane's width (SetUpTableHeader); these widths serve
  // until it first does.
  table->horizontalHeader()->setDefaultSectionSize(table->fontMetrics().averageCharWidth() * 9);
  table->setColumnWidth(0, table->fontMetrics().averageCharWidth() * 22);
  table->setTextElideMode(Qt::ElideRight);
  return table;
}

// Escape empties the search field; Down or Enter moves into the table, onto its first row when
// no row is current (which opens it).
class SearchKeys final : public QObject {
 public:
  // The field is the filter's parent, so the filter is deleted together with the field it watches.
  SearchKeys(QLineEdit* entry, QTableView* table) : QObject(entry), entry_(entry), table_(table) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != entry_ || event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Clearing emits textChanged, so the list is refreshed on the same path as typing. In an empty
    // field Escape is not consumed and gets its usual handling.
    if (key == Qt::Key_Escape && !entry_->text().isEmpty()) {
      entry_->clear();
      return true;
    }
    // Enter, like Down, goes to the first match: a search by name, Id or "#INDEX" opens its
    // player.
    const bool down = key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter;
    // With no rows listed the key is left to the field, and the focus stays there.
    if (down && table_->model()->rowCount() > 0) {
      table_->setFocus(Qt::TabFocusReason);
      if (!table_->currentIndex().isValid()) {
        // An index needs a column too. The one at the left edge of the view is taken, which need
        // not be column 0 when columns are scrolled, hidden or moved; an off-screen column could
        // make the table scroll sideways.
        table_->setCurrentIndex(
            table_->model()->index(0, table_->horizontalHeader()->logicalIndexAt(0)));
      }
      return true;
    }
    return false;
  }

 private:
  QLineEdit* entry_;
  QTableView* table_;
};

// The search field and its clear button, wired to the views' state and the table.
QWidget* MakeSearchRow(ViewState& view, const PlayerListPanel& parts, QWidget* shortcutScope) {
  auto* searchEntry = new QLineEdit;
  searchEntry->setObjectName(QStringLiteral("searchEntry"));
  searchEntry->setPlaceholderText(LabelText("search_placeholder"));
  // The kept text is put back before textChanged is connected, so restoring it does not refresh
  // the model while the panel is still being built.
  if (!view.searchText.empty()) searchEntry->setText(ToQString(view.searchText));
  searchEntry->installEventFilter(new SearchKeys(searchEntry, parts.list));
  auto* clearButton = new QPushButton(QString(QChar(0x2715)));
  clearButton->setObjectName(QStringLiteral("clearButton"));
  // The width comes from the height, so the button stays nearly square whatever its style asks
  // for: a hint 24 pixels high gives a width of 32.
  clearButton->setFixedWidth(clearButton->sizeHint().height() + 8);

  PlayerTableModel* model = parts.model;
  // The text is stored before the refresh because the model was built on this same view state. The
  // model is the connection's context, so the lambda is not called once the model is gone.
  QObject::connect(searchEntry, &QLineEdit::textChanged, model,
                   [&view, model](const QString& text) {
                     view.searchText = ToStdString(text);
                     model->Refresh();
                   });
  // No refresh is needed here, since clearing the field emits textChanged when there was text in
  // it.
  QObject::connect(clearButton, &QPushButton::clicked, searchEntry, &QLineEdit::clear);
  // The shortcut belongs to the scope widget and may outlive the field. With the field as context
  // below, the connection ends when the field is deleted, and the captured pointer is not used
  // after that.
  auto* findShortcut = new QShortcut(QKeySequence::Find, shortcutScope);
  QObject::connect(findShortcut, &QShortcut::activated, searchEntry, [searchEntry] {
    searchEntry->setFocus(Qt::ShortcutFocusReason);
    searchEntry->selectAll();
  });

  auto* searchContainer = new QWidget;
  searchContainer->setObjectName(QStringLiteral("searchContainer"));
  auto* searchRow = new QHBoxLayout(searchContainer);
  searchRow->setContentsMargins(0, 0, 0, 0);
  searchRow->addWidget(searchEntry, 1);
  searchRow->addWidget(clearButton);
  return searchContainer;
}

// "N of M players", and how many of them were changed from the original, kept up to date.
QLabel* MakeCountLine(EditorSession& session, PlayerTableModel* model) {
  auto* line = new QLabel;
  line->setObjectName(QStringLiteral("playerCount"));
  // The lambda reads the counts afresh on each call, so the three signals can share it and their
  // order does not matter.
  auto update = [line, model, &session] {
    const functions::PlayerDatabase* players = session.players();
    const auto listed = static_cast<unsigned long long>(model->rowCount());
    const auto total = static_cast<unsigned long long>(model->TotalCount());
    QString text = PluralText("table_count", total, {CountNumber(listed), CountNumber(total)});
    // The session may have no player database, and then, as when nothing is changed, the line
    // carries only the two counts.
    if (players != nullptr && players->ChangedCount() > 0) {
      text += CountText("table_count_changed", players->ChangedCount());
    }
    line->setText(text);
  };
  QObject::connect(model, &PlayerTableModel::rowsRefreshed, line, update);
  QObject::connect(&session, &EditorSession::recordsWritten, line, update);
  QObject::connect(&session, &EditorSession::changesFound, line, update);
  // The signals report later changes only, so the first text is written here.
  update();
  return line;
}

}  // namespace

PlayerListPanel MakePlayerListPanel(EditorSession& session, ViewState& view,
                                    QWidget* shortcutScope) {
  PlayerListPanel parts;
  parts.panel = new QWidget;
  parts.panel->setObjectName(QStringLiteral("leftPanel"));
  parts.model = new PlayerTableModel(session, view, parts.panel);
  parts.list = MakeTableView(parts.model);
  // The header is set up after the table has its model, whose columns become the header's
  // sections.
  SetUpTableHeader(parts.list, view.table);

  auto* leftColumn = new QVBoxLayout(parts.panel);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  leftColumn->addWidget(MakeSearchRow(view, parts, shortcutScope));
  leftColumn->addWidget(MakeFilterBar(view.table.filter, parts.model));
  auto* listPadding = new QWidget;
  auto* padded = new QVBoxLayout(listPadding);
  padded->setContentsMargins(4, 4, 4, 4);
  padded->addWidget(parts.list);
  padded->addWidget(MakeCountLine(session, parts.model));
  // The stretch of 1 gives spare height to the table and its count line; the search row and filter
  // bar have none.
  leftColumn->addWidget(listPadding, 1);
  return parts;
}

}  // namespace ui
