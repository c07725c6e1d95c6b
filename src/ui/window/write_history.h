#pragma once

#include <QThreadPool>

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/record_diff.h"

namespace ui {

// What a step of the history did, kept as parts so that its text follows the language.
struct StepName {
  // The label key of the action: "step_save", "step_revert", "step_bulk", "step_import",
  // "step_patch", "step_paste".
  std::string action;
  // A save's changed fields, old and new values.
  std::vector<functions::FieldChange> changes;
  // What the action set, as shown (a bulk edit's "Speed +5", an imported file's name, the
  // surname of the player whose values a paste took).
  std::string detail;
  // The player's surname when the step wrote one player.
  std::string subject;
  // How many players the step wrote.
  std::size_t players = 0;
  // The CSV column name of the field a bulk edit set; the groups a paste took, as
  // PasteGroups::to_string writes them.
  std::string field;
};

// One write that can be taken back: the records' bytes before and after it.
struct HistoryStep {
  StepName name;
  std::vector<std::size_t> positions;
  std::vector<models::Bytes> before;
  std::vector<models::Bytes> after;
};

// The writes of one database in order, and how many of them are in effect (the rest were
// undone and can be redone). A new step drops the undone ones.
class WriteHistory final {
 public:
  void Push(HistoryStep step) {
    DropFrom(applied_);
    steps_.push_back(std::move(step));
    applied_ = steps_.size();
  }
  void Clear() {
    DropFrom(0);
    applied_ = 0;
  }
  bool CanUndo() const { return applied_ > 0; }
  bool CanRedo() const { return applied_ < steps_.size(); }
  // The step Undo takes back and the step Redo makes again; only when CanUndo / CanRedo.
  const HistoryStep& ToUndo() const { return steps_[applied_ - 1]; }
  const HistoryStep& ToRedo() const { return steps_[applied_]; }
  void StepBack() { --applied_; }
  void StepForward() { ++applied_; }

  const std::vector<HistoryStep>& Steps() const { return steps_; }
  // How many steps from the first are in effect.
  std::size_t Applied() const { return applied_; }

 private:
  // Drops the steps from `first` on. A step of a million records takes longer to free than a
  // frame lasts, so another thread frees them.
  void DropFrom(std::size_t first) {
    if (first >= steps_.size()) return;
    auto dropped = std::make_shared<std::vector<HistoryStep>>(
        std::make_move_iterator(steps_.begin() + static_cast<std::ptrdiff_t>(first)),
        std::make_move_iterator(steps_.end()));
    steps_.resize(first);
    QThreadPool::globalInstance()->start([dropped = std::move(dropped)] {});
  }

  std::vector<HistoryStep> steps_;
  std::size_t applied_ = 0;
};

}  // namespace ui
