#pragma once

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QTableView;

namespace ui {

class EditorCommands;
class EditorSession;
class PlayerDetailsForm;
class PlayerTableModel;
struct ViewState;

// One instance of the player editor tab: title line, toolbar, searchable list and details
// pane. It shows `session`'s database, keeps what it shows in `view` (which outlives it across
// a language switch) and opens the player that was open there; dialogs open over `mainWindow`.
class EditorTab final : public QWidget {
  Q_OBJECT

 public:
  EditorTab(QWidget* mainWindow, EditorSession& session, ViewState& view,
            const EditorCommands& commands);
  ~EditorTab() override;

  // The details form shown in the pane, if one is; forms replaced but not deleted yet do not
  // count.
  PlayerDetailsForm* ShownForm() const;
  // The list positions of the rows selected in the table, top to bottom.
  std::vector<std::size_t> SelectedPositions() const;
  // The list positions of every row the table shows, top to bottom.
  std::vector<std::size_t> ShownPositions() const;
  // The same, as the table's model keeps them: filtered and sorted.
  const std::vector<std::uint32_t>& ListedPlayers() const;
  // Filters and sorts the list again.
  void RefreshList();

 signals:
  // The details pane shows another form, or the prompt.
  void formShown();

 private:
  class RowOpener;

  PlayerTableModel* model_ = nullptr;
  QTableView* table_ = nullptr;
  // Opens rows in the details pane; it goes before the widgets it works on.
  std::unique_ptr<RowOpener> opener_;
};

}  // namespace ui
