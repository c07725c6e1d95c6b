#pragma once

class QListView;
class QWidget;

namespace ui {

class EditorSession;
class PlayerListModel;

// The left side of the editor tab: the search row over the player list.
struct PlayerListPanel {
  QWidget* panel = nullptr;
  QListView* list = nullptr;
  PlayerListModel* model = nullptr;
};

// Builds the panel on `session`: the search text it shows is the session's and every edit of
// it filters the list at once; Ctrl+F within `shortcutScope` focuses the search field.
PlayerListPanel MakePlayerListPanel(EditorSession& session, QWidget* shortcutScope);

}  // namespace ui
