#pragma once

class QWidget;

namespace ui {

class EditorSession;

// Shows the window's history of writes in a dialog beside it: the file as opened, then every
// step by name, the undone ones greyed; the step in effect is selected, and a double click on
// a line undoes or redoes up to it. The list follows the session; one dialog per window.
void ShowHistory(QWidget* mainWindow, EditorSession& session);

// Rebuilds an open history dialog in the active language (after a language switch).
void RetranslateHistory(QWidget* mainWindow, EditorSession& session);

}  // namespace ui
