#include "document/record_diff.h"

#include "document/messages.h"

#include <algorithm>

#include "document/document.h"
#include "format/player_fields.h"
#include "format/reader.h"

namespace golvara::document {

namespace {

bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

std::string BeginAt(const PlayerDatabase& players, std::size_t position) {
  return HexUpper(players.Record(position).first(3));
}

// The file a document's list comes from: its working copy, or the file it read.
const std::string& ListPath(const PlayerDatabase& players) {
  return players.WorkingPath().empty() ? players.ChosenPath() : players.WorkingPath();
}

std::string Key(const PlayerDatabase& players, std::size_t position) {
  return BeginAt(players, position) + ":" + players.IdAt(position);
}

// The export's columns with PlayerType once, as it is one field.
const std::vector<const CsvColumn*>& DiffColumns() {
  static const std::vector<const CsvColumn*> columns = [] {
    std::vector<const CsvColumn*> out;
    for (const CsvColumn& column : CsvColumns()) {
      const bool seen = std::any_of(out.begin(), out.end(), [&column](const CsvColumn* c) {
        return c->field == column.field;
      });
      if (!seen) out.push_back(&column);
    }
    return out;
  }();
  return columns;
}

}  // namespace

std::vector<FieldChange> DiffRecords(std::span<const std::uint8_t> before,
                                     std::span<const std::uint8_t> after) {
  std::vector<FieldChange> changes;
  if (SameBytes(before, after)) return changes;
  // Decoded into players kept from call to call, and compared before any text is made: an
  // import diffs every record it changes, up to a million.
  thread_local models::Player old;
  thread_local models::Player now;
  format::detail::DecodeRecordInto(old, models::RawBytes(before));
  format::detail::DecodeRecordInto(now, models::RawBytes(after));
  for (const CsvColumn* column : DiffColumns()) {
    const PlayerField& field = *column->field;
    const bool same = field.number != nullptr ? old.*field.number == now.*field.number
                                              : old.*field.text == now.*field.text;
    if (!same) changes.push_back({column->header, FieldValue(old, field), FieldValue(now, field)});
  }
  if (changes.empty()) changes.push_back({"RawData", HexUpper(before), HexUpper(after)});
  return changes;
}

std::string ChangeLine(std::size_t index, std::string_view begin, std::string_view id,
                       const FieldChange& change) {
  std::string line = "#" + std::to_string(index) + " ";
  line.append(begin).append(":").append(id).append(" ").append(change.field).append(": ");
  line.append(change.oldValue).append(" -> ").append(change.newValue);
  return line;
}

Status CheckListsPair(const PlayerDatabase& original, const PlayerDatabase& edited) {
  if (original.Count() != edited.Count()) {
    return Errorf(
        msg::ListsCountDiffer,
        {std::string_view(ListPath(edited)), static_cast<std::int64_t>(edited.Count()),
         std::string_view(ListPath(original)), static_cast<std::int64_t>(original.Count())});
  }
  for (std::size_t i = 0; i < original.Count(); ++i) {
    const std::string before = Key(original, i);
    const std::string after = Key(edited, i);
    if (before != after) {
      return Errorf(msg::ListsPlayerDiffers,
                    {static_cast<std::int64_t>(i), std::string_view(after),
                     std::string_view(ListPath(edited)), std::string_view(before),
                     std::string_view(ListPath(original))});
    }
  }
  return std::nullopt;
}

std::vector<std::string> DiffLines(const PlayerDatabase& original, const PlayerDatabase& edited) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < edited.Count(); ++i) {
    const std::span<const std::uint8_t> before = original.Record(i);
    const std::span<const std::uint8_t> after = edited.Record(i);
    if (SameBytes(before, after)) continue;
    const std::string begin = BeginAt(edited, i);
    const std::string id = edited.IdAt(i);
    for (const FieldChange& change : DiffRecords(before, after)) {
      lines.push_back(ChangeLine(i, begin, id, change));
    }
  }
  return lines;
}

}  // namespace golvara::document
