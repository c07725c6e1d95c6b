#pragma once

#include <cstddef>
#include <vector>

class QMainWindow;
class QTableView;
class QWidget;

namespace ui {

class EditorSession;
class PlayerTableModel;

// The list positions of the rows selected in the player table of `mainWindow`, top to bottom.
std::vector<std::size_t> SelectedPositions(QWidget* mainWindow);
// The list positions of every row the table of `mainWindow` shows, top to bottom.
std::vector<std::size_t> ShownPositions(QWidget* mainWindow);

// Undoes the last write in effect, or redoes the next undone one, after settling unsaved edits
// of a player it writes; a refusal is shown in a dialog.
void UndoLastWrite(QWidget* mainWindow, EditorSession& session);
void RedoNextWrite(QWidget* mainWindow, EditorSession& session);
// Writes the original records of the selected players that differ from them, as one step.
void RevertSelected(QWidget* mainWindow, EditorSession& session);

// The context menu of the player table: revert the selection, bulk edit.
void AddTableActions(QTableView* table, PlayerTableModel* model, QWidget* mainWindow,
                     EditorSession& session);

// Gives `mainWindow` a menu bar in the active language with the Edit menu: undo, redo, the
// history, revert the selection and bulk edit. Replaces the menu bar it had.
void InstallMenuBar(QMainWindow* mainWindow, EditorSession& session);

}  // namespace ui
