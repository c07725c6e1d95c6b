#pragma once

class QWidget;

namespace ui {

class EditorSession;
class PlayerTableModel;
class PlayerTableView;
struct ViewState;

// The left side of the editor tab: the search row and the filter bar over the player table,
// and the count line under it.
struct PlayerListPanel {
  QWidget* panel = nullptr;
  PlayerTableView* list = nullptr;
  PlayerTableModel* model = nullptr;
};

// Builds the panel on `session`'s database: the search text and filters it shows are kept in
// `view` and every edit of them filters the table at once; Ctrl+F within `shortcutScope` focuses
// the search field, Escape there clears it and Down moves into the table.
PlayerListPanel MakePlayerListPanel(EditorSession& session, ViewState& view,
                                    QWidget* shortcutScope);

}  // namespace ui
