#pragma once

#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "document/document.h"
#include "document/record_index.h"

namespace ui {

// What a column of the player table shows, and how its value is found.
enum class ColumnKind : std::uint8_t {
  kFullName,
  kSurName,
  kId,
  kBegin,
  kNumber,  // the stored byte of `field`
  kCode,    // the code table's name for the stored byte of `field`
  kAge,
  kAverage,
  kMaxAverage,
};

struct TableColumn {
  std::string_view captionKey;
  ColumnKind kind;
  functions::IndexedField field;
  bool shownByDefault;
};

// Every column, in display order.
std::span<const TableColumn> TableColumns();
int TableColumnCount();
// The column's caption in the interface language.
QString ColumnCaption(int column);
// Whether the column sorts by text.
bool IsTextColumn(int column);

// The value a cell of `column` shows for the player at `position`, read from the index entry
// and the names only: a text for text and code columns, a number otherwise.
QVariant CellValue(const functions::PlayerDatabase& players, std::size_t position, int column);
// The number a number column sorts by.
std::int64_t NumberKey(const functions::RecordIndexEntry& entry, int column);

}  // namespace ui
