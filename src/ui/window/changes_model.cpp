#include "ui/window/changes_model.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "document/record_diff.h"
#include "format/reader.h"
#include "ui/form/widgets.h"
#include "ui/text/messages.h"
#include "ui/text/step_names.h"
#include "ui/window/editor_session.h"
#include "ui/window/long_work.h"

namespace ui {

namespace {

// The originals are read this many players at a time, so that a million changed players never
// hold a million original records at once.
constexpr std::size_t kPlayersPerRead = 4096;

constexpr std::string_view kRawData = "RawData";

// Writes of at most this many players change the rows where they are, block by block; more
// make the blocks anew in one pass.
constexpr std::size_t kReplacedInPlace = 1024;

// A pass over this many rows to make the blocks anew takes a few tens of milliseconds.
constexpr std::size_t kMergedAtOnce = 2000000;

bool Before(const ChangeList::Row& row, std::size_t position) {
  return row.position < position;
}

// The byte of code field `field` in `record`, when the decoder reads the field from its own
// place, as "0x5C": how the form names a code no table holds.
std::optional<std::string> CodeByte(const functions::PlayerField& field,
                                    std::span<const std::uint8_t> record) {
  const auto names = functions::detail::WholeRecordNames(record);
  if (!names) return std::nullopt;
  const std::size_t at = functions::FieldOffset(field, names->first, names->second, record.size());
  if (at >= record.size()) return std::nullopt;
  return "0x" + functions::HexUpper(record.subspan(at, 1));
}

// `value` of `field` in `record`, with the byte of an unknown code; sets `unknown` then.
std::string_view Shown(const functions::PlayerField* field, std::span<const std::uint8_t> record,
                       const std::string& value, std::uint8_t flag, std::uint8_t& unknown,
                       std::optional<std::string>& byte) {
  if (field == nullptr || field->kind != functions::FieldKind::Code ||
      value != models::kUnknownCode) {
    return value;
  }
  byte = CodeByte(*field, record);
  if (!byte) return value;
  unknown |= flag;
  return *byte;
}

int AsRow(std::size_t count) {
  return static_cast<int>(
      std::min<std::size_t>(count, static_cast<std::size_t>(std::numeric_limits<int>::max())));
}

std::size_t TextOf(const ChangeList::Row& row) {
  return std::size_t{row.oldLength} + row.newLength;
}

QString ValueText(std::string_view value, bool unknownCode) {
  return unknownCode ? LabelWith("unknown_code", {ToQString(value)}) : ToQString(value);
}

}  // namespace

void ChangeList::Add(const Row& row) {
  const bool samePlayer = !blocks.empty() && blocks.back().back().position == row.position;
  if (!samePlayer) ++players;
  if (blocks.empty() || (!samePlayer && blocks.back().size() >= kBlockRows)) {
    blocks.emplace_back().reserve(kBlockRows);
  }
  blocks.back().push_back(row);
}

const std::vector<const functions::PlayerField*>& ChangeFields() {
  static const std::vector<const functions::PlayerField*> fields = [] {
    std::vector<const functions::PlayerField*> out;
    for (const functions::CsvColumn& column : functions::CsvColumns()) {
      if (std::find(out.begin(), out.end(), column.field) == out.end()) {
        out.push_back(column.field);
      }
    }
    out.push_back(nullptr);
    return out;
  }();
  return fields;
}

functions::Result<ChangeList> CollectChanges(const functions::PlayerDatabase& players,
                                             std::span<const std::size_t> positions,
                                             WorkProgress* progress) {
  ChangeList list;
  std::vector<std::size_t> chunk;
  chunk.reserve(kPlayersPerRead);
  for (std::size_t from = 0; from < positions.size(); from += kPlayersPerRead) {
    if (progress != nullptr && !progress->Report(from, positions.size())) return ChangeList();
    chunk.clear();
    const std::size_t to = std::min(positions.size(), from + kPlayersPerRead);
    for (std::size_t k = from; k < to; ++k) {
      if (players.IsChanged(positions[k])) chunk.push_back(positions[k]);
    }
    if (chunk.empty()) continue;
    functions::Result<std::vector<models::Bytes>> originals = players.OriginalRecords(chunk);
    if (!originals) return originals.error();
    for (std::size_t k = 0; k < chunk.size(); ++k) {
      const std::span<const std::uint8_t> before = (*originals)[k];
      const std::span<const std::uint8_t> after = players.Record(chunk[k]);
      for (const functions::FieldChange& change : functions::DiffRecords(before, after)) {
        const functions::PlayerField* field =
            change.field == kRawData ? nullptr : functions::FindFieldByColumn(change.field);
        std::uint8_t unknown = 0;
        std::optional<std::string> oldByte;
        std::optional<std::string> newByte;
        const std::string_view oldValue =
            Shown(field, before, change.oldValue, ChangeList::kOldUnknown, unknown, oldByte);
        const std::string_view newValue =
            Shown(field, after, change.newValue, ChangeList::kNewUnknown, unknown, newByte);
        list.Add({field, list.text.size(), static_cast<std::uint32_t>(chunk[k]),
                  static_cast<std::uint32_t>(oldValue.size()),
                  static_cast<std::uint32_t>(newValue.size()), unknown});
        list.text += oldValue;
        list.text += newValue;
      }
    }
  }
  return list;
}

ChangesModel::ChangesModel(const EditorSession& session, QObject* parent)
    : QAbstractTableModel(parent), session_(session) {
  setObjectName(QStringLiteral("changesModel"));
}

int ChangesModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return AsRow(all_ ? ChangeCount() : shown_.size());
}

int ChangesModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

const ChangeList::Row& ChangesModel::RowOfAll(std::size_t at) const {
  // The last block that starts at or before `at`; blocks are never empty.
  const auto block = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) -
                                              starts_.begin() - 1);
  return list_.blocks[block][at - starts_[block]];
}

const ChangeList::Row& ChangesModel::RowAt(int row) const {
  const auto at = static_cast<std::size_t>(row);
  return RowOfAll(all_ ? at : shown_[at]);
}

QVariant ChangesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ChangeList::Row& row = RowAt(index.row());
  if (role == PositionRole) return QVariant::fromValue<qulonglong>(row.position);
  if (role == Qt::TextAlignmentRole && index.column() == kPosition) {
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  }
  // A value too long for its column (a whole record in hex) shows whole in its tooltip.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const functions::PlayerDatabase* players = session_.players();
  const bool listed = players != nullptr && row.position < players->Count();
  switch (index.column()) {
    case kPosition:
      return QString::number(row.position);
    case kPlayer:
      return listed ? ToQString(players->FullNameAt(row.position)) : QString();
    case kId:
      return listed ? ToQString(players->IdAt(row.position)) : QString();
    case kField:
      return FieldCaption(row.field != nullptr ? row.field->column : kRawData);
    case kOriginal:
      return ValueText(list_.OldValue(row), (row.unknown & ChangeList::kOldUnknown) != 0);
    case kCurrent:
      return ValueText(list_.NewValue(row), (row.unknown & ChangeList::kNewUnknown) != 0);
    default:
      return {};
  }
}

QVariant ChangesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  static constexpr const char* kKeys[kColumnCount] = {
      "changes_column_position", "changes_column_player",   "changes_column_id",
      "changes_column_field",    "changes_column_original", "changes_column_current"};
  if (section < 0 || section >= kColumnCount) return {};
  return LabelText(kKeys[section]);
}

void ChangesModel::Clear() {
  beginResetModel();
  list_ = ChangeList();
  live_ = 0;
  CountRows();
  shown_.clear();
  endResetModel();
}

void ChangesModel::Reset(ChangeList list) {
  beginResetModel();
  list_ = std::move(list);
  live_ = list_.text.size();
  CountRows();
  Reshow();
  endResetModel();
}

void ChangesModel::CountRows() {
  starts_.resize(list_.blocks.size() + 1);
  std::size_t count = 0;
  for (std::size_t b = 0; b < list_.blocks.size(); ++b) {
    starts_[b] = count;
    count += list_.blocks[b].size();
  }
  starts_.back() = count;
}

bool ChangesModel::ReplacesQuickly(std::size_t players) const {
  return players <= kReplacedInPlace || ChangeCount() + players <= kMergedAtOnce;
}

void ChangesModel::Replace(std::span<const std::size_t> positions, ChangeList fresh) {
  // The rows are merged, the texts only added to: a save among a million changed fields copies
  // no text. The texts of dropped rows are let go once they are most of it.
  const std::size_t added = list_.text.size();
  list_.text += fresh.text;
  for (ChangeList::Block& block : fresh.blocks) {
    for (ChangeList::Row& row : block) row.text += added;
  }
  if (positions.size() <= kReplacedInPlace) {
    ReplaceInPlace(positions, fresh);
    return;
  }
  beginResetModel();
  ChangeList merged;
  merged.blocks.reserve(list_.blocks.size() + fresh.blocks.size());
  std::size_t block = 0;    // into fresh.blocks
  std::size_t next = 0;     // into that block
  std::size_t written = 0;  // into positions
  const auto flushUpTo = [&](std::size_t position) {
    for (; block < fresh.blocks.size(); ++block, next = 0) {
      const ChangeList::Block& rows = fresh.blocks[block];
      for (; next < rows.size() && rows[next].position <= position; ++next) {
        merged.Add(rows[next]);
        live_ += TextOf(rows[next]);
      }
      if (next < rows.size()) return;
    }
  };
  for (ChangeList::Block& rows : list_.blocks) {
    for (const ChangeList::Row& row : rows) {
      flushUpTo(row.position);
      while (written < positions.size() && positions[written] < row.position) ++written;
      if (written < positions.size() && positions[written] == row.position) {
        live_ -= TextOf(row);
      } else {
        merged.Add(row);
      }
    }
    // Each old block goes once merged, so that the old rows and the new are not all held at
    // once.
    ChangeList::Block().swap(rows);
  }
  flushUpTo(std::numeric_limits<std::size_t>::max());
  list_.blocks = std::move(merged.blocks);
  list_.players = merged.players;
  Compact();
  CountRows();
  Reshow();
  endResetModel();
}

void ChangesModel::ReplaceInPlace(std::span<const std::size_t> positions, const ChangeList& fresh) {
  std::vector<ChangeList::Row> rows;
  for (const ChangeList::Block& block : fresh.blocks)
    rows.insert(rows.end(), block.begin(), block.end());
  beginResetModel();
  for (const std::size_t position : positions) {
    const auto from = std::lower_bound(rows.cbegin(), rows.cend(), position, Before);
    auto to = from;
    while (to != rows.cend() && to->position == position) ++to;
    ReplacePlayer(position, {from, to});
  }
  Compact();
  CountRows();
  Reshow();
  endResetModel();
}

void ChangesModel::ReplacePlayer(std::size_t position, std::span<const ChangeList::Row> fresh) {
  std::vector<ChangeList::Block>& blocks = list_.blocks;
  // The first block whose last player is at `position` or after it.
  auto block = std::partition_point(blocks.begin(), blocks.end(), [position](const auto& rows) {
    return rows.back().position < position;
  });
  if (block == blocks.end()) {
    if (fresh.empty()) return;
    // After every listed player.
    if (blocks.empty() || blocks.back().size() >= ChangeList::kBlockRows) {
      blocks.emplace_back().reserve(ChangeList::kBlockRows);
    }
    block = blocks.end() - 1;
  }
  ChangeList::Block& rows = *block;
  const auto first = std::lower_bound(rows.begin(), rows.end(), position, Before);
  auto last = first;
  while (last != rows.end() && last->position == position) live_ -= TextOf(*last++);
  for (const ChangeList::Row& row : fresh) live_ += TextOf(row);
  if (first != last) --list_.players;
  if (!fresh.empty()) ++list_.players;
  const auto had = static_cast<std::size_t>(last - first);
  if (had == fresh.size()) {
    std::copy(fresh.begin(), fresh.end(), first);
  } else {
    rows.insert(rows.erase(first, last), fresh.begin(), fresh.end());
  }
  if (rows.empty()) {
    blocks.erase(block);
  } else if (rows.size() > 2 * ChangeList::kBlockRows) {
    // Parted at a player's first row near the middle.
    auto middle = rows.begin() + static_cast<std::ptrdiff_t>(rows.size() / 2);
    while (middle != rows.end() && middle->position == (middle - 1)->position) ++middle;
    if (middle != rows.end()) {
      ChangeList::Block tail(middle, rows.end());
      rows.erase(middle, rows.end());
      blocks.insert(block + 1, std::move(tail));
    }
  }
}

void ChangesModel::Compact() {
  if (live_ >= list_.text.size() / 2) return;
  std::string text;
  text.reserve(live_);
  for (ChangeList::Block& rows : list_.blocks) {
    for (ChangeList::Row& row : rows) {
      const std::size_t at = text.size();
      text.append(list_.text, row.text, TextOf(row));
      row.text = at;
    }
  }
  list_.text = std::move(text);
}

void ChangesModel::ShowField(bool all, const functions::PlayerField* field) {
  beginResetModel();
  all_ = all;
  field_ = field;
  Reshow();
  endResetModel();
}

void ChangesModel::Reshow() {
  shown_.clear();
  if (all_) return;
  std::uint32_t at = 0;
  for (const ChangeList::Block& rows : list_.blocks) {
    for (const ChangeList::Row& row : rows) {
      if (row.field == field_) shown_.push_back(at);
      ++at;
    }
  }
}

std::optional<int> ChangesModel::RowOf(std::size_t position,
                                       const functions::PlayerField* field) const {
  // Rows are in list order of their players, so the player's rows are found by halving.
  int low = 0;
  int high = rowCount();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (RowAt(middle).position < position) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  for (int row = low; row < rowCount() && RowAt(row).position == position; ++row) {
    if (RowAt(row).field == field) return row;
  }
  return std::nullopt;
}

void ChangesModel::Retranslate() {
  emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
}

}  // namespace ui
