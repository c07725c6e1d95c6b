#include "ui/table/player_table_model.h"

#include <QColor>
#include <QFileInfo>
#include <QFont>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>

#include "document/health_check.h"
#include "format/hex.h"
#include "ui/form/widgets.h"
#include "ui/table/player_sort.h"
#include "ui/table/player_table_columns.h"
#include "ui/text/labels.h"
#include "ui/window/editor_session.h"
#include "ui/window/long_work.h"
#include "ui/window/view_state.h"

namespace ui {

PlayerTableModel::PlayerTableModel(EditorSession& session, const ViewState& view, QObject* parent)
    : QAbstractTableModel(parent), session_(session), view_(view) {
  connect(&session_, &EditorSession::loaded, this, &PlayerTableModel::Refresh);
  connect(&session_, &EditorSession::loadFailed, this, &PlayerTableModel::OnLoadFailed);
  connect(&session_, &EditorSession::recordsWritten, this, &PlayerTableModel::OnRecordsWritten);
  // The marks of changed players come after the list when the comparison ran on its own.
  connect(&session_, &EditorSession::changesFound, this, [this] {
    if (view_.table.filter.changedOnly) {
      Refresh();
    } else if (!filteredPlayers_.empty()) {
      emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
  });
  Refresh();
}

int PlayerTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(filteredPlayers_.size());
}

int PlayerTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : TableColumnCount();
}

QVariant PlayerTableModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const auto position = PlayerIndexAt(index.row());
  if (!position) return {};
  const functions::PlayerDatabase& players = *session_.players();
  switch (role) {
    case Qt::DisplayRole:
      return CellValue(players, *position, index.column());
    case Qt::FontRole:
      if (selectedId_ && players.IdAt(*position) == *selectedId_) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    case Qt::TextAlignmentRole:
      if (IsTextColumn(index.column())) return {};
      return QVariant::fromValue<int>(Qt::AlignRight | Qt::AlignVCenter);
    case IdRole:
      return ToQString(players.IdAt(*position));
    case ChangedRole:
      return players.IsChanged(*position);
    case Qt::BackgroundRole:
      // Players changed from the original file stand out in every column.
      if (players.IsChanged(*position)) return QColor(255, 236, 179);
      return {};
    case Qt::ToolTipRole: {
      // A text cut to its column's width is read whole in the tooltip.
      QString tip = IsTextColumn(index.column())
                        ? CellValue(players, *position, index.column()).toString()
                        : QString();
      if (players.IsChanged(*position)) {
        QString changed = LabelText("changed_row_tip");
        if (const functions::ComparisonBase* base = players.ComparedWith()) {
          const QString name = QFileInfo(ToQString(base->path)).fileName();
          changed = LabelText(base->RecordFor(*position) ? "changed_row_tip_other"
                                                         : "changed_row_tip_missing")
                        .arg(name);
        }
        tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + changed;
      }
      if (tip.isEmpty()) return {};
      return tip;
    }
    default:
      return {};
  }
}

QVariant PlayerTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole) ||
      section < 0 || section >= TableColumnCount()) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  return ColumnCaption(section);
}

void PlayerTableModel::sort(int column, Qt::SortOrder order) {
  sortColumn_ = column >= 0 && column < TableColumnCount() ? column : -1;
  sortOrder_ = order;
  Refresh();
}

namespace {

// The list position a search of "#INDEX" names, when it is one.
std::optional<std::size_t> ListPosition(std::string_view search) {
  if (search.size() < 2 || search.size() > 11 || search[0] != '#') return std::nullopt;
  std::size_t position = 0;
  for (const char c : search.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    position = position * 10 + static_cast<std::size_t>(c - '0');
  }
  return position;
}

}  // namespace

std::vector<bool> PlayerTableModel::Passing() const {
  const functions::PlayerDatabase& players = *session_.players();
  std::vector<bool> passing(players.Count(), true);
  if (!view_.searchText.empty()) {
    std::fill(passing.begin(), passing.end(), false);
    for (const std::uint32_t position : index_.Matches(view_.searchText)) {
      passing[position] = true;
    }
    // "#INDEX" is the player at that list position.
    if (const auto position = ListPosition(view_.searchText);
        position && *position < passing.size()) {
      passing[*position] = true;
    }
    // Four hex digits in any case are also an Id: its players join the name matches.
    if (functions::IsHexText(view_.searchText, 4)) {
      const models::Bytes id = *functions::DecodeHex(view_.searchText);
      const std::span<const functions::RecordIndexEntry> entries = players.Entries();
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].id[0] == id[0] && entries[i].id[1] == id[1]) passing[i] = true;
      }
    }
  }
  PlayerFilter filter = view_.table.filter;
  const bool changedOnly = std::exchange(filter.changedOnly, false);
  filter.withProblems = false;
  if (!filter.Empty()) {
    for (std::size_t i = 0; i < passing.size(); ++i) {
      if (passing[i] && !filter.Matches(players.Entry(i))) passing[i] = false;
    }
  }
  if (changedOnly) {
    for (std::size_t i = 0; i < passing.size(); ++i)
      passing[i] = passing[i] && players.IsChanged(i);
  }
  if (view_.table.filter.withProblems) {
    // Until the check of a large list is done, nobody is known to have a problem.
    for (std::size_t i = 0; i < passing.size(); ++i)
      passing[i] = passing[i] && i < problems_.size() && problems_[i];
  }
  return passing;
}

const std::vector<std::uint32_t>* PlayerTableModel::SortedPositions() {
  const functions::PlayerDatabase& players = *session_.players();
  auto key = std::make_tuple(shownSerial_, players.Revision(), sortColumn_,
                             static_cast<int>(sortOrder_), functions::CurrentLanguage());
  const auto made = [this]() -> const std::vector<std::uint32_t>* {
    return sortColumn_ < 0 ? nullptr : &sorted_;
  };
  if (sortedKey_ == key) return made();
  if (sortColumn_ < 0 || !IsLarge(players.Count())) {
    sorted_ = sortColumn_ < 0
                  ? std::vector<std::uint32_t>()
                  : SortPositions(players, sortColumn_, sortOrder_, functions::CurrentLanguage());
    sortedKey_ = std::move(key);
    return made();
  }
  // A large list is sorted on another thread; until it is done the rows keep the order they
  // had, or the file's order when the list itself changed.
  StartSort(key);
  if (sorted_.size() != players.Count()) {
    sorted_ = {};
    sortedKey_.reset();
    return nullptr;
  }
  return &sorted_;
}

bool PlayerTableModel::WaitForWork() {
  if (!session_.work().Busy()) return false;
  if (!waitingForWork_) {
    waitingForWork_ = true;
    connect(&session_.work(), &LongWork::busyChanged, this, [this](bool busy) {
      if (busy || !waitingForWork_) return;
      waitingForWork_ = false;
      disconnect(&session_.work(), &LongWork::busyChanged, this, nullptr);
      // The work's ending runs after this signal and may still change the database (a write's
      // commit): the refresh, which may start a worker reading it, waits until that is done.
      QMetaObject::invokeMethod(
          this, [this] { Refresh(); }, Qt::QueuedConnection);
    });
  }
  return true;
}

void PlayerTableModel::StartSort(const SortKey& key) {
  if (sortingKey_ == key) return;
  // Other work may be about to change the database: the sort starts once it has ended.
  if (WaitForWork()) return;
  sortingKey_ = key;
  const functions::PlayerDatabase* players = session_.players();
  auto sorted = std::make_shared<std::vector<std::uint32_t>>();
  const int column = sortColumn_;
  const Qt::SortOrder order = sortOrder_;
  const std::string language = std::get<4>(key);
  session_.work().Run(
      LabelText("work_sorting"), false,
      [players, sorted, column, order, language](WorkProgress&) {
        *sorted = SortPositions(*players, column, order, language);
      },
      [this, sorted, key] {
        sortingKey_.reset();
        const functions::PlayerDatabase* now = session_.players();
        // Made for a database or an order that is no longer wanted: the next refresh asks again.
        if (now == nullptr || sorted->size() != now->Count()) return Refresh();
        sorted_ = std::move(*sorted);
        sortedKey_ = key;
        Refresh();
      });
}

void PlayerTableModel::Refresh() {
  beginResetModel();
  const functions::PlayerDatabase* players = session_.players();
  shownSerial_ = session_.documentSerial();
  filteredPlayers_.clear();
  if (players != nullptr) {
    if (!view_.searchText.empty()) {
      // The names are decoded and lower-cased at the first search over a database, not when
      // it is opened.
      const std::pair<std::uint64_t, std::uint64_t> key(shownSerial_, players->Revision());
      if (indexKey_ != key) {
        if (IsLarge(players->Count())) {
          // On another thread for a large list; until it is ready the search matches Ids and
          // "#INDEX" only, and the rows follow once it is.
          StartIndexing(key);
          index_ = NameSearchIndex();
        } else {
          index_ = NameSearchIndex(players->Names());
          indexKey_ = key;
        }
      }
    }
    if (view_.table.filter.withProblems) UpdateProblems();
    const std::vector<bool> passing = Passing();
    if (const std::vector<std::uint32_t>* sorted = SortedPositions()) {
      filteredPlayers_.reserve(sorted->size());
      std::copy_if(sorted->begin(), sorted->end(), std::back_inserter(filteredPlayers_),
                   [&passing](std::uint32_t position) { return passing[position]; });
    } else {
      filteredPlayers_.reserve(passing.size());
      for (std::size_t position = 0; position < passing.size(); ++position) {
        if (passing[position]) filteredPlayers_.push_back(static_cast<std::uint32_t>(position));
      }
    }
  }
  endResetModel();
  emit rowsRefreshed();
}

void PlayerTableModel::StartIndexing(const std::pair<std::uint64_t, std::uint64_t>& key) {
  if (indexingKey_ == key) return;
  if (WaitForWork()) return;
  indexingKey_ = key;
  const functions::PlayerDatabase* players = session_.players();
  auto built = std::make_shared<NameSearchIndex>();
  session_.work().Run(
      LabelText("work_indexing"), false,
      [players, built](WorkProgress&) { *built = NameSearchIndex(players->Names()); },
      [this, built, key] {
        indexingKey_.reset();
        const functions::PlayerDatabase* now = session_.players();
        if (now != nullptr && key == std::make_pair(session_.documentSerial(), now->Revision())) {
          index_ = std::move(*built);
          indexKey_ = key;
        }
        Refresh();
      });
}

void PlayerTableModel::UpdateProblems() {
  const functions::PlayerDatabase& players = *session_.players();
  const std::pair<std::uint64_t, std::uint64_t> key(shownSerial_, players.Revision());
  if (problemsKey_ == key) return;
  if (IsLarge(players.Count())) {
    StartProblemCheck(key);
    // Marks of an earlier revision of the same list stay until the new ones are ready.
    if (!problemsKey_ || problemsKey_->first != key.first) problems_.clear();
    return;
  }
  problems_ = functions::PlayersWithFindings(players);
  problemsKey_ = key;
}

void PlayerTableModel::StartProblemCheck(const std::pair<std::uint64_t, std::uint64_t>& key) {
  if (checkingKey_ == key) return;
  if (WaitForWork()) return;
  checkingKey_ = key;
  const functions::PlayerDatabase* players = session_.players();
  auto marks = std::make_shared<std::vector<bool>>();
  session_.work().Run(
      LabelText("work_checking"), false,
      [players, marks](WorkProgress&) { *marks = functions::PlayersWithFindings(*players); },
      [this, marks, key] {
        checkingKey_.reset();
        const functions::PlayerDatabase* now = session_.players();
        if (now != nullptr && key == std::make_pair(session_.documentSerial(), now->Revision())) {
          problems_ = std::move(*marks);
          problemsKey_ = key;
        }
        Refresh();
      });
}

void PlayerTableModel::OnLoadFailed() {
  // A file without players empties the list; other failures leave the old one in place.
  if (session_.documentSerial() != shownSerial_) Refresh();
}

void PlayerTableModel::OnRecordsWritten(const std::vector<std::size_t>& positions) {
  // Written players may join or leave the changed ones, or those with problems.
  if (view_.table.filter.changedOnly || view_.table.filter.withProblems) {
    Refresh();
    return;
  }
  // A few written players redraw their own rows; many redraw the rows at once rather than
  // searching for each.
  constexpr std::size_t kRowByRow = 32;
  if (positions.size() > kRowByRow) {
    if (!filteredPlayers_.empty()) {
      emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
    return;
  }
  for (const std::size_t position : positions) {
    if (const auto row = RowOf(position)) {
      emit dataChanged(index(*row, 0), index(*row, columnCount() - 1));
    }
  }
}

std::optional<std::size_t> PlayerTableModel::PlayerIndexAt(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= filteredPlayers_.size()) return std::nullopt;
  const std::size_t position = filteredPlayers_[static_cast<std::size_t>(row)];
  if (position >= session_.PlayerCount()) return std::nullopt;
  return position;
}

std::optional<int> PlayerTableModel::RowOf(std::size_t position) const {
  const auto found = std::find(filteredPlayers_.begin(), filteredPlayers_.end(), position);
  if (found == filteredPlayers_.end()) return std::nullopt;
  return static_cast<int>(found - filteredPlayers_.begin());
}

std::size_t PlayerTableModel::TotalCount() const {
  return session_.PlayerCount();
}

void PlayerTableModel::SetSelectedId(std::optional<std::string> id) {
  selectedId_ = std::move(id);
  if (!filteredPlayers_.empty()) {
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::FontRole});
  }
}

}  // namespace ui
