#pragma once

class QMainWindow;
class QTableView;

namespace ui {

class EditorCommands;

// The context menu of the player table: revert the selection, bulk edit.
void AddTableActions(QTableView* table, const EditorCommands& commands);

// Gives `mainWindow` a menu bar in the active language with the Edit menu: undo, redo, the
// history, revert the selection and bulk edit. Replaces the menu bar it had.
void InstallMenuBar(QMainWindow* mainWindow, const EditorCommands& commands);

}  // namespace ui
