#pragma once

class QWidget;

namespace ui {

class EditorSession;

// Builds one instance of the player editor tab (title line, toolbar, searchable list and
// details pane) on `session` and returns its content; dialogs open over `mainWindow`.
QWidget* CreatePlayerEditorTab(QWidget* mainWindow, EditorSession& session);

// Shows the file-open dialog over `window` and loads the chosen database into `session`.
void openFileDialog(QWidget* window, EditorSession& session);

}  // namespace ui
