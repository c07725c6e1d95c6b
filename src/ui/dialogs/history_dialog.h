#pragma once

#include <QList>

#include <functional>

class QAction;
class QDialog;
class QWidget;

namespace ui {

class EditorSession;

// The history of writes in a dialog beside `window`: the file as opened, then every step by
// name, the undone ones greyed; the step in effect is selected, and a double click on a line
// runs `undo` or `redo` one step at a time up to it. The list follows the session. `keys`
// (undo and redo) keep working while the dialog has the focus.
QDialog* MakeHistoryDialog(QWidget* window, const EditorSession& session,
                           std::function<void()> undo, std::function<void()> redo,
                           const QList<QAction*>& keys);

}  // namespace ui
