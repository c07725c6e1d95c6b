#pragma once

class QTableView;

namespace ui {

class EditorSession;

// Sets up the header of the player table: captions from the model, a right-click menu that
// shows and hides columns, and sorting by a click (a third click returns to list order).
// The columns shown, their widths and the sort come from the session when the window was
// built before, else from the settings of the last run, else the defaults; every change goes
// to both.
void SetUpTableHeader(QTableView* table, EditorSession& session);

}  // namespace ui
