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
  auto* apart = new QAction(table);
  apart->setSeparator(true);
  table->addAction(apart);
  table->addAction(commands.copyValues);
  table->addAction(commands.pasteValues);
}

void InstallMenuBar(QMainWindow* mainWindow, const EditorCommands& commands,
                    const QStringList& recentFiles,
                    const std::function<void(const QString&)>& openRecent) {
  auto* bar = new QMenuBar;
  bar->setObjectName(QStringLiteral("menuBar"));
  QMenu* file = bar->addMenu(LabelText("file_menu"));
  file->setObjectName(QStringLiteral("fileMenu"));
  file->addAction(commands.open);
  QMenu* recent = file->addMenu(LabelText("recent_menu"));
  recent->setObjectName(QStringLiteral("recentMenu"));
  for (const QString& path : recentFiles) {
    QAction* entry = recent->addAction(path);
    QObject::connect(entry, &QAction::triggered, mainWindow,
                     [openRecent, path] { openRecent(path); });
  }
  recent->setEnabled(!recentFiles.isEmpty());
  file->addSeparator();
  file->addAction(commands.save);
  file->addSeparator();
  file->addAction(commands.exportCsv);
  file->addAction(commands.exportXlsx);
  file->addAction(commands.exportListedCsv);
  file->addAction(commands.importCsv);
  file->addAction(commands.showSavedFile);
  file->addSeparator();
  file->addAction(commands.exportPatch);
  file->addAction(commands.applyPatch);
  file->addAction(commands.compareOther);
  file->addAction(commands.compareOriginal);
  file->addSeparator();
  file->addAction(commands.quit);
  QMenu* edit = bar->addMenu(LabelText("edit_menu"));
  edit->setObjectName(QStringLiteral("editMenu"));
  edit->addAction(commands.undo);
  edit->addAction(commands.redo);
  edit->addSeparator();
  edit->addAction(commands.history);
  edit->addSeparator();
  edit->addAction(commands.revertSelection);
  edit->addAction(commands.bulkEdit);
  edit->addSeparator();
  edit->addAction(commands.copyValues);
  edit->addAction(commands.pasteValues);
  edit->addSeparator();
  edit->addAction(commands.previousPlayer);
  edit->addAction(commands.nextPlayer);
  QMenu* view = bar->addMenu(LabelText("view_menu"));
  view->setObjectName(QStringLiteral("viewMenu"));
  view->addAction(commands.changes);
  QMenu* tools = bar->addMenu(LabelText("tools_menu"));
  tools->setObjectName(QStringLiteral("toolsMenu"));
  tools->addAction(commands.checkDatabase);
  QMenu* help = bar->addMenu(LabelText("help_menu"));
  help->setObjectName(QStringLiteral("helpMenu"));
  help->addAction(commands.shortcuts);
  help->addAction(commands.about);
  mainWindow->setMenuBar(bar);
}

}  // namespace ui
