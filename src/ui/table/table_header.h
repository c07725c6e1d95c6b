#pragma once

class QTableView;

namespace ui {

struct TableState;

// Sets up the header of the player table: captions from the model, a right-click menu that
// shows and hides columns, and sorting by a click (a third click returns to list order).
// The columns shown, their widths and the sort come from `state` when the window was built
// before, else from the settings of the last run, else the defaults; every change goes to
// both.
void SetUpTableHeader(QTableView* table, TableState& state);

}  // namespace ui
