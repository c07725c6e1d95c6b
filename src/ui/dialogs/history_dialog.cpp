#include "ui/dialogs/history_dialog.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/form/widgets.h"
#include "ui/text/step_names.h"
#include "ui/window/editor_session.h"

namespace ui {

namespace {

void Fill(QListWidget* list, const EditorSession& session) {
  // Keeps the list from signalling selection changes while it is rebuilt.
  const QSignalBlocker quiet(list);
  list->clear();
  list->addItem(LabelText("history_opened"));
  const WriteHistory& history = session.history();
  for (std::size_t i = 0; i < history.Steps().size(); ++i) {
    auto* item = new QListWidgetItem(StepText(history.Steps()[i].name), list);
    // With 3 steps of which 2 are applied, step index 2 is greyed; it sits in row 3, as row 0 is
    // the opened file, and row 2 becomes current.
    if (i >= history.Applied()) {
      item->setForeground(list->palette().brush(QPalette::Disabled, QPalette::Text));
      QFont font = item->font();
      font.setItalic(true);
      item->setFont(font);
    }
  }
  list->setCurrentRow(static_cast<int>(history.Applied()));
}

}  // namespace

QDialog* MakeHistoryDialog(QWidget* window, const EditorSession& session,
                           std::function<void()> undo, std::function<void()> redo,
                           const QList<QAction*>& keys) {
  auto* dialog = new QDialog(window);
  dialog->setObjectName(QStringLiteral("historyDialog"));
  dialog->setWindowTitle(LabelText("history_label"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->resize(420, 360);
  auto* list = new QListWidget;
  list->setObjectName(QStringLiteral("historyList"));
  // A long step wraps onto more lines instead of hiding behind a sideways scroll bar; the
  // lines are laid out again as the dialog's width changes.
  list->setWordWrap(true);
  list->setTextElideMode(Qt::ElideNone);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setResizeMode(QListView::Adjust);
  auto* buttons = new QDialogButtonBox;
  QPushButton* close = buttons->addButton(LabelText("history_close"), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("historyCloseButton"));
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(list);
  column->addWidget(buttons);
  Fill(list, session);
  dialog->addActions(keys);
  QObject::connect(&session, &EditorSession::historyChanged, list,
                   [list, &session] { Fill(list, session); });
  // Undoes or redoes one step at a time until the line's steps are in effect; stops at a
  // refusal.
  QObject::connect(
      list, &QListWidget::itemActivated, list,
      [list, &session, undo = std::move(undo), redo = std::move(redo)](QListWidgetItem* item) {
        const auto row = static_cast<std::size_t>(list->row(item));
        while (session.history().Applied() != row) {
          const std::size_t before = session.history().Applied();
          if (before > row) {
            undo();
          } else {
            redo();
          }
          if (session.history().Applied() == before) return;
        }
      });
  return dialog;
}

}  // namespace ui
