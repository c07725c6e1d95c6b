#pragma once

#include <QStringList>

#include <functional>

class QMainWindow;
class QTableView;

namespace ui {

class EditorCommands;

// The context menu of the player table: revert the selection, bulk edit, copy and paste
// values.
void AddTableActions(QTableView* table, const EditorCommands& commands);

// Gives `mainWindow` a menu bar in the active language, replacing the one it had: File (open,
// Open Recent with `recentFiles`, which `openRecent` opens, the CSV commands, show saved file,
// quit), Edit (undo, redo, the history, revert the selection, bulk edit, copy and paste values,
// previous and next player), View (the changes panel), Tools (check the database) and Help
// (keyboard shortcuts, about).
void InstallMenuBar(QMainWindow* mainWindow, const EditorCommands& commands,
                    const QStringList& recentFiles,
                    const std::function<void(const QString&)>& openRecent);

}  // namespace ui
