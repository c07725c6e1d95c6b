#include "ui/dialogs/history_dialog.h"

#include <QAction>
#include <QDialog>
#include <QListWidget>
#include <QVBoxLayout>

#include "ui/form/widgets.h"
#include "ui/text/step_names.h"
#include "ui/window/edit_actions.h"
#include "ui/window/editor_session.h"

namespace ui {

namespace {

void Fill(QListWidget* list, const EditorSession& session) {
  const QSignalBlocker quiet(list);
  list->clear();
  list->addItem(LabelText("history_opened"));
  const WriteHistory& history = session.history();
  for (std::size_t i = 0; i < history.Steps().size(); ++i) {
    auto* item = new QListWidgetItem(StepText(history.Steps()[i].name), list);
    if (i >= history.Applied()) {
      item->setForeground(list->palette().brush(QPalette::Disabled, QPalette::Text));
      QFont font = item->font();
      font.setItalic(true);
      item->setFont(font);
    }
  }
  list->setCurrentRow(static_cast<int>(history.Applied()));
}

// Undoes or redoes one step at a time until `row` steps are in effect; stops at a refusal.
void GoTo(QWidget* mainWindow, EditorSession& session, std::size_t row) {
  while (session.history().Applied() != row) {
    const std::size_t before = session.history().Applied();
    if (before > row) {
      UndoLastWrite(mainWindow, session);
    } else {
      RedoNextWrite(mainWindow, session);
    }
    if (session.history().Applied() == before) return;
  }
}

QDialog* BuildDialog(QWidget* mainWindow, EditorSession& session) {
  auto* dialog = new QDialog(mainWindow);
  dialog->setObjectName(QStringLiteral("historyDialog"));
  dialog->setWindowTitle(LabelText("history_label"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->resize(420, 360);
  auto* list = new QListWidget;
  list->setObjectName(QStringLiteral("historyList"));
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(list);
  Fill(list, session);
  // Undo and redo keep their keys while the dialog has the focus.
  for (const char* name : {"undoAction", "redoAction"}) {
    if (auto* action = mainWindow->findChild<QAction*>(QString::fromLatin1(name))) {
      dialog->addAction(action);
    }
  }
  QObject::connect(&session, &EditorSession::historyChanged, list,
                   [list, &session] { Fill(list, session); });
  QObject::connect(list, &QListWidget::itemActivated, list,
                   [mainWindow, list, &session](QListWidgetItem* item) {
                     GoTo(mainWindow, session, static_cast<std::size_t>(list->row(item)));
                   });
  return dialog;
}

}  // namespace

void ShowHistory(QWidget* mainWindow, EditorSession& session) {
  auto* dialog = mainWindow->findChild<QDialog*>(QStringLiteral("historyDialog"));
  if (dialog == nullptr) dialog = BuildDialog(mainWindow, session);
  dialog->show();
  dialog->raise();
}

void RetranslateHistory(QWidget* mainWindow, EditorSession& session) {
  auto* dialog = mainWindow->findChild<QDialog*>(QStringLiteral("historyDialog"));
  if (dialog == nullptr) return;
  const bool visible = dialog->isVisible();
  dialog->setObjectName(QString());
  dialog->close();
  dialog->deleteLater();
  if (visible) ShowHistory(mainWindow, session);
}

}  // namespace ui
