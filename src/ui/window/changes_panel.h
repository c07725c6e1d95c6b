#pragma once

#include <QDockWidget>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sys/error.h"
#include "ui/window/changes_model.h"

class QComboBox;
class QLabel;
class QMainWindow;
class QTableView;

namespace ui {

class EditorSession;

// The list of every changed field of every changed player against the original, beside the
// window (View → Changes). It lists while it is shown, and only the players marked as changed;
// it follows every write of the session (saves, undo, redo, imports, bulk edits, pastes,
// patches, reverts) and every file opened, reading the few records a save wrote at once and
// many through the session's long work. A double click (or Enter) on a row opens its player through
// `open`, which asks about unsaved edits and says whether it opened; when it did not, the list's
// highlight goes back where it was.
class ChangesPanel final : public QDockWidget {
  Q_OBJECT

 public:
  ChangesPanel(QMainWindow* window, EditorSession& session,
               std::function<bool(std::size_t position)> open);
  ~ChangesPanel() override;

  // Shows or hides the panel; shown, it lists the changes, hidden it keeps none.
  void SetShown(bool shown);
  // Makes every text again in the active language; the filter, the rows and the highlighted
  // row stay.
  void Retranslate();

  const ChangesModel& model() const { return *model_; }

 signals:
  // The panel was shown or hidden, also by its own close button.
  void shownChanged(bool shown);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A row as the user sees it, which survives the list being made again.
  struct Key {
    std::size_t position;
    const functions::PlayerField* field;
  };
  void Build();
  // The field the filter shows, or nothing for every field.
  std::optional<const functions::PlayerField*> ChosenField() const;
  void ApplyFilter();
  // Lists the changes of every changed player again, or only of those at `positions`.
  void ListAll();
  void ListSome(const std::vector<std::size_t>& positions);
  // Reads the changes of `positions` (in any order; with `all`, of every changed player)
  // through the session's long work and puts them in the list, in place of every row (`all`)
  // or of those players' rows.
  void Run(std::vector<std::size_t> positions, bool all);
  // Starts what was asked once no other work runs: after the ending of that work, which may
  // still be changing the document when it says it is no longer busy.
  void WaitForWork();
  void StartPending();
  void ShowSummary();
  void SelectKey(const std::optional<Key>& key);
  void OpenRow(int row);

  EditorSession& session_;
  std::function<bool(std::size_t)> open_;
  ChangesModel* model_;
  QPointer<QComboBox> filter_;
  QPointer<QLabel> summary_;
  QPointer<QTableView> view_;
  bool shown_ = false;
  // What waits to be listed: everything, or these players.
  bool pendingAll_ = false;
  // In any order, some more than once.
  std::vector<std::size_t> pending_;
  bool waiting_ = false;
  // Counts the listings started, so a late result of one overtaken by another is dropped.
  std::uint64_t listing_ = 0;
  // Why nothing is listed: the changes could not be read.
  std::optional<functions::Error> error_;
  bool listingRuns_ = false;
  // The highlighted row, and the one before the latest mouse press, which a cancelled opening
  // by a double click puts back.
  std::optional<Key> current_;
  std::optional<Key> beforePress_;
  bool byMouse_ = false;
};

}  // namespace ui
