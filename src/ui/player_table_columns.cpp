/*
 * Describes the player table's columns in one constant array and derives every cell from it. A
 * column number is an index into that array, and the entry's kind decides how a value is fetched.
 * CellValue gives what a cell shows, and NumberKey gives a number for the kinds that have one.
 * CellValue falls back on NumberKey, so for those columns the number shown and the key are the
 * same. A new kind has to be handled in both switches, or it ends up as 0.
 */
#include "ui/player_table_columns.h"

#include <array>

#include "document/entry_summary.h"
#include "ui/widgets.h"

namespace ui {

namespace {

using functions::IndexedField;

// IndexedField::Count stands for "no field". Kinds kNumber and kCode read the field and need a
// real one; the other kinds never look at it. It must be written out wherever `shown` is given,
// because it comes before it.
constexpr TableColumn Col(std::string_view key, ColumnKind kind,
                          IndexedField field = IndexedField::Count, bool shown = false) {
  return TableColumn{key, kind, field, shown};
}
constexpr TableColumn Rating(std::string_view key, IndexedField field) {
  return Col(key, ColumnKind::kNumber, field);
}

// The position in this array is the column number the functions below take, so inserting or moving
// an entry renumbers the columns after it.
constexpr std::array kColumns = {
    Col("col_full_name", ColumnKind::kFullName, IndexedField::Count, true),
    Col("col_surname", ColumnKind::kSurName),
    Col("col_id", ColumnKind::kId, IndexedField::Count, true),
    Col("col_begin", ColumnKind::kBegin),
    Col("col_number", ColumnKind::kNumber, IndexedField::Number),
    Col("col_position", ColumnKind::kNumber, IndexedField::Position),
    Col("nationality_label", ColumnKind::kCode, IndexedField::Nationality, true),
    Col("nation_of_birth_label", ColumnKind::kCode, IndexedField::NationOfBirth),
    Col("role_1_label", ColumnKind::kCode, IndexedField::Role1, true),
    Col("player_type_label", ColumnKind::kCode, IndexedField::PlayerType),
    Col("preferred_foot_label", ColumnKind::kCode, IndexedField::PreferredFoot),
    Col("col_age", ColumnKind::kAge, IndexedField::Count, true),
    Col("col_height", ColumnKind::kNumber, IndexedField::Height),
    Col("col_weight", ColumnKind::kNumber, IndexedField::Weight),
    Rating("speed_label", IndexedField::Speed),
    Rating("stamina_label", IndexedField::Stamina),
    Rating("aggression_label", IndexedField::Aggression),
    Rating("quality_label", IndexedField::Quality),
    Rating("finishing_label", IndexedField::Finishing),
    Rating("dribbling_label", IndexedField::Dribbling),
    Rating("passing_label", IndexedField::Passing),
    Rating("shooting_label", IndexedField::Shooting),
    Rating("tackling_label", IndexedField::Tackling),
    Rating("handling_label", IndexedField::Handling),
    Rating("penalties_label", IndexedField::Penalties),
    Rating("left_corner_label", IndexedField::LeftCorner),
    Rating("right_corner_label", IndexedField::RightCorner),
    Rating("left_free_kick_label", IndexedField::LeftFreeKick),
    Rating("right_free_kick_label", IndexedField::RightFreeKick),
    Col("average_label", ColumnKind::kAverage, IndexedField::Count, true),
    Col("max_average_label", ColumnKind::kMaxAverage),
};

// There is no range check: `column` must lie between 0 and TableColumnCount() - 1, and this holds
// for every function here that takes a column.
const TableColumn& At(int column) {
  return kColumns[static_cast<std::size_t>(column)];
}

}  // namespace

std::span<const TableColumn> TableColumns() {
  return kColumns;
}

int TableColumnCount() {
  return static_cast<int>(kColumns.size());
}

QString ColumnCaption(int column) {
  return LabelText(At(column).captionKey);
}

bool IsTextColumn(int column) {
  const ColumnKind kind = At(column).kind;
  // The Id and kBegin columns do not count as text, although CellValue returns strings for them;
  // NumberKey has a number for both.
  return kind == ColumnKind::kFullName || kind == ColumnKind::kSurName || kind == ColumnKind::kCode;
}

QVariant CellValue(const functions::PlayerDatabase& players, std::size_t position, int column) {
  const TableColumn& c = At(column);
  const functions::RecordIndexEntry& entry = players.Entry(position);
  switch (c.kind) {
    case ColumnKind::kFullName:
      // Uses the name list when it is already built and otherwise asks for this one name, so
      // showing full names does not call for the whole list. The surname below has no such second
      // way and goes through Names() at once.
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
      // Stored as a number and not as a string, so that comparing two cells puts 9 before 10.
      return QVariant::fromValue<qlonglong>(NumberKey(entry, column));
  }
}

std::int64_t NumberKey(const functions::RecordIndexEntry& entry, int column) {
  const TableColumn& c = At(column);
  switch (c.kind) {
    case ColumnKind::kId:
      // The first element is the high part: 1 and 2 give 1 * 256 + 2 = 258. Comparing the keys
      // therefore compares the first element, then the second.
      return entry.id[0] << 8 | entry.id[1];
    case ColumnKind::kBegin:
      return entry.alternate;
    case ColumnKind::kNumber:
      // A record without the field gives 0, which cannot be told apart from a stored 0.
      return entry.Has(c.field) ? entry.Byte(c.field) : 0;
    case ColumnKind::kAge:
      return functions::AgeOf(entry);
    case ColumnKind::kAverage:
      return functions::AverageOf(entry);
    case ColumnKind::kMaxAverage:
      return functions::MaxAverageOf(entry);
    default:
      // Names and codes have no number. All their rows get the same key, so ordering by such a
      // column needs the text from CellValue.
      return 0;
  }
}

}  // namespace ui
