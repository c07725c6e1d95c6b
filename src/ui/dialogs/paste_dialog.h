#pragma once

#include <QDialog>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/paste_values.h"
#include "format/player.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace ui {

class EditorSession;

// The values of one player as Copy player values took them: its record as saved then. They
// stay when another file is opened, so a player's values can go into another database.
struct CopiedValues {
  models::Bytes record;
  std::string fullName;
  std::string surname;
  // Where the player was copied from: its list position in the database put in place then.
  std::size_t position = 0;
  std::uint64_t documentSerial = 0;
};

// Pastes copied values onto the selected rows or every row the table shows, the groups of
// values ticked: it shows how many players change and refuses what a save would refuse,
// counted again at every tick (for a large scope, checked as they are written); Paste writes
// them in one safe write, one step of the history, once `settleUnsaved` went ahead for the
// players it writes (it settles the unsaved edits of the player shown in the details form).
class PasteValuesDialog final : public QDialog {
  Q_OBJECT

 public:
  using SettleUnsaved =
      std::function<bool(const std::function<bool(std::size_t position)>& changes)>;
  using ShowStatus = std::function<void(const QString&)>;

  PasteValuesDialog(EditorSession& session, std::shared_ptr<const CopiedValues> copied,
                    std::vector<std::size_t> selected, std::vector<std::size_t> shown,
                    SettleUnsaved settleUnsaved, ShowStatus showStatus, QWidget* mainWindow);

  // Scopes of at least this many players (100,000) are not counted at every tick: the paste is
  // checked as it is planned on another thread. Tests lower it.
  static std::size_t& CountUpTo();

  // What Paste runs; true when the values were written or are being written.
  bool Apply();

 private:
  void Build();
  functions::PasteGroups Groups() const;
  const std::vector<std::size_t>& Scope() const;
  void Replan();
  void ShowProblem(const QString& problem);

  EditorSession& session_;
  std::shared_ptr<const CopiedValues> copied_;
  SettleUnsaved settleUnsaved_;
  ShowStatus showStatus_;
  QWidget* mainWindow_;
  std::vector<std::size_t> selected_;
  std::vector<std::size_t> shown_;
  QComboBox* scope_ = nullptr;
  std::array<QCheckBox*, functions::kPasteGroupCount> groups_{};
  QLabel* preview_ = nullptr;
  QPushButton* apply_ = nullptr;
};

// The names of `groups` in the active language, as a list ("Ratings, Birth date").
QString PasteGroupsText(const functions::PasteGroups& groups);

}  // namespace ui
