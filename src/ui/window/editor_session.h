#pragma once

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "format/player.h"
#include "sys/safe_write.h"
#include "ui/window/long_work.h"
#include "ui/window/write_history.h"

namespace ui {

// The database open in one editor window and its history of writes: loads, saves, steps,
// undo, redo and reverts go through it, and it announces every change by a signal. It keeps no
// widget and shows nothing: what fails comes back as a Status for the caller to present, and
// what the views show (the open player, the search, the filters) is theirs. Only the
// user-interface thread touches it.
class EditorSession final : public QObject {
  Q_OBJECT

 public:
  // Runs `work`, which reads a file and may take a while, and returns once it is done.
  using RunLong = std::function<void(const std::function<void()>& work)>;
  // How a load went.
  struct LoadOutcome {
    // Why the file was not loaded; the database loaded before stays.
    functions::Status error;
    // Why the loaded players could not be compared with the original file, so that the
    // changed ones are unknown.
    functions::Status changesUnknown;
  };

  explicit EditorSession(QObject* parent = nullptr);
  ~EditorSession() override;

  // The loaded database; nullptr before the first load that got past the header test.
  const functions::PlayerDatabase* players() const { return players_.get(); }
  // How many players are listed (0 with nothing loaded).
  std::size_t PlayerCount() const { return players_ ? players_->Count() : 0; }

  // The file the user last chose, as the dialog reported it.
  const std::string& currentFilename() const { return currentFilename_; }
  // The working copy beside it, which saves write into.
  const std::string& toModifyFilename() const { return toModifyFilename_; }
  // Whether saves can write the working copy, and how, as found when it was opened.
  const functions::WriteAccess& writeAccess() const { return writeAccess_; }
  // The chosen file whose players are listed; empty when none are.
  const std::string& loadedFilename() const { return loadedFilename_; }
  // Counts the files chosen so far; a details form refuses to save once it moved on.
  std::uint64_t loadGeneration() const { return loadGeneration_; }
  // Counts the databases put in place, so caches built on one know when it was replaced.
  std::uint64_t documentSerial() const { return documentSerial_; }

  // True when players are listed and they come from the last chosen file: the export buttons
  // and the save work only then.
  bool ListIsCurrent() const;

  // Loads `path` as the file the user chose, reading it inside `runLong` (directly when
  // empty). A failure (also a file without players) keeps the database that was loaded, emits
  // loadFailed with the message to show and returns the error.
  LoadOutcome Load(const std::string& path, const RunLong& runLong = {});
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
  // The same loads, steps, undo, redo and reverts for the window, done through work(): the
  // file is read or written on another thread when the database is large (IsLarge), and `done`
  // gets the outcome on this thread. Only one of them runs at a time; none starts while work
  // runs (the commands that start them are disabled then).
  using Done = std::function<void(functions::Status)>;
  void LoadInBackground(const std::string& path, std::function<void(LoadOutcome)> done);
  void WriteStepInBackground(StepName name, std::vector<functions::RecordWrite> writes, Done done);
  // The same, with the writes planned on the worker too, from the records as they stand then:
  // `plan` reads the database only, and its refusal goes to `done` with nothing written.
  using StepPlan = std::function<functions::Result<std::vector<functions::RecordWrite>>(
      const functions::PlayerDatabase& players)>;
  void PlanStepInBackground(StepName name, StepPlan plan, Done done);
  // SavePlayer the same way: checked here, written off this thread when the database is large,
  // and the step, playerChanged and recordsWritten come before `done`.
  void SavePlayerInBackground(std::size_t position, const models::Player& player, Done done);
  void UndoInBackground(Done done);
  void RedoInBackground(Done done);
  void RevertInBackground(const std::vector<std::size_t>& positions, Done done);
  // The window's long work, which reads the database on other threads.
  LongWork& work() { return work_; }
  const LongWork& work() const { return work_; }
  // Whether a write may start: a database is loaded and no work reads or writes it.
  bool CanWrite() const { return players_ && !work_.Busy(); }

  // Puts marks that work compared on another thread in use (PlayerDatabase::InstallChanges) and
  // emits changesFound, unless the database was replaced since `serial` (documentSerial).
  void InstallChanges(std::uint64_t serial, functions::ChangeMarks marks);

  // The writes made since the file was opened.
  const WriteHistory& history() const { return history_; }
  // The original records of the players at `positions` that differ from them, as one step
  // named as a revert; nothing when none differs.
  functions::Status RevertToOriginal(const std::vector<std::size_t>& positions);

 signals:
  // Another file was chosen; forms built before must not save any more.
  void fileChosen();
  // The chosen file loaded and its players are listed.
  void loaded();
  // Loading a chosen file failed with `message`, the text to show; the list may have been
  // emptied when the file held no player.
  void loadFailed(const QString& message);
  // The player at `position` was written and the loaded data follows it.
  void playerChanged(std::size_t position);
  // The records at `positions` were written (a save, a step, an undo or redo).
  void recordsWritten(const std::vector<std::size_t>& positions);
  // The players changed from the original are known (after a load, once compared).
  void changesFound();
  // Steps were added, undone, redone or dropped.
  void historyChanged();

 private:
  std::unique_ptr<functions::PlayerDatabase> players_;
  std::string currentFilename_;
  std::string toModifyFilename_;
  std::string loadedFilename_;
  functions::WriteAccess writeAccess_;
  std::uint64_t loadGeneration_ = 0;
  std::uint64_t documentSerial_ = 0;
  WriteHistory history_;
  LongWork work_;

  // Puts a database that opened in place of the loaded one, as Load does.
  // `compare`: the changed players are found at once, else by CompareInBackground.
  LoadOutcome TakeOpened(const std::string& path, functions::PlayerDatabase::OpenOutcome outcome,
                         bool compare);
  // Compares the loaded players with the original through work(), puts the marks in use and
  // emits changesFound, then calls `done`.
  void CompareInBackground(bool small, std::function<void(LoadOutcome)> done);
  // Writes through PrepareWrite, off the event thread when the database is large: `prepare`
  // (on that thread, reading only) makes the writes; after the loaded data took them in,
  // `commit` records them (on this thread), and `done` gets the outcome.
  struct BackgroundWrite;
  void RunWrite(std::shared_ptr<BackgroundWrite> job, std::function<void(BackgroundWrite&)> prepare,
                std::function<void(BackgroundWrite&)> commit, Done done);
  // Moves the positions and new bytes of `writes` into `job` for a new step.
  static void TakeApart(BackgroundWrite& job, std::vector<functions::RecordWrite>& writes);
  // Undoes (or redoes, `forward`) the step at hand through RunWrite.
  void MoveInBackground(bool forward, Done done);
  // After a save of the player at `position`, whose record was `before`: the history step
  // (when the record changed) and the signals.
  void SavedPlayer(std::size_t position, models::Bytes before);
  // Writes `step`'s `to` bytes over its records, which must hold its `from` bytes now.
  functions::Status Replay(const HistoryStep& step, bool forward);
  // Replays the step to redo (`forward`) or to undo, then moves past it in the history.
  functions::Status MoveInHistory(bool forward);
};

}  // namespace ui
