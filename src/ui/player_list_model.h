#pragma once

#include <QAbstractListModel>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/name_search.h"

namespace ui {

class EditorSession;

// The editor's player list: rows are the players of the session's database whose names
// match the session's search text, shown by full name, bold where the Id equals the selected
// one. Rows hold list positions, not players, so a keystroke over a hundred thousand players
// stays cheap. Follows the session's loads and saves by itself.
class PlayerListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  // The row's Id, for tests and tools.
  static constexpr int IdRole = Qt::UserRole + 1;

  explicit PlayerListModel(EditorSession& session, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // Filters the database by the session's search text again and resets the rows.
  void Refresh();

  // The list position shown at `row`, if the row exists.
  std::optional<std::size_t> PlayerIndexAt(int row) const;

  // Makes rows whose Id equals `id` bold (none when empty) and redraws the rows.
  void SetSelectedId(std::optional<std::string> id);
  const std::optional<std::string>& SelectedId() const { return selectedId_; }

  // The list positions currently shown.
  const std::vector<std::uint32_t>& filteredPlayers() const { return filteredPlayers_; }

 private:
  void OnLoadFailed();
  void OnPlayerChanged(std::size_t position);

  EditorSession& session_;
  std::vector<std::uint32_t> filteredPlayers_;
  std::optional<std::string> selectedId_;
  // The database the rows were last filtered from.
  std::uint64_t shownSerial_ = 0;
  // Built at the first search over a database and kept until its data changes.
  NameSearchIndex index_;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> indexKey_;
};

}  // namespace ui
