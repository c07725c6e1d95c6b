#include "ui/window/editor_session.h"

#include <QFileInfo>
#include <QMetaMethod>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

#include "document/load.h"
#include "document/player_names.h"
#include "sys/error.h"
#include "ui/form/widgets.h"
#include "ui/text/labels.h"
#include "ui/text/messages.h"

namespace ui {

EditorSession::EditorSession(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("editorSession"));
}

EditorSession::~EditorSession() = default;

// While TakeOpened emits fileChosen, currentFilename_ already holds the new path but
// loadedFilename_ still holds the old one, so this answers false until the new players are in
// place, unless the same path is being loaded again.
bool EditorSession::ListIsCurrent() const {
  return PlayerCount() > 0 && loadedFilename_ == currentFilename_;
}

EditorSession::LoadOutcome EditorSession::Load(const std::string& path, const RunLong& runLong) {
  // The new database is made on its own and touches nothing the window uses.
  functions::PlayerDatabase::OpenOutcome outcome;
  const auto open = [&outcome, &path] { outcome = functions::PlayerDatabase::Open(path, true); };
  if (runLong) {
    runLong(open);
  } else {
    open();
  }
  return TakeOpened(path, std::move(outcome), true);
}

EditorSession::LoadOutcome EditorSession::TakeOpened(const std::string& path,
                                                     functions::PlayerDatabase::OpenOutcome outcome,
                                                     bool compare) {
  if (outcome.error || !outcome.database || outcome.database->empty()) {
    // A failed open keeps the database that was loaded: its paths, title, list and buttons.
    functions::Error error =
        outcome.error ? *outcome.error : functions::Errorf(functions::msg::NoPlayers);
    emit loadFailed(ShownMessage(error));
    return {std::move(error), std::nullopt};
  }
  currentFilename_ = path;
  toModifyFilename_ = outcome.toModifyFilename;
  writeAccess_ = functions::CheckWriteAccess(toModifyFilename_);
  if (outcome.copyRefused) writeAccess_.file = std::move(outcome.copyRefused);
  // Forms built for the previous list must not save into whatever comes next.
  ++loadGeneration_;
  history_.Clear();
  emit fileChosen();
  emit historyChanged();
  // The database replaced takes longer to free than a frame lasts when it is large (its
  // image, index and names): another thread frees it. Nothing reads it any more: no work runs
  // while a file opens, and the list takes the new one before it paints again.
  if (players_) {
    QThreadPool::globalInstance()->start(
        [replaced = std::shared_ptr<functions::PlayerDatabase>(std::move(players_))] {});
  }
  players_ = std::move(outcome.database);
  ++documentSerial_;
  loadedFilename_ = path;
  // Compares the loaded records with the original, here or (LoadInBackground) afterwards.
  LoadOutcome done{std::nullopt, compare ? players_->FindChanges() : std::nullopt};
  functions::LogLine("Bottoni 'Save CSV' e 'Show saved file' abilitati.");
  if (isSignalConnected(QMetaMethod::fromSignal(&EditorSession::loaded))) {
    functions::LogLine(functions::Format(
        "File caricato con successo. Chiamo refreshPlayerListFunc. Numero giocatori: %d",
        {static_cast<std::int64_t>(players_->Count())}));
  } else {
    functions::LogLine(
        "Attenzione: refreshPlayerListFunc è nil. La lista giocatori potrebbe non aggiornarsi "
        "automaticamente.");
  }
  emit loaded();
  return done;
}

functions::Status EditorSession::SavePlayer(std::size_t position, const models::Player& player) {
  if (!players_)
    return functions::Errorf(functions::msg::NoPosition, {static_cast<std::int64_t>(position)});
  const std::span<const std::uint8_t> record = players_->Record(position);
  models::Bytes before(record.begin(), record.end());
  if (functions::Status error = players_->SavePlayer(position, player)) return error;
  SavedPlayer(position, std::move(before));
  return std::nullopt;
}

void EditorSession::SavedPlayer(std::size_t position, models::Bytes before) {
  const std::span<const std::uint8_t> now = players_->Record(position);
  models::Bytes after(now.begin(), now.end());
  if (before != after) {
    StepName name{"step_save", functions::DiffRecords(before, after),
                  {},          players_->PlayerAt(position).SurName,
                  1,           {}};
    history_.Push({std::move(name), {position}, {std::move(before)}, {std::move(after)}});
    emit historyChanged();
  }
  emit playerChanged(position);
  emit recordsWritten({position});
}

// Works in two passes with the same comparison: the first collects positions and old bytes, the
// second drops the unchanged writes. As both keep the same entries in the same order, after lines
// up with before. For example, of writes to 3, 5 and 9 where 5 already matches, positions becomes
// 3, 9 and two writes remain.
functions::Status EditorSession::WriteStep(StepName name,
                                           std::vector<functions::RecordWrite> writes) {
  if (!players_) return functions::Errorf(msg::NoDatabaseOpen);
  HistoryStep step;
  step.name = std::move(name);
  for (functions::RecordWrite& w : writes) {
    // A single position out of range refuses the whole step while nothing has been written yet.
    if (w.position >= players_->Count()) {
      return functions::Errorf(functions::msg::NoPosition, {static_cast<std::int64_t>(w.position)});
    }
    const std::span<const std::uint8_t> record = players_->Record(w.position);
    if (std::equal(record.begin(), record.end(), w.bytes.begin(), w.bytes.end())) continue;
    step.positions.push_back(w.position);
    step.before.emplace_back(record.begin(), record.end());
  }
  if (step.positions.empty()) return std::nullopt;
  // Only the records that change are written.
  std::erase_if(writes, [this](const functions::RecordWrite& w) {
    const std::span<const std::uint8_t> record = players_->Record(w.position);
    return std::equal(record.begin(), record.end(), w.bytes.begin(), w.bytes.end());
  });
  if (functions::Status error = players_->WriteRecords(writes)) return error;
  // The new bytes are moved into the step only now, because WriteRecords needed them in writes.
  for (functions::RecordWrite& w : writes) step.after.push_back(std::move(w.bytes));
  if (step.positions.size() == 1) step.name.subject = players_->PlayerAt(step.positions[0]).SurName;
  step.name.players = step.positions.size();
  const std::vector<std::size_t> positions = step.positions;
  history_.Push(std::move(step));
  emit historyChanged();
  emit recordsWritten(positions);
  return std::nullopt;
}

// Checks each record against the bytes the step expects before anything is written, so one
// mismatch refuses the whole replay. Undoing a step that turned record 7 from A to B expects B
// there and writes A; redoing it expects A and writes B.
functions::Status EditorSession::Replay(const HistoryStep& step, bool forward) {
  if (!players_) return functions::Errorf(msg::NoDatabaseOpen);
  const std::vector<models::Bytes>& from = forward ? step.before : step.after;
  const std::vector<models::Bytes>& to = forward ? step.after : step.before;
  std::vector<functions::RecordWrite> writes;
  for (std::size_t i = 0; i < step.positions.size(); ++i) {
    const std::size_t position = step.positions[i];
    // The range test comes first, so Record is not asked for a position the database lacks; the
    // message then shows "?" for the id.
    const bool same =
        position < players_->Count() && std::ranges::equal(players_->Record(position), from[i]);
    if (!same) {
      return functions::Errorf(
          msg::StepNoLongerApplies,
          {std::string_view(position < players_->Count() ? players_->IdAt(position) : "?"),
           static_cast<std::int64_t>(position)});
    }
    writes.push_back({position, to[i]});
  }
  return players_->WriteRecords(writes);
}

functions::Status EditorSession::Undo() {
  if (!history_.CanUndo()) return std::nullopt;
  return MoveInHistory(false);
}

functions::Status EditorSession::Redo() {
  if (!history_.CanRedo()) return std::nullopt;
  return MoveInHistory(true);
}

// Callers must have checked CanUndo or CanRedo, since a step is taken from the history without
// asking. If Replay refuses, the history does not move and the same step stays at hand.
functions::Status EditorSession::MoveInHistory(bool forward) {
  const HistoryStep& step = forward ? history_.ToRedo() : history_.ToUndo();
  if (functions::Status error = Replay(step, forward)) return error;
  // Copied because step refers into the history, which the move and the slots of historyChanged
  // may alter before recordsWritten is emitted.
  const std::vector<std::size_t> positions = step.positions;
  if (forward) {
    history_.StepForward();
  } else {
    history_.StepBack();
  }
  emit historyChanged();
  emit recordsWritten(positions);
  return std::nullopt;
}

// Gathers all the originals before writing, so one that cannot be read stops the revert with no
// record changed. The player count of 0 in the name is a placeholder that WriteStep fills in.
functions::Status EditorSession::RevertToOriginal(const std::vector<std::size_t>& positions) {
  if (!players_) return functions::Errorf(msg::NoDatabaseOpen);
  std::vector<functions::RecordWrite> writes;
  for (const std::size_t position : positions) {
    functions::Result<models::Bytes> original = players_->OriginalRecord(position);
    if (!original) return original.error();
    writes.push_back({position, std::move(*original)});
  }
  return WriteStep(StepName{"step_revert", {}, {}, {}, 0, {}}, std::move(writes));
}

namespace {

// About how many bytes a player takes in a database, to guess a file's players from its size.
constexpr std::int64_t kBytesPerPlayer = 128;

}  // namespace

// What a write in the background carries from this thread to the worker and back.
struct EditorSession::BackgroundWrite {
  std::vector<functions::RecordWrite> writes;
  // The records as they were before the write, in the order of the prepared writes; kept only
  // for a new step (an undo or redo has them in its step already).
  bool keepBefore = true;
  std::vector<models::Bytes> before;
  // For a new step, the written positions and their new bytes in the same order: taken from
  // the writes on the worker when the commit needs none of their bytes (PreparedWrite::Swaps),
  // else once it is done.
  std::vector<std::size_t> positions;
  std::vector<models::Bytes> after;
  // The positions recordsWritten announces, copied on the worker when there are many (a copy
  // of ten million takes longer than a frame).
  std::vector<std::size_t> announced;
  std::optional<functions::Result<functions::PlayerDatabase::PreparedWrite>> prepared;
  functions::Status refused;
};

void EditorSession::LoadInBackground(const std::string& path,
                                     std::function<void(LoadOutcome)> done) {
  if (work_.Busy()) {
    done({functions::Errorf(msg::WorkRunning), std::nullopt});
    return;
  }
  auto outcome = std::make_shared<functions::PlayerDatabase::OpenOutcome>();
  const QFileInfo file(ToQString(path));
  const bool small = !IsLarge(static_cast<std::size_t>(file.size() / kBytesPerPlayer));
  work_.Run(
      LabelText("open_progress").arg(file.fileName()), false,
      [outcome, path](WorkProgress&) { *outcome = functions::PlayerDatabase::Open(path, true); },
      [this, outcome, path, small, done = std::move(done)]() mutable {
        LoadOutcome opened = TakeOpened(path, std::move(*outcome), false);
        if (opened.error) return done(std::move(opened));
        // The list is on screen; the marks of the changed players follow.
        CompareInBackground(small, std::move(done));
      },
      small);
}

void EditorSession::CompareInBackground(bool small, std::function<void(LoadOutcome)> done) {
  auto marks = std::make_shared<std::optional<functions::Result<functions::ChangeMarks>>>();
  const functions::PlayerDatabase* players = players_.get();
  // Remembered so that the callback can tell whether the database compared is still the one
  // loaded.
  const std::uint64_t serial = documentSerial_;
  work_.Run(
      LabelText("work_comparing"), true,
      [players, marks](WorkProgress& progress) {
        *marks = players->CompareWithOriginal([&progress](std::uint64_t at, std::uint64_t total) {
          return progress.Report(at, total);
        });
      },
      [this, marks, serial, done = std::move(done)] {
        LoadOutcome outcome;
        // Marks found for a replaced database would describe the wrong players, so they are
        // dropped without an error and without changesFound.
        if (serial != documentSerial_ || !players_) return done(std::move(outcome));
        functions::Result<functions::ChangeMarks>& found = **marks;
        if (found) {
          players_->InstallChanges(std::move(*found));
        } else if (!functions::IsComparisonCancelled(found.error())) {
          outcome.changesUnknown = found.error();
        }
        emit changesFound();
        done(std::move(outcome));
      },
      small);
}

void EditorSession::InstallChanges(std::uint64_t serial, functions::ChangeMarks marks) {
  if (serial != documentSerial_ || !players_) return;
  players_->InstallChanges(std::move(marks));
  emit changesFound();
}

void EditorSession::TakeApart(BackgroundWrite& job, std::vector<functions::RecordWrite>& writes) {
  job.positions.reserve(writes.size());
  job.after.reserve(writes.size());
  for (functions::RecordWrite& w : writes) {
    job.positions.push_back(w.position);
    job.after.push_back(std::move(w.bytes));
  }
  job.announced = job.positions;
}

void EditorSession::RunWrite(std::shared_ptr<BackgroundWrite> job,
                             std::function<void(BackgroundWrite&)> prepare,
                             std::function<void(BackgroundWrite&)> commit, Done done) {
  if (!players_) {
    done(functions::Errorf(msg::NoDatabaseOpen));
    return;
  }
  if (work_.Busy()) {
    done(functions::Errorf(msg::WorkRunning));
    return;
  }
  const functions::PlayerDatabase* players = players_.get();
  const QString name = QFileInfo(ToQString(players->WorkingPath())).fileName();
  work_.Run(
      LabelText("work_writing").arg(name), false,
      [job, players, prepare = std::move(prepare)](WorkProgress&) {
        // Only reads the database: the loaded data changes on the event thread afterwards.
        prepare(*job);
        if (job->refused || job->writes.empty()) return;
        job->prepared = players->PrepareWrite(std::move(job->writes));
        if (!*job->prepared || (*job->prepared)->changedOnDisk || !job->keepBefore) return;
        functions::PlayerDatabase::PreparedWrite& ready = **job->prepared;
        job->before.reserve(ready.writes.size());
        for (const functions::RecordWrite& w : ready.writes) {
          const std::span<const std::uint8_t> record = players->Record(w.position);
          job->before.emplace_back(record.begin(), record.end());
        }
        if (ready.Swaps()) TakeApart(*job, ready.writes);
      },
      [this, job, commit = std::move(commit), done = std::move(done)] {
        if (job->refused) return done(job->refused);
        if (!job->prepared) return done(std::nullopt);  // nothing to write
        functions::Result<functions::PlayerDatabase::PreparedWrite>& prepared = *job->prepared;
        if (!prepared) return done(prepared.error());
        if (prepared->changedOnDisk) {
          // Another program saved meanwhile: the whole write, which takes its changes in
          // first, is done here.
          job->before.clear();
          for (const functions::RecordWrite& w : prepared->writes) {
            if (!job->keepBefore) break;
            const std::span<const std::uint8_t> record = players_->Record(w.position);
            job->before.emplace_back(record.begin(), record.end());
          }
          if (functions::Status error = players_->WriteRecords(prepared->writes)) {
            return done(error);
          }
        } else if (functions::Status error = players_->CommitWrite(*prepared)) {
          return done(error);
        }
        job->writes = std::move(prepared->writes);
        if (job->keepBefore && job->positions.empty()) TakeApart(*job, job->writes);
        commit(*job);
        // What the step did not take (an undo's new records, a million of them) takes longer
        // to free than a frame lasts: another thread frees it.
        QThreadPool::globalInstance()->start(
            [leftovers = std::make_shared<BackgroundWrite>(std::move(*job))] {});
        done(std::nullopt);
      },
      !IsLarge(players_->Count()));
}

void EditorSession::WriteStepInBackground(StepName name, std::vector<functions::RecordWrite> writes,
                                          Done done) {
  // The plan moves the vector out, so it can deliver the writes only once.
  auto planned = std::make_shared<std::vector<functions::RecordWrite>>(std::move(writes));
  PlanStepInBackground(
      std::move(name),
      [planned](const functions::PlayerDatabase&)
          -> functions::Result<std::vector<functions::RecordWrite>> { return std::move(*planned); },
      std::move(done));
}

void EditorSession::PlanStepInBackground(StepName name, StepPlan plan, Done done) {
  auto job = std::make_shared<BackgroundWrite>();
  const functions::PlayerDatabase* players = players_.get();
  RunWrite(
      job,
      [players, plan = std::move(plan)](BackgroundWrite& pending) {
        functions::Result<std::vector<functions::RecordWrite>> writes = plan(*players);
        if (!writes) {
          pending.refused = writes.error();
          return;
        }
        pending.writes = std::move(*writes);
        for (const functions::RecordWrite& w : pending.writes) {
          if (w.position >= players->Count()) {
            pending.refused = functions::Errorf(functions::msg::NoPosition,
                                                {static_cast<std::int64_t>(w.position)});
            return;
          }
        }
        // Only the records that change are written.
        std::erase_if(pending.writes, [players](const functions::RecordWrite& w) {
          return std::ranges::equal(players->Record(w.position), w.bytes);
        });
      },
      [this, name = std::move(name)](BackgroundWrite& written) mutable {
        HistoryStep step;
        step.name = std::move(name);
        step.positions = std::move(written.positions);
        step.after = std::move(written.after);
        step.before = std::move(written.before);
        if (step.positions.size() == 1) {
          step.name.subject = players_->PlayerAt(step.positions[0]).SurName;
        }
        step.name.players = step.positions.size();
        history_.Push(std::move(step));
        emit historyChanged();
        emit recordsWritten(written.announced);
      },
      std::move(done));
}

void EditorSession::SavePlayerInBackground(std::size_t position, const models::Player& player,
                                           Done done) {
  if (!players_) {
    done(functions::Errorf(functions::msg::NoPosition, {static_cast<std::int64_t>(position)}));
    return;
  }
  if (work_.Busy()) {
    done(functions::Errorf(msg::WorkRunning));
    return;
  }
  functions::Result<functions::RecordWrite> write = players_->SaveWrite(position, player);
  if (!write) {
    done(write.error());
    return;
  }
  auto job = std::make_shared<BackgroundWrite>();
  job->writes.push_back(std::move(*write));
  RunWrite(
      job, [](BackgroundWrite&) {},
      [this, position](BackgroundWrite& written) {
        SavedPlayer(position, std::move(written.before.front()));
      },
      std::move(done));
}

void EditorSession::UndoInBackground(Done done) {
  MoveInBackground(false, std::move(done));
}

void EditorSession::RedoInBackground(Done done) {
  MoveInBackground(true, std::move(done));
}

void EditorSession::MoveInBackground(bool forward, Done done) {
  if (forward ? !history_.CanRedo() : !history_.CanUndo()) {
    done(std::nullopt);
    return;
  }
  auto job = std::make_shared<BackgroundWrite>();
  job->keepBefore = false;
  const functions::PlayerDatabase* players = players_.get();
  const HistoryStep* step = forward ? &history_.ToRedo() : &history_.ToUndo();
  RunWrite(
      job,
      [players, step, forward](BackgroundWrite& pending) {
        pending.announced = step->positions;
        const std::vector<models::Bytes>& from = forward ? step->before : step->after;
        const std::vector<models::Bytes>& to = forward ? step->after : step->before;
        for (std::size_t i = 0; i < step->positions.size(); ++i) {
          const std::size_t position = step->positions[i];
          if (position >= players->Count() ||
              !std::ranges::equal(players->Record(position), from[i])) {
            pending.refused = functions::Errorf(
                msg::StepNoLongerApplies,
                {std::string_view(position < players->Count() ? players->IdAt(position) : "?"),
                 static_cast<std::int64_t>(position)});
            return;
          }
          pending.writes.push_back({position, to[i]});
        }
      },
      [this, forward](BackgroundWrite& written) {
        if (forward) {
          history_.StepForward();
        } else {
          history_.StepBack();
        }
        emit historyChanged();
        emit recordsWritten(written.announced);
      },
      std::move(done));
}

void EditorSession::RevertInBackground(const std::vector<std::size_t>& positions, Done done) {
  // Checked here as well as in RunWrite, because the originals are read from players_ before
  // RunWrite is reached.
  if (!players_) {
    done(functions::Errorf(msg::NoDatabaseOpen));
    return;
  }
  // The originals are read in one pass over the chosen file.
  functions::Result<std::vector<models::Bytes>> originals = players_->OriginalRecords(positions);
  if (!originals) {
    done(originals.error());
    return;
  }
  std::vector<functions::RecordWrite> writes;
  writes.reserve(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // Relies on the originals coming back in the order of positions, one for each. Records that
    // already equal their original are dropped later, in PlanStepInBackground.
    writes.push_back({positions[i], std::move((*originals)[i])});
  }
  WriteStepInBackground(StepName{"step_revert", {}, {}, {}, 0, {}}, std::move(writes),
                        std::move(done));
}

}  // namespace ui
