#pragma once

#include <string>

class QWidget;

namespace functions {

// Builds one instance of the player editor tab (title line, toolbar, searchable list and
// details pane) from State() and returns its content.
QWidget* CreatePlayerEditorTab(QWidget* mainWindow);

// Shows the file-open dialog over `window` and loads the chosen database.
void openFileDialog(QWidget* window);

// Loads `path` as if the user had chosen it in the file dialog; errors open dialogs over
// `window`.
void LoadChosenFile(const std::string& path, QWidget* window);

}  // namespace functions
