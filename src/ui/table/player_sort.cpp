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
#include "ui/table/sort_memory.h"

namespace ui {

namespace {

using Keyed = std::pair<std::int64_t, std::uint32_t>;

// Any language other than "IT" gets the English collator.
QCollator CollatorFor(std::string_view language) {
  QCollator collator(QLocale(language == "IT" ? QLocale::Italian : QLocale::English));
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

// Every position 0..count-1 ordered by `keyOf(position)`, ties in position order. Keys that
// span fewer than kCounted values, as every column's do, are sorted by counting: how many
// players hold each value, then each position put straight into its place, in list order so
// that ties keep it. That takes three passes whatever the size, where a comparison sort of
// ten million pairs waits on memory at every level. Wider keys are sorted as pairs.
template <typename KeyOf>
std::vector<std::uint32_t> ByNumber(std::size_t count, const KeyOf& keyOf, Qt::SortOrder order) {
  constexpr std::uint64_t kCounted = std::uint64_t{1} << 16;
  std::vector<std::uint32_t> positions(count);
  if (count == 0) return positions;
  MappedVector<std::int32_t> keys(count);
  const std::int64_t first = keyOf(0);
  std::int64_t low = first;
  std::int64_t high = first;
  bool narrow = true;
  for (std::size_t i = 0; i < count && narrow; ++i) {
    const std::int64_t key = keyOf(i);
    low = std::min(low, key);
    high = std::max(high, key);
    narrow = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) < kCounted;
    keys[i] = static_cast<std::int32_t>(key - first);
  }
  if (!narrow) {
    keys = {};
    MappedVector<Keyed> keyed(count);
    for (std::size_t i = 0; i < count; ++i) keyed[i] = {keyOf(i), static_cast<std::uint32_t>(i)};
    if (order == Qt::AscendingOrder) {
      std::sort(keyed.begin(), keyed.end());
    } else {
      std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
      });
    }
    std::transform(keyed.begin(), keyed.end(), positions.begin(),
                   [](const Keyed& k) { return k.second; });
    return positions;
  }
  // The keys were stored as offsets from the first one, which may not be the lowest.
  const auto shift = static_cast<std::int32_t>(first - low);
  const auto values = static_cast<std::size_t>(high - low + 1);
  std::vector<std::size_t> next(values, 0);
  for (std::int32_t& key : keys) {
    key += shift;
    ++next[static_cast<std::size_t>(key)];
  }
  // Where each value's players start: the lowest value first, or the highest.
  std::size_t at = 0;
  for (std::size_t v = 0; v < values; ++v) {
    std::size_t& start = next[order == Qt::AscendingOrder ? v : values - 1 - v];
    at += std::exchange(start, at);
  }
  for (std::size_t i = 0; i < count; ++i) {
    positions[next[static_cast<std::size_t>(keys[i])]++] = static_cast<std::uint32_t>(i);
  }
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
  const auto rankOf = [&players, &ranks, field](std::size_t i) {
    const functions::RecordIndexEntry& entry = players.Entry(i);
    return ranks[entry.Has(field) ? entry.Byte(field) : 256];
  };
  return ByNumber(players.Count(), rankOf, order);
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
  const TableColumn& c = TableColumns()[static_cast<std::size_t>(column)];
  if (c.kind == ColumnKind::kFullName || c.kind == ColumnKind::kSurName) {
    return ByName(players, c.kind == ColumnKind::kSurName, order, CollatorFor(language));
  }
  if (c.kind == ColumnKind::kCode) return ByCode(players, c.field, order, CollatorFor(language));
  const auto keyOf = [&players, column](std::size_t i) {
    return NumberKey(players.Entry(i), column);
  };
  return ByNumber(players.Count(), keyOf, order);
}

}  // namespace ui
