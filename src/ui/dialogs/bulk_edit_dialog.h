#pragma once

#include <QDialog>

#include <cstddef>
#include <functional>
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
// would refuse; Apply writes all of them in one safe write, one step of the history, once
// `settleUnsaved` went ahead for the players it writes (it settles the unsaved edits of the
// player shown in the details form).
class BulkEditDialog final : public QDialog {
  Q_OBJECT

 public:
  using SettleUnsaved = std::function<bool(const std::vector<std::size_t>& positions)>;

  BulkEditDialog(EditorSession& session, std::vector<std::size_t> selected,
                 std::vector<std::size_t> shown, SettleUnsaved settleUnsaved, QWidget* mainWindow);

  // What Apply runs; true when the players were written.
  bool Apply();

 private:
  void Build();
  // The edit the widgets describe, or why they describe none.
  functions::BulkEdit Edit(std::optional<QString>& problem) const;
  const std::vector<std::size_t>& Scope() const;
  // Plans the edit again and shows the outcome.
  void Replan();

  EditorSession& session_;
  SettleUnsaved settleUnsaved_;
  QWidget* mainWindow_;
  std::vector<std::size_t> selected_;
  std::vector<std::size_t> shown_;
  functions::BulkPlan plan_;
  QComboBox* scope_ = nullptr;
  QComboBox* field_ = nullptr;
  QComboBox* mode_ = nullptr;
  QLineEdit* value_ = nullptr;
  QLabel* preview_ = nullptr;
  QPushButton* apply_ = nullptr;
};

}  // namespace ui
