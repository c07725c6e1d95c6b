#pragma once

#include <QAbstractListModel>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model.h"

namespace functions {

// `utf8` with every code point mapped to its Unicode simple lower-case form.
std::string SimpleLower(std::string_view utf8);

// The lower-cased names of a player list, laid end to end so that a search scans one block
// of memory instead of a hundred thousand records.
class PlayerSearchIndex final {
 public:
  PlayerSearchIndex() = default;
  explicit PlayerSearchIndex(const std::vector<models::Player>& players);

  // Positions, in list order, of the players whose SurName or FullName contains
  // `searchText` regardless of letter case; every position when `searchText` is empty.
  std::vector<std::uint32_t> Matches(std::string_view searchText) const;

 private:
  std::string names_;              // per player: surname, 0xFF, full name, 0xFF
  std::vector<std::size_t> ends_;  // where each player's part of `names_` ends
};

// PlayerSearchIndex(players).Matches(searchText).
std::vector<std::uint32_t> FilterPlayers(const std::vector<models::Player>& players,
                                         std::string_view searchText);

// The editor's player list: rows are the filtered players of State().players, shown by full
// name, bold where the Id equals the selected one. Rows hold positions, not copies, so a
// keystroke over a hundred thousand players stays cheap.
class PlayerListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  // The row's Id, for tests and tools.
  static constexpr int IdRole = Qt::UserRole + 1;

  explicit PlayerListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // Filters State().players by State().currentSearchText again and resets the rows.
  void Refresh();

  // The position in State().players shown at `row`, if the row exists.
  std::optional<std::size_t> PlayerIndexAt(int row) const;

  // Makes rows whose Id equals `id` bold (none when empty) and redraws the rows.
  void SetSelectedId(std::optional<std::string> id);
  const std::optional<std::string>& SelectedId() const { return selectedId_; }

  // The positions currently listed.
  const std::vector<std::uint32_t>& filteredPlayers() const { return filteredPlayers_; }

 private:
  const models::Player* PlayerAt(int row) const;

  std::vector<std::uint32_t> filteredPlayers_;
  std::optional<std::string> selectedId_;
  // Built at the first search over a list and kept until the list changes.
  PlayerSearchIndex index_;
  std::optional<std::pair<std::uint64_t, std::size_t>> indexKey_;
};

}  // namespace functions
