#pragma once

#include <QAbstractTableModel>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ui/table/name_search.h"

namespace ui {

class EditorSession;
struct ViewState;

// The editor's player table: rows are the players of the session's database that match the
// search text and filters of the views' state, in the chosen sort order; columns are
// TableColumns(). Rows hold list positions, not players, and a cell reads only the index entry and
// the names, so a million rows stay cheap. Bold where the Id equals the selected one. Follows the
// session's loads and saves by itself.
class PlayerTableModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The row's Id, for tests and tools.
  static constexpr int IdRole = Qt::UserRole + 1;
  // Whether the row's record differs from the original file.
  static constexpr int ChangedRole = Qt::UserRole + 2;

  PlayerTableModel(EditorSession& session, const ViewState& view, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  // Orders the rows by `column` (-1: list order); equal values keep list order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // Filters the database by the views' search text and filters again and resets the rows.
  void Refresh();

  // The list position shown at `row`, if the row exists.
  std::optional<std::size_t> PlayerIndexAt(int row) const;
  // The row showing list position `position`, if it is shown.
  std::optional<int> RowOf(std::size_t position) const;

  // Makes rows whose Id equals `id` bold (none when empty) and redraws the rows.
  void SetSelectedId(std::optional<std::string> id);
  const std::optional<std::string>& SelectedId() const { return selectedId_; }

  // The list positions currently shown, top to bottom.
  const std::vector<std::uint32_t>& filteredPlayers() const { return filteredPlayers_; }
  // How many players the database holds.
  std::size_t TotalCount() const;

 signals:
  // The rows were filtered or sorted again.
  void rowsRefreshed();

 private:
  void OnLoadFailed();
  void OnRecordsWritten(const std::vector<std::size_t>& positions);
  // Which players pass the search text and the filters, by list position.
  std::vector<bool> Passing() const;
  // Every list position in the sort order, made again only when it is out of date; nothing
  // for the file's order, which needs no list of its own.
  const std::vector<std::uint32_t>* SortedPositions();

  EditorSession& session_;
  const ViewState& view_;
  std::vector<std::uint32_t> filteredPlayers_;
  std::optional<std::string> selectedId_;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  // The database the rows were last filtered from.
  std::uint64_t shownSerial_ = 0;
  // Built at the first search over a database and kept until its data changes.
  NameSearchIndex index_;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> indexKey_;
  // The sorted positions and what they were made for: database, revision, column, order and
  // language.
  std::vector<std::uint32_t> sorted_;
  using SortKey = std::tuple<std::uint64_t, std::uint64_t, int, int, std::string>;
  std::optional<SortKey> sortedKey_;
  // The order being sorted on another thread, and whether a sort waits for other work.
  std::optional<SortKey> sortingKey_;
  bool waitingForWork_ = false;
  // The database and revision a search index is being built for on another thread.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> indexingKey_;
  // Builds the search index of the large list for `key` on another thread, then refreshes.
  void StartIndexing(const std::pair<std::uint64_t, std::uint64_t>& key);
  // While other work runs (which may be about to change the database), arranges one refresh
  // for when it has ended and gives true.
  bool WaitForWork();
  // Sorts the large list for `key` on another thread, then refreshes the rows.
  void StartSort(const SortKey& key);
  // The players with a finding of the health check, for the "With problems" filter, and the
  // database and revision they were found in; made again when those change (on another
  // thread for a large list, the rows following once they are ready).
  std::vector<bool> problems_;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> problemsKey_;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> checkingKey_;
  void UpdateProblems();
  void StartProblemCheck(const std::pair<std::uint64_t, std::uint64_t>& key);
};

}  // namespace ui
