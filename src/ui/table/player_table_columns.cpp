/*
 * Keeps the list of the table's columns and works out what each cell shows and sorts by. A column
 * number is an index into that list, which is built on first use and not changed afterwards, so
 * captions, values and sort keys agree on what a number means. CellValue makes the texts itself
 * and leaves the remaining kinds to NumberKey, so those columns show the number they sort by.
 */
#include "ui/table/player_table_columns.h"

#include <vector>

#include "document/entry_summary.h"
#include "format/player_fields.h"
#include "ui/form/widgets.h"

namespace ui {

namespace {

using functions::IndexedField;

using functions::FieldId;

// A column of a stored field, under the field's caption.
TableColumn FieldCol(FieldId id, ColumnKind kind, bool shown = false) {
  // A field outside the record index gets Count as a placeholder. Only the kNumber and kCode kinds
  // read `field`, so a column of either kind needs an indexed field.
  const auto indexed = functions::IndexedFieldOf(id);
  return TableColumn{functions::Field(id).captionKey, kind, indexed.value_or(IndexedField::Count),
                     shown};
}
TableColumn Col(std::string_view key, ColumnKind kind, bool shown = false) {
  return TableColumn{key, kind, IndexedField::Count, shown};
}

// The display order: who the player is, where from, then size and every rating (in record
// order), then the figures the form works out.
std::vector<TableColumn> BuildColumns() {
  std::vector<TableColumn> columns = {
      FieldCol(FieldId::FullName, ColumnKind::kFullName, true),
      FieldCol(FieldId::SurName, ColumnKind::kSurName),
      FieldCol(FieldId::Id, ColumnKind::kId, true),
      FieldCol(FieldId::Begin, ColumnKind::kBegin),
      FieldCol(FieldId::Number, ColumnKind::kNumber),
      FieldCol(FieldId::Position, ColumnKind::kNumber),
      FieldCol(FieldId::Nationality, ColumnKind::kCode, true),
      FieldCol(FieldId::NationOfBirth, ColumnKind::kCode),
      FieldCol(FieldId::Role1, ColumnKind::kCode, true),
      FieldCol(FieldId::PlayerType, ColumnKind::kCode),
      FieldCol(FieldId::PreferredFoot, ColumnKind::kCode),
      Col("col_age", ColumnKind::kAge, true),
      FieldCol(FieldId::Height, ColumnKind::kNumber),
      FieldCol(FieldId::Weight, ColumnKind::kNumber),
  };
  // Ratings are found by their edit rule, so a field given that rule gets a column without being
  // named here. Adding one shifts the numbers of the columns after it.
  for (const functions::PlayerField& field : functions::AllPlayerFields()) {
    if (field.rule == functions::EditRule::Rating) {
      columns.push_back(FieldCol(field.id, ColumnKind::kNumber));
    }
  }
  columns.push_back(Col("average_label", ColumnKind::kAverage, true));
  columns.push_back(Col("max_average_label", ColumnKind::kMaxAverage));
  return columns;
}

const std::vector<TableColumn>& Columns() {
  // The vector lives until the program ends, so the references and spans given out stay valid.
  static const std::vector<TableColumn> columns = BuildColumns();
  return columns;
}

const TableColumn& At(int column) {
  return Columns()[static_cast<std::size_t>(column)];
}

}  // namespace

std::span<const TableColumn> TableColumns() {
  return Columns();
}

int TableColumnCount() {
  return static_cast<int>(Columns().size());
}

QString ColumnCaption(int column) {
  return LabelText(At(column).captionKey);
}

bool IsTextColumn(int column) {
  const ColumnKind kind = At(column).kind;
  // The Id and the kBegin column show text too, but they sort by NumberKey and so do not count as
  // text columns.
  return kind == ColumnKind::kFullName || kind == ColumnKind::kSurName || kind == ColumnKind::kCode;
}

QVariant CellValue(const functions::PlayerDatabase& players, std::size_t position, int column) {
  const TableColumn& c = At(column);
  const functions::RecordIndexEntry& entry = players.Entry(position);
  switch (c.kind) {
    case ColumnKind::kFullName:
      // Until the names are built, each full name is fetched singly, so this column, shown by
      // default, can be drawn without calling Names().
      if (players.NamesBuilt()) return ToQString(players.Names().FullName(position));
      return ToQString(players.FullNameAt(position));
    case ColumnKind::kSurName:
      return ToQString(players.Names().SurName(position));
    case ColumnKind::kId:
      return ToQString(players.IdAt(position));
    case ColumnKind::kBegin:
      return entry.alternate == 0 ? QStringLiteral("BC0200") : QStringLiteral("BC0201");
    case ColumnKind::kCode:
      return ToQString(functions::CodeNameOf(entry, c.field));
    default:
      // std::int64_t is a different built-in type on some platforms; naming qlonglong gives the
      // variant the same type on all of them.
      return QVariant::fromValue<qlonglong>(NumberKey(entry, column));
  }
}

std::int64_t NumberKey(const functions::RecordIndexEntry& entry, int column) {
  const TableColumn& c = At(column);
  switch (c.kind) {
    case ColumnKind::kId:
      // The first byte is the high one, so Ids sort by it and then by the second: bytes 1 and 2
      // give 1 * 256 + 2 = 258.
      return entry.id[0] << 8 | entry.id[1];
    case ColumnKind::kBegin:
      return entry.alternate;
    case ColumnKind::kNumber:
      // A missing value counts as 0, so it is shown as 0 and sorts together with stored zeros.
      return entry.Has(c.field) ? entry.Byte(c.field) : 0;
    case ColumnKind::kAge:
      return functions::AgeOf(entry);
    case ColumnKind::kAverage:
      return functions::AverageOf(entry);
    case ColumnKind::kMaxAverage:
      return functions::MaxAverageOf(entry);
    default:
      // Names and codes have no number of their own here; SortPositions orders them by text before
      // it would ask for one.
      return 0;
  }
}

}  // namespace ui
