/*
 * Presents the session's players as a flat list that can be filtered by name. Refresh turns the
 * session's search text into a vector of database positions, and data() fetches the name or Id for
 * a row only when a view asks. Loads reset all rows, while a change to one player repaints just
 * its row. The search index is shared by successive searches and rebuilt only when the data behind
 * it has changed. Whoever changes the session's search text must call Refresh afterwards, as no
 * signal for it is connected here.
 */
#include "ui/player_list_model.h"

#include <QFont>

#include <algorithm>
#include <numeric>

#include "ui/editor_session.h"
#include "ui/widgets.h"

namespace ui {

PlayerListModel::PlayerListModel(EditorSession& session, QObject* parent)
    : QAbstractListModel(parent), session_(session) {
  connect(&session_, &EditorSession::loaded, this, &PlayerListModel::Refresh);
  connect(&session_, &EditorSession::loadFailed, this, &PlayerListModel::OnLoadFailed);
  connect(&session_, &EditorSession::playerChanged, this, &PlayerListModel::OnPlayerChanged);
  // Picks up a database the session may already hold, for which no loaded signal will arrive.
  Refresh();
}

int PlayerListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: rows have no children.
  if (parent.isValid()) return 0;
  return static_cast<int>(filteredPlayers_.size());
}

QVariant PlayerListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const auto position = PlayerIndexAt(index.row());
  if (!position) return {};
  const functions::PlayerDatabase& players = *session_.players();
  switch (role) {
    case Qt::DisplayRole:
      return ToQString(players.FullNameAt(*position));
    case Qt::FontRole:
      if (selectedId_ && players.IdAt(*position) == *selectedId_) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    case IdRole:
      return ToQString(players.IdAt(*position));
    default:
      return {};
  }
}

void PlayerListModel::Refresh() {
  beginResetModel();
  const functions::PlayerDatabase* players = session_.players();
  // Recorded even when there is no database, so OnLoadFailed can tell whether the document has
  // changed since.
  shownSerial_ = session_.documentSerial();
  if (players == nullptr) {
    filteredPlayers_.clear();
  } else if (session_.currentSearchText().empty()) {
    filteredPlayers_.resize(players->Count());
    std::iota(filteredPlayers_.begin(), filteredPlayers_.end(), std::uint32_t{0});
  } else {
    // The names are decoded and lower-cased at the first search over a database, not when it
    // is opened.
    const std::pair<std::uint64_t, std::uint64_t> key(shownSerial_, players->Revision());
    // Either half of the key can make the index stale: another document changes the serial,
    // changed data the revision. Going from (3, 7) to (3, 8) rebuilds the index, while further
    // typing at (3, 8) reuses it.
    if (indexKey_ != key) {
      index_ = NameSearchIndex(players->Names());
      indexKey_ = key;
    }
    filteredPlayers_ = index_.Matches(session_.currentSearchText());
  }
  endResetModel();
}

void PlayerListModel::OnLoadFailed() {
  // A file without players empties the list; other failures leave the old one in place.
  if (session_.documentSerial() != shownSerial_) Refresh();
}

void PlayerListModel::OnPlayerChanged(std::size_t position) {
  // Rows are in list order, so the row of a position is found by halving.
  const auto found = std::lower_bound(filteredPlayers_.begin(), filteredPlayers_.end(), position);
  // The player is filtered out, so there is no row to repaint. With rows 1, 4, 9 a change at 5
  // stops at 9 and ends here, while a change at 4 repaints row 1.
  if (found == filteredPlayers_.end() || *found != position) return;
  const QModelIndex changed = index(static_cast<int>(found - filteredPlayers_.begin()));
  emit dataChanged(changed, changed);
}

std::optional<std::size_t> PlayerListModel::PlayerIndexAt(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= filteredPlayers_.size()) return std::nullopt;
  const std::size_t position = filteredPlayers_[static_cast<std::size_t>(row)];
  // Rows can be older than the session's database until the next Refresh, so a position past its
  // end counts as no player.
  if (position >= session_.PlayerCount()) return std::nullopt;
  return position;
}

void PlayerListModel::SetSelectedId(std::optional<std::string> id) {
  selectedId_ = std::move(id);
  // An empty list has no first or last index to report. Only the font role is named, as the texts
  // stay the same.
  if (!filteredPlayers_.empty()) {
    emit dataChanged(index(0), index(rowCount() - 1), {Qt::FontRole});
  }
}

}  // namespace ui
