#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/record_diff.h"

namespace ui {

// What a step of the history did, kept as parts so that its text follows the language.
struct StepName {
  // The label key of the action: "step_save", "step_revert", "step_bulk", "step_import",
  // "step_patch".
  std::string action;
  // A save's changed fields, old and new values.
  std::vector<functions::FieldChange> changes;
  // What the action set, as shown (a bulk edit's "Speed +5", an imported file's name).
  std::string detail;
  // The player's surname when the step wrote one player.
  std::string subject;
  // How many players the step wrote.
  std::size_t players = 0;
  // The CSV column name of the field a bulk edit set.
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
    steps_.resize(applied_);
    steps_.push_back(std::move(step));
    applied_ = steps_.size();
  }
  void Clear() {
    steps_.clear();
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
  std::vector<HistoryStep> steps_;
  std::size_t applied_ = 0;
};

}  // namespace ui
