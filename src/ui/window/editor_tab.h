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
  // Opens the player at list position `position` as a click on its row does, after the
  // question about unsaved edits, and highlights its row when the table shows it; false when
  // it was not opened (Cancel, or no such player).
  bool OpenPlayer(std::size_t position);
  // Opens the row `step` rows after the open player's in the table's order (-1 the previous,
  // 1 the next; the first or the last row when the open player is not listed), as a click on
  // it does: after the question about unsaved edits, whose cancel keeps everything.
  enum class Step { kOpened, kKept, kAtEnd, kNoRows };
  Step OpenNeighbour(int step);
  // Builds the open player's form again from the stored record, dropping edits in it.
  void ReloadOpenForm();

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
