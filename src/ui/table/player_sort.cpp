/*
 * Orders the list positions by one column, on one of three paths chosen by the column's kind.
 * Names go to CollatedOrder, while codes and numbers become (key, position) pairs that ByNumber
 * sorts as plain integers. A code's key is the rank of its name, worked out once for the whole
 * code table, so the number of collator calls does not grow with the players.
 */
#include "ui/table/player_sort.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <utility>

#include "document/entry_summary.h"
#include "ui/form/widgets.h"
#include "ui/table/name_order.h"
#include "ui/table/player_table_columns.h"

namespace ui {

namespace {

using Keyed = std::pair<std::int64_t, std::uint32_t>;

// Any language other than "IT" gets the English collator.
QCollator CollatorFor(std::string_view language) {
  QCollator collator(QLocale(language == "IT" ? QLocale::Italian : QLocale::English));
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

// Sorts (key, position) pairs by key, ties by position, and returns the positions.
std::vector<std::uint32_t> ByNumber(std::vector<Keyed> keyed, Qt::SortOrder order) {
  if (order == Qt::AscendingOrder) {
    std::sort(keyed.begin(), keyed.end());
  } else {
    // Reversing the ascending result would turn ties round as well, so only the keys compare
    // backwards: (5,0), (7,1), (7,2) gives positions 1, 2, 0.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
  }
  std::vector<std::uint32_t> positions(keyed.size());
  std::transform(keyed.begin(), keyed.end(), positions.begin(),
                 [](const Keyed& k) { return k.second; });
  return positions;
}

// The rank of every code's name (and of the empty name, at index 256) in collation order.
std::array<std::int64_t, 257> CodeRanks(functions::IndexedField field, const QCollator& collator) {
  const models::CodeTable* table = functions::CodeTableOf(field);
  std::array<QString, 257> names;
  // The loop stops short of index 256, whose string stays empty for players without the field.
  // Codes the table does not know all get the same name, and so the same rank.
  for (std::size_t code = 0; code < 256; ++code) {
    const std::string* name = table->Lookup(static_cast<std::uint8_t>(code));
    names[code] = ToQString(name != nullptr ? std::string_view(*name) : models::kUnknownCode);
  }
  std::array<std::size_t, 257> byName{};
  std::iota(byName.begin(), byName.end(), std::size_t{0});
  std::stable_sort(byName.begin(), byName.end(), [&](std::size_t a, std::size_t b) {
    return collator.compare(names[a], names[b]) < 0;
  });
  // Equal names share a rank, so they tie and keep list order.
  std::array<std::int64_t, 257> ranks{};
  std::int64_t rank = 0;
  // The rank rises only where the name differs from the one before it: if Austria has rank 4,
  // AUSTRIA right after it also gets 4, and Brazil next gets 5.
  for (std::size_t i = 0; i < byName.size(); ++i) {
    if (i > 0 && collator.compare(names[byName[i - 1]], names[byName[i]]) != 0) ++rank;
    ranks[byName[i]] = rank;
  }
  return ranks;
}

std::vector<std::uint32_t> ByCode(const functions::PlayerDatabase& players,
                                  functions::IndexedField field, Qt::SortOrder order,
                                  const QCollator& collator) {
  const auto ranks = CodeRanks(field, collator);
  std::vector<Keyed> keyed(players.Count());
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    const functions::RecordIndexEntry& entry = players.Entry(i);
    // A stored byte is at most 255, so 256 cannot be mistaken for a code.
    const std::size_t code = entry.Has(field) ? entry.Byte(field) : 256;
    keyed[i] = {ranks[code], static_cast<std::uint32_t>(i)};
  }
  return ByNumber(std::move(keyed), order);
}

std::vector<std::uint32_t> ByName(const functions::PlayerDatabase& players, bool surname,
                                  Qt::SortOrder order, const QCollator& collator) {
  const functions::PlayerNames& names = players.Names();
  // The callback returns views and holds the names by reference, so the names must stay unchanged
  // until CollatedOrder returns.
  const std::function<std::string_view(std::size_t)> name = [&names, surname](std::size_t i) {
    return surname ? names.SurName(i) : names.FullName(i);
  };
  return CollatedOrder(players.Count(), name, collator, order == Qt::AscendingOrder);
}

}  // namespace

std::vector<std::uint32_t> SortPositions(const functions::PlayerDatabase& players, int column,
                                         Qt::SortOrder order, std::string_view language) {
  // The column is not checked here: it must be from 0 to TableColumnCount() - 1.
  const TableColumn& c = TableColumns()[static_cast<std::size_t>(column)];
  if (c.kind == ColumnKind::kFullName || c.kind == ColumnKind::kSurName) {
    return ByName(players, c.kind == ColumnKind::kSurName, order, CollatorFor(language));
  }
  // Codes are numbers in the record but are shown as names, so they sort by name; a collator is
  // made just for the text kinds.
  if (c.kind == ColumnKind::kCode) return ByCode(players, c.field, order, CollatorFor(language));
  std::vector<Keyed> keyed(players.Count());
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    // Positions are kept in 32 bits, which requires fewer than 2^32 players.
    keyed[i] = {NumberKey(players.Entry(i), column), static_cast<std::uint32_t>(i)};
  }
  return ByNumber(std::move(keyed), order);
}

}  // namespace ui
