#pragma once

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "format/player.h"
#include "ui/table/table_state.h"
#include "ui/window/write_history.h"

class QWidget;

namespace ui {

// The database open in one editor window and what the window remembers about it across
// rebuilds of its content (a language switch). Widgets built on it connect to its signals;
// it keeps no widget. Only the user-interface thread touches it.
class EditorSession final : public QObject {
  Q_OBJECT

 public:
  // Dialogs about loads and saves open over `window`, which also owns the session.
  explicit EditorSession(QWidget* window);
  ~EditorSession() override;

  // The loaded database; nullptr before the first load that got past the header test.
  const functions::PlayerDatabase* players() const { return players_.get(); }
  // How many players are listed (0 with nothing loaded).
  std::size_t PlayerCount() const { return players_ ? players_->Count() : 0; }

  // The file the user last chose, as the dialog reported it.
  const std::string& currentFilename() const { return currentFilename_; }
  // The working copy beside it, which saves write into.
  const std::string& toModifyFilename() const { return toModifyFilename_; }
  // The chosen file whose players are listed; empty when none are.
  const std::string& loadedFilename() const { return loadedFilename_; }
  // The search text exactly as typed.
  const std::string& currentSearchText() const { return currentSearchText_; }
  void SetSearchText(std::string text) { currentSearchText_ = std::move(text); }
  // List position of the player last opened in the details form, -1 for none.
  std::int64_t selectedPlayerID() const { return selectedPlayerID_; }
  void SetSelectedPlayerID(std::int64_t position) { selectedPlayerID_ = position; }
  // The player table's header and filters, kept across rebuilds of the window's content.
  TableState& tableState() { return tableState_; }
  const TableState& tableState() const { return tableState_; }
  // Counts the files chosen so far; a details form refuses to save once it moved on.
  std::uint64_t loadGeneration() const { return loadGeneration_; }
  // Counts the databases put in place, so caches built on one know when it was replaced.
  std::uint64_t documentSerial() const { return documentSerial_; }

  // True when players are listed and they come from the last chosen file: the export buttons
  // and the save work only then.
  bool ListIsCurrent() const;

  // Loads `path` as if the user had chosen it in the file dialog; errors open dialogs over
  // the window.
  void LoadChosenFile(const std::string& path);
  // The file dialog itself failed: shows `message` and turns the exports off.
  void ReportOpenFailure(const QString& message);
  // Writes `player` into the record at list position `position` of the working copy; the
  // loaded data changes only when the write succeeded. Emits playerChanged then.
  functions::Status SavePlayer(std::size_t position, const models::Player& player);
  // Writes `writes` into the working copy in one safe write and records them as one step of
  // the history, named `name`; the loaded data changes only when the write succeeded. Emits
  // recordsWritten then. Writes that change no byte make no step.
  functions::Status WriteStep(StepName name, std::vector<functions::RecordWrite> writes);
  // Writes the records of the last step in effect back as they were before it, refusing when
  // one of them is no longer what the step wrote; the same safe write as a save.
  functions::Status Undo();
  // Writes the records of the next undone step again, refusing when one of them is no longer
  // what it was before the step.
  functions::Status Redo();
  // The writes made since the file was opened.
  const WriteHistory& history() const { return history_; }
  // The original records of the players at `positions` that differ from them, as one step
  // named as a revert; nothing when none differs.
  functions::Status RevertToOriginal(const std::vector<std::size_t>& positions);

  // Exports every player to "<chosen file>.csv", opens its folder and says where it went in
  // the window's status bar; errors open a dialog.
  void ExportCsv();
  // Opens the folder of the chosen file; when no file browser can be started, a dialog says
  // where the working copy is and offers to copy its path to the clipboard.
  void ShowSavedFile();
  // Shows `message` in the window's status bar, when the window has one.
  void ShowStatus(const QString& message);

  // The window that owns the session, where its dialogs open.
  QWidget* window() const;

 signals:
  // Another file was chosen; forms built before must not save any more.
  void fileChosen();
  // The chosen file loaded and its players are listed.
  void loaded();
  // Choosing or loading a file failed with `message` (already shown); the list may have been
  // emptied when the file held no player.
  void loadFailed(const QString& message);
  // The player at `position` was written and the loaded data follows it.
  void playerChanged(std::size_t position);
  // The records at `positions` were written (a save, a step, an undo or redo).
  void recordsWritten(const std::vector<std::size_t>& positions);
  // Steps were added, undone, redone or dropped.
  void historyChanged();

 private:
  std::unique_ptr<functions::PlayerDatabase> players_;
  std::string currentFilename_;
  std::string toModifyFilename_;
  std::string currentSearchText_;
  std::int64_t selectedPlayerID_ = -1;
  std::string loadedFilename_;
  std::uint64_t loadGeneration_ = 0;
  std::uint64_t documentSerial_ = 0;
  TableState tableState_;
  WriteHistory history_;

  // Writes `step`'s `to` bytes over its records, which must hold its `from` bytes now.
  functions::Status Replay(const HistoryStep& step, bool forward);
  // Replays the step to redo (`forward`) or to undo, then moves past it in the history.
  functions::Status MoveInHistory(bool forward);
  // Compares the loaded records with the original; says once when that cannot be done.
  void FindChanges();
};

// The session of `window`: the one it owns, created on first use.
EditorSession& SessionOf(QWidget* window);

}  // namespace ui
