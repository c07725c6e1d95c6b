#pragma once

#include <QAbstractTableModel>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"
#include "format/player_fields.h"

namespace ui {

class EditorSession;
class WorkProgress;

// The changed fields of some players against their original records, as the tool's diff finds
// them (DiffRecords), kept compact: a million changed fields cost a row of a few words each and
// their values' text, nothing per player besides.
struct ChangeList {
  struct Row {
    // The field; nullptr for bytes no field shows (RawData).
    const functions::PlayerField* field;
    // The old value, then the new one, one after the other in `text`.
    std::size_t text;
    std::uint32_t position;
    std::uint32_t oldLength;
    std::uint32_t newLength;
    // kOldUnknown, kNewUnknown: that value is a code no table holds, kept as its byte ("0x5C").
    std::uint8_t unknown;
  };
  static constexpr std::uint8_t kOldUnknown = 1;
  static constexpr std::uint8_t kNewUnknown = 2;
  // Rows in list order of the players, each player's fields in diff order, kept in blocks of
  // about kBlockRows that never part a player's rows: a write of a few players moves the rows
  // of their blocks only, not the millions after them.
  using Block = std::vector<Row>;
  static constexpr std::size_t kBlockRows = 2048;
  std::vector<Block> blocks;
  std::string text;
  // How many players the rows are of.
  std::size_t players = 0;

  // Appends `row`, of a player after (or the same as) the last row's.
  void Add(const Row& row);

  std::string_view OldValue(const Row& row) const {
    return {text.data() + row.text, row.oldLength};
  }
  std::string_view NewValue(const Row& row) const {
    return {text.data() + row.text + row.oldLength, row.newLength};
  }
};

// The fields the changes list may name, in diff order, RawData last (nullptr): what the
// filter offers.
const std::vector<const functions::PlayerField*>& ChangeFields();

// The changes of the players at `positions` (ascending) that `players` marks as changed,
// read against their originals; the others give no row. Reads the document only, so it may run
// off the event thread while nothing writes it. `progress`, when given, hears how many
// positions were done and stops the work (an empty list) when it returns false. Fails with
// OriginalRecords' error when the original cannot be read as it was compared.
functions::Result<ChangeList> CollectChanges(const functions::PlayerDatabase& players,
                                             std::span<const std::size_t> positions,
                                             WorkProgress* progress = nullptr);

// The list of changes as a table: list position, player, Id, field, original and current
// value, in the interface language as it is when painted. It may show the rows of one field
// only. The names come from the document when shown; the rows must be dropped (Clear) before
// the document they were read from is replaced.
class ChangesModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kPosition, kPlayer, kId, kField, kOriginal, kCurrent, kColumnCount };
  // The list position of a row's player.
  static constexpr int PositionRole = Qt::UserRole + 1;

  ChangesModel(const EditorSession& session, QObject* parent);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Drops every row.
  void Clear();
  // Puts `list` in place of every row, without copying it.
  void Reset(ChangeList list);
  // Puts `fresh`, the changes of the players at `positions` (ascending), in place of the rows
  // those players had; the other players' rows stay.
  void Replace(std::span<const std::size_t> positions, ChangeList fresh);
  // Whether Replace for a write of `players` players holds the event thread only briefly: the
  // rows of a few players change where they are; many players merge quickly only into a short
  // list.
  bool ReplacesQuickly(std::size_t players) const;
  // Shows only the rows of `field`; with `all`, every row.
  void ShowField(bool all, const functions::PlayerField* field);

  // How many changed fields and players there are, shown or not.
  std::size_t ChangeCount() const { return starts_.back(); }
  std::size_t PlayerCount() const { return list_.players; }
  // The row showing field `field` of the player at `position`, if one does.
  std::optional<int> RowOf(std::size_t position, const functions::PlayerField* field) const;
  // The row shown at `row`.
  const ChangeList::Row& RowAt(int row) const;
  // Tells the views that every text may read differently (the language changed).
  void Retranslate();

 private:
  void Reshow();
  // Replace for a few players, each in its block; `fresh` refers to list_.text already.
  void ReplaceInPlace(std::span<const std::size_t> positions, const ChangeList& fresh);
  // Puts `fresh` (that player's rows) in place of the rows of the player at `position`.
  void ReplacePlayer(std::size_t position, std::span<const ChangeList::Row> fresh);
  // Lets go of the texts of dropped rows once they are most of it.
  void Compact();
  // Counts the rows before each block again.
  void CountRows();
  // The row at `at` of all of them, shown or not.
  const ChangeList::Row& RowOfAll(std::size_t at) const;

  const EditorSession& session_;
  ChangeList list_;
  // How much of list_.text the rows use.
  std::size_t live_ = 0;
  // starts_[b]: how many rows come before block b; last, how many there are.
  std::vector<std::size_t> starts_{0};
  bool all_ = true;
  const functions::PlayerField* field_ = nullptr;
  // The indices into all rows shown, when only one field is.
  std::vector<std::uint32_t> shown_;
};

}  // namespace ui
