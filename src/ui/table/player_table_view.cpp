#include "ui/table/player_table_view.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <QSignalBlocker>

namespace ui {

void PlayerTableView::focusInEvent(QFocusEvent* event) {
  QItemSelectionModel* selection = selectionModel();
  if (selection == nullptr || currentIndex().isValid()) {
    QTableView::focusInEvent(event);
    return;
  }
  // The row the base view makes current here would open a player nobody picked, and a click
  // on a column header gives the table the focus too.
  const QSignalBlocker quiet(selection);
  QTableView::focusInEvent(event);
  selection->clearCurrentIndex();
}

template <typename Run>
void PlayerTableView::Handle(Run run) {
  // What the input led to may have closed the window.
  const QPointer<PlayerTableView> alive(this);
  ++handling_;
  run();
  if (!alive) return;
  --handling_;
  emit inputHandled();
}

void PlayerTableView::mousePressEvent(QMouseEvent* event) {
  Handle([this, event] { QTableView::mousePressEvent(event); });
}

void PlayerTableView::mouseDoubleClickEvent(QMouseEvent* event) {
  Handle([this, event] { QTableView::mouseDoubleClickEvent(event); });
}

void PlayerTableView::keyPressEvent(QKeyEvent* event) {
  Handle([this, event] { QTableView::keyPressEvent(event); });
}

}  // namespace ui
