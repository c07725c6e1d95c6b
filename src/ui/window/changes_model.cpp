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

// Writes of at most this many players change the rows where they are.
constexpr std::size_t kReplacedInPlace = 4;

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
        list.rows.push_back({field, list.text.size(), static_cast<std::uint32_t>(chunk[k]),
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
  return AsRow(all_ ? list_.rows.size() : shown_.size());
}

int ChangesModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

const ChangeList::Row& ChangesModel::RowAt(int row) const {
  const auto at = static_cast<std::size_t>(row);
  return list_.rows[all_ ? at : shown_[at]];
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
  players_count_ = 0;
  shown_.clear();
  endResetModel();
}

void ChangesModel::Reset(ChangeList list) {
  beginResetModel();
  list_ = std::move(list);
  live_ = list_.text.size();
  CountPlayers();
  Reshow();
  endResetModel();
}

void ChangesModel::CountPlayers() {
  players_count_ = 0;
  for (std::size_t i = 0; i < list_.rows.size(); ++i) {
    if (i == 0 || list_.rows[i].position != list_.rows[i - 1].position) ++players_count_;
  }
}

void ChangesModel::Replace(std::span<const std::size_t> positions, ChangeList fresh) {
  // The rows are merged, the texts only added to: a save among a million changed fields copies
  // the rows once and no text. The texts of dropped rows are let go once they are most of it.
  const std::size_t added = list_.text.size();
  list_.text += fresh.text;
  for (ChangeList::Row& row : fresh.rows) row.text += added;
  if (positions.size() <= kReplacedInPlace) {
    ReplaceInPlace(positions, fresh.rows);
    return;
  }
  std::vector<ChangeList::Row> merged;
  // With room for the saves to come, which then move rows instead of allocating them anew.
  const std::size_t size = list_.rows.size() + fresh.rows.size();
  merged.reserve(size + size / 32 + 64);
  std::size_t next = 0;     // into fresh.rows
  std::size_t written = 0;  // into positions
  const auto flushUpTo = [&](std::size_t position) {
    for (; next < fresh.rows.size() && fresh.rows[next].position <= position; ++next) {
      merged.push_back(fresh.rows[next]);
      live_ += TextOf(merged.back());
    }
  };
  for (const ChangeList::Row& row : list_.rows) {
    flushUpTo(row.position);
    while (written < positions.size() && positions[written] < row.position) ++written;
    if (written < positions.size() && positions[written] == row.position) {
      live_ -= TextOf(row);
    } else {
      merged.push_back(row);
    }
  }
  flushUpTo(std::numeric_limits<std::size_t>::max());
  beginResetModel();
  list_.rows = std::move(merged);
  Compact();
  CountPlayers();
  Reshow();
  endResetModel();
}

void ChangesModel::ReplaceInPlace(std::span<const std::size_t> positions,
                                  std::span<const ChangeList::Row> fresh) {
  // Without a new array of rows, whose pages would cost more than the copy: a save moves the
  // rows after its player's once, in place.
  beginResetModel();
  std::vector<ChangeList::Row>& rows = list_.rows;
  const auto byPosition = [](const ChangeList::Row& row, std::size_t position) {
    return row.position < position;
  };
  for (const std::size_t position : positions) {
    const auto first = std::lower_bound(rows.begin(), rows.end(), position, byPosition);
    auto last = first;
    while (last != rows.end() && last->position == position) live_ -= TextOf(*last++);
    const auto from = std::lower_bound(fresh.begin(), fresh.end(), position, byPosition);
    auto to = from;
    while (to != fresh.end() && to->position == position) live_ += TextOf(*to++);
    const auto at = rows.erase(first, last);
    rows.insert(at, from, to);
  }
  Compact();
  CountPlayers();
  Reshow();
  endResetModel();
}

void ChangesModel::Compact() {
  if (live_ >= list_.text.size() / 2) return;
  std::string text;
  text.reserve(live_);
  for (ChangeList::Row& row : list_.rows) {
    const std::size_t at = text.size();
    text.append(list_.text, row.text, TextOf(row));
    row.text = at;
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
  for (std::size_t i = 0; i < list_.rows.size(); ++i) {
    if (list_.rows[i].field == field_) shown_.push_back(static_cast<std::uint32_t>(i));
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
