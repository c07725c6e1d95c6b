/*
 * Presents the players of the shared UI state as a Qt list, through a filtered list of positions
 * instead of copies. Refresh rebuilds those positions from the current search text, and the row
 * lookups translate a row through them into a record of State().players. Refresh therefore has to
 * run after the players or the search text change. The selection is kept by id, apart from the
 * filter, and only affects the font.
 */
#include "functions/ui/player_list_model.h"

#include <QChar>
#include <QFont>

#include "functions/function.h"
#include "functions/ui/state.h"
#include "functions/ui/widgets.h"

namespace functions {

namespace {

char32_t SimpleLowerCodePoint(char32_t cp) {
  // QChar leaves characters with a multi-character full mapping alone; the simple mapping of
  // U+0130 (capital I with dot above) is a plain i.
  if (cp == 0x130) return U'i';
  return QChar::toLower(cp);
}

// Lower-cases `utf8` into `out`, reusing its buffer.
void SimpleLowerInto(std::string_view utf8, std::string& out) {
  out.clear();
  bool ascii = true;
  for (char c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  // ASCII text keeps its length when lower-cased, so it is converted byte by byte without
  // decoding.
  if (ascii) {
    out.resize(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      const char c = utf8[i];
      out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return;
  }
  std::u32string points = DecodeUtf8(utf8);
  for (char32_t& cp : points) cp = SimpleLowerCodePoint(cp);
  out = EncodeUtf8(points);
}

}  // namespace

std::string SimpleLower(std::string_view utf8) {
  std::string out;
  SimpleLowerInto(utf8, out);
  return out;
}

// Returns ascending positions in `players`, not ids. The two names are searched separately, so
// text running from one into the other does not match. With surnames Rossi, Bianchi and De Rossi,
// "ROSS" gives {0, 2} if Bianchi's full name lacks it too.
std::vector<std::uint32_t> FilterPlayers(const std::vector<models::Player>& players,
                                         std::string_view searchText) {
  // A database holds far fewer than 2^32 records (each takes 50 bytes or more).
  std::vector<std::uint32_t> result;
  if (searchText.empty()) {
    result.resize(players.size());
    for (std::size_t i = 0; i < players.size(); ++i) result[i] = static_cast<std::uint32_t>(i);
    return result;
  }
  const std::string searchLower = SimpleLower(searchText);
  std::string name;
  for (std::size_t i = 0; i < players.size(); ++i) {
    SimpleLowerInto(players[i].SurName, name);
    bool match = name.find(searchLower) != std::string::npos;
    if (!match) {
      SimpleLowerInto(players[i].FullName, name);
      match = name.find(searchLower) != std::string::npos;
    }
    if (match) result.push_back(static_cast<std::uint32_t>(i));
  }
  return result;
}

PlayerListModel::PlayerListModel(QObject* parent) : QAbstractListModel(parent) {}

int PlayerListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is a row, and rows have no children.
  if (parent.isValid()) return 0;
  return static_cast<int>(filteredPlayers_.size());
}

// The pointer goes into the shared vector, so use it at once and do not keep it across a load.
const models::Player* PlayerListModel::PlayerAt(int row) const {
  const auto position = PlayerIndexAt(row);
  return position ? &State().players[*position] : nullptr;
}

QVariant PlayerListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const models::Player* player = PlayerAt(index.row());
  if (player == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      return ToQString(player->FullName);
    case Qt::FontRole:
      if (selectedId_ && player->Id == *selectedId_) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    case IdRole:
      return ToQString(player->Id);
    default:
      return {};
  }
}

void PlayerListModel::Refresh() {
  // The new positions must be stored between the two reset calls, so that views drop their old
  // indexes.
  beginResetModel();
  const UiState& s = State();
  filteredPlayers_ = FilterPlayers(s.players, s.currentSearchText);
  endResetModel();
}

std::optional<std::size_t> PlayerListModel::PlayerIndexAt(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= filteredPlayers_.size()) return std::nullopt;
  const std::size_t position = filteredPlayers_[static_cast<std::size_t>(row)];
  // `players` can be replaced between a load and the next refresh.
  if (position >= State().players.size()) return std::nullopt;
  return position;
}

void PlayerListModel::SetSelectedId(std::optional<std::string> id) {
  selectedId_ = std::move(id);
  // With no rows the last index would be row -1. Otherwise the whole range is announced, since the
  // row that loses the bold font is not tracked.
  if (!filteredPlayers_.empty()) {
    emit dataChanged(index(0), index(rowCount() - 1), {Qt::FontRole});
  }
}

}  // namespace functions
