#pragma once

class QWidget;

namespace ui {

class EditorSession;
class PlayerTableModel;

// The filter bar over the player table: nationality, nation of birth, a role (any of the
// six), player type, preferred foot, an age range and rating conditions, all combined, and
// a button clearing them. It shows the session's filters and every change refilters `model`.
QWidget* MakeFilterBar(EditorSession& session, PlayerTableModel* model);

}  // namespace ui
