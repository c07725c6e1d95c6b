#include "ui/window/edit_actions.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>

#include <algorithm>

#include "ui/dialogs/bulk_edit_dialog.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/history_dialog.h"
#include "ui/form/widgets.h"
#include "ui/table/player_table_model.h"
#include "ui/text/messages.h"
#include "ui/window/editor_session.h"
#include "ui/window/unsaved_edits.h"

namespace ui {

namespace {

QTableView* TableOf(QWidget* mainWindow) {
  return mainWindow->findChild<QTableView*>(QStringLiteral("playerList"));
}

QAction* MakeAction(QObject* parent, const char* objectName, const char* key) {
  auto* action = new QAction(LabelText(key), parent);
  action->setObjectName(QString::fromLatin1(objectName));
  return action;
}

void ShowRefusal(QWidget* mainWindow, const char* key, const functions::Error& error) {
  CurrentDialogs().ShowError(mainWindow, LabelText(key).arg(ShownMessage(error)));
}

}  // namespace

std::vector<std::size_t> SelectedPositions(QWidget* mainWindow) {
  std::vector<std::size_t> positions;
  QTableView* table = TableOf(mainWindow);
  if (table == nullptr) return positions;
  const auto* model = qobject_cast<const PlayerTableModel*>(table->model());
  QModelIndexList rows = table->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& row : rows) {
    if (const auto position = model->PlayerIndexAt(row.row())) positions.push_back(*position);
  }
  return positions;
}

std::vector<std::size_t> ShownPositions(QWidget* mainWindow) {
  QTableView* table = TableOf(mainWindow);
  if (table == nullptr) return {};
  const auto& shown = qobject_cast<const PlayerTableModel*>(table->model())->filteredPlayers();
  return {shown.begin(), shown.end()};
}

void UndoLastWrite(QWidget* mainWindow, EditorSession& session) {
  if (!session.history().CanUndo()) return;
  if (!SettleUnsavedEditsOf(mainWindow, session.history().ToUndo().positions)) return;
  // Saving the edits made a step of their own, which is then the one undone.
  if (functions::Status error = session.Undo()) ShowRefusal(mainWindow, "undo_failed", *error);
}

void RedoNextWrite(QWidget* mainWindow, EditorSession& session) {
  if (!session.history().CanRedo()) return;
  if (!SettleUnsavedEditsOf(mainWindow, session.history().ToRedo().positions)) return;
  // A save in between drops the undone steps; then there is nothing left to redo.
  if (!session.history().CanRedo()) return;
  if (functions::Status error = session.Redo()) ShowRefusal(mainWindow, "redo_failed", *error);
}

void RevertSelected(QWidget* mainWindow, EditorSession& session) {
  const functions::PlayerDatabase* players = session.players();
  if (players == nullptr) return;
  if (!players->ChangesKnown()) {
    CurrentDialogs().ShowError(mainWindow, LabelText("revert_unknown"));
    return;
  }
  std::vector<std::size_t> changed = SelectedPositions(mainWindow);
  std::erase_if(changed, [players](std::size_t p) { return !players->IsChanged(p); });
  if (changed.empty()) {
    CurrentDialogs().ShowInformation(mainWindow, LabelText("revert_to_original_label"),
                                     LabelText("revert_nothing"));
    return;
  }
  if (!SettleUnsavedEditsOf(mainWindow, changed)) return;
  if (functions::Status error = session.RevertToOriginal(changed)) {
    ShowRefusal(mainWindow, "revert_failed", *error);
  }
}

void AddTableActions(QTableView* table, PlayerTableModel*, QWidget* mainWindow,
                     EditorSession& session) {
  table->setContextMenuPolicy(Qt::ActionsContextMenu);
  QAction* revert = MakeAction(table, "revertSelectionAction", "revert_selection_label");
  QObject::connect(revert, &QAction::triggered, table,
                   [mainWindow, &session] { RevertSelected(mainWindow, session); });
  QAction* bulk = MakeAction(table, "bulkEditTableAction", "bulk_edit_label");
  QObject::connect(bulk, &QAction::triggered, table,
                   [mainWindow, &session] { OpenBulkEdit(mainWindow, session); });
  table->addAction(revert);
  table->addAction(bulk);
}

void InstallMenuBar(QMainWindow* mainWindow, EditorSession& session) {
  auto* bar = new QMenuBar;
  bar->setObjectName(QStringLiteral("menuBar"));
  QMenu* edit = bar->addMenu(LabelText("edit_menu"));
  edit->setObjectName(QStringLiteral("editMenu"));

  QAction* undo = MakeAction(edit, "undoAction", "undo_label");
  undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  QAction* redo = MakeAction(edit, "redoAction", "redo_label");
  redo->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  QAction* history = MakeAction(edit, "historyAction", "history_label");
  QAction* revert = MakeAction(edit, "revertSelectionMenuAction", "revert_selection_label");
  QAction* bulk = MakeAction(edit, "bulkEditAction", "bulk_edit_label");
  QObject::connect(undo, &QAction::triggered, edit,
                   [mainWindow, &session] { UndoLastWrite(mainWindow, session); });
  QObject::connect(redo, &QAction::triggered, edit,
                   [mainWindow, &session] { RedoNextWrite(mainWindow, session); });
  QObject::connect(history, &QAction::triggered, edit,
                   [mainWindow, &session] { ShowHistory(mainWindow, session); });
  QObject::connect(revert, &QAction::triggered, edit,
                   [mainWindow, &session] { RevertSelected(mainWindow, session); });
  QObject::connect(bulk, &QAction::triggered, edit,
                   [mainWindow, &session] { OpenBulkEdit(mainWindow, session); });
  edit->addAction(undo);
  edit->addAction(redo);
  edit->addSeparator();
  edit->addAction(history);
  edit->addSeparator();
  edit->addAction(revert);
  edit->addAction(bulk);

  const auto update = [undo, redo, revert, bulk, &session] {
    undo->setEnabled(session.history().CanUndo());
    redo->setEnabled(session.history().CanRedo());
    revert->setEnabled(session.ListIsCurrent());
    bulk->setEnabled(session.ListIsCurrent());
  };
  QObject::connect(&session, &EditorSession::historyChanged, edit, update);
  QObject::connect(&session, &EditorSession::loaded, edit, update);
  QObject::connect(&session, &EditorSession::loadFailed, edit, update);
  update();
  mainWindow->setMenuBar(bar);
}

}  // namespace ui
