#pragma once

#include <QDialog>

#include <QFuture>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/bulk_edit.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

class EditorSession;

// Sets one field of many players at once, or adds a number to a rating: on the selected rows
// or on every row the table shows. It shows how many players change and refuses what a save
// would refuse, counted again at every keystroke (for many players on worker threads, the
// latest keystroke's count shown and older ones dropped); Apply writes all of them in one safe
// write, one step of the history, once `settleUnsaved` went ahead for the players it writes
// (it settles the unsaved edits of the player shown in the details form).
class BulkEditDialog final : public QDialog {
  Q_OBJECT

 public:
  // Settles the unsaved edits of the open player when the edit changes it (`changes` says
  // whether it changes the player at a list position); false when the user cancelled.
  using SettleUnsaved =
      std::function<bool(const std::function<bool(std::size_t position)>& changes)>;

  BulkEditDialog(EditorSession& session, std::vector<std::size_t> selected,
                 std::vector<std::size_t> shown, SettleUnsaved settleUnsaved, QWidget* mainWindow);
  ~BulkEditDialog() override;

  // Scopes of at least this many players are counted on worker threads.
  static constexpr std::size_t kCountOnWorkers = 100'000;

  // What Apply runs; true when the players were written.
  bool Apply();

 private:
  void Build();
  // The edit the widgets describe, or why they describe none.
  functions::BulkEdit Edit(std::optional<QString>& problem) const;
  const std::vector<std::size_t>& Scope() const;
  // Counts the players the edit changes again and shows the outcome, at once or, for a large
  // scope, when the workers are done.
  void Replan();
  void ShowCount(const functions::BulkCount& count);
  void ShowProblem(const QString& problem);
  // Stops the counts still running and waits for them: they read the document.
  void StopCounting();
  // Waits for the counts still running and shows the latest keystroke's.
  void FinishCounting();
  // The writes of the edit the widgets describe (none when they describe no edit).
  functions::BulkPlan Plan() const;

  EditorSession& session_;
  SettleUnsaved settleUnsaved_;
  QWidget* mainWindow_;
  std::vector<std::size_t> selected_;
  std::vector<std::size_t> shown_;
  functions::BulkCount count_;
  // Which Replan the count on screen answers; a worker's count for an older one is dropped.
  std::uint64_t generation_ = 0;
  std::shared_ptr<std::atomic<bool>> stop_;
  struct Counting {
    std::uint64_t generation;
    QFuture<functions::BulkCount> future;
  };
  std::vector<Counting> running_;
  QComboBox* scope_ = nullptr;
  QComboBox* field_ = nullptr;
  QComboBox* mode_ = nullptr;
  QLineEdit* value_ = nullptr;
  QLabel* preview_ = nullptr;
  QPushButton* apply_ = nullptr;
};

}  // namespace ui
