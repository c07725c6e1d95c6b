#include "ui/window/edit_actions.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>

#include "ui/form/widgets.h"
#include "ui/window/editor_commands.h"

namespace ui {

void AddTableActions(QTableView* table, const EditorCommands& commands) {
  table->setContextMenuPolicy(Qt::ActionsContextMenu);
  table->addAction(commands.revertSelection);
  table->addAction(commands.bulkEdit);
}

void InstallMenuBar(QMainWindow* mainWindow, const EditorCommands& commands) {
  auto* bar = new QMenuBar;
  bar->setObjectName(QStringLiteral("menuBar"));
  QMenu* edit = bar->addMenu(LabelText("edit_menu"));
  edit->setObjectName(QStringLiteral("editMenu"));
  edit->addAction(commands.undo);
  edit->addAction(commands.redo);
  edit->addSeparator();
  edit->addAction(commands.history);
  edit->addSeparator();
  edit->addAction(commands.revertSelection);
  edit->addAction(commands.bulkEdit);
  mainWindow->setMenuBar(bar);
}

}  // namespace ui
