#include "document/record_diff.h"

#include "document/messages.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <new>
#include <utility>

#include "document/document.h"
#include "format/player_fields.h"
#include "format/reader.h"
#include "sys/files.h"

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
  // Built on the first call and kept. It stores pointers to the elements of CsvColumns(), so those
  // must stay in place for as long as the program runs.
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

// DiffColumns() as fields, known when this is compiled: each exported field at its column,
// the player type at the first of its two.
constexpr std::size_t kCsvColumnCount = 40;
constexpr std::size_t kPlayerTypeFront = 6;
constexpr std::size_t kDiffColumnCount = kCsvColumnCount - 1;
// The type's field index is put in two slots, and the second loop keeps only the first of them, so
// every column after the dropped one moves down by one and 40 slots become 39. A column that no
// field claims would stay 0 and read as field 0; DiffFieldsHold guards against such a table being
// used.
constexpr std::array<std::size_t, kDiffColumnCount> kDiffFields = [] {
  std::array<std::size_t, kCsvColumnCount> columns{};
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const PlayerField& f = format::detail::kPlayerFields[i];
    if (f.csvColumn >= 0) columns[static_cast<std::size_t>(f.csvColumn)] = i;
    if (f.id == FieldId::PlayerType) columns[kPlayerTypeFront] = i;
  }
  std::array<std::size_t, kDiffColumnCount> out{};
  std::size_t count = 0;
  for (std::size_t c = 0; c < kCsvColumnCount; ++c) {
    bool seen = false;
    for (std::size_t k = 0; k < count; ++k) seen = seen || out[k] == columns[c];
    if (!seen && count < kDiffColumnCount) out[count++] = columns[c];
  }
  return out;
}();

// Whether kDiffFields is what DiffColumns() says.
bool DiffFieldsHold() {
  // Compared once, on first use. A mismatch does not stop the program: it sends every record
  // through DiffRecords, so a wrong table costs speed and not wrong column names.
  static const bool hold = [] {
    const std::vector<const CsvColumn*>& columns = DiffColumns();
    if (columns.size() != kDiffColumnCount) return false;
    for (std::size_t k = 0; k < kDiffColumnCount; ++k) {
      const PlayerField& field = format::detail::kPlayerFields[kDiffFields[k]];
      if (columns[k]->field != &field || columns[k]->header != field.column) return false;
    }
    return true;
  }();
  return hold;
}

void AppendHex(std::string& out, std::span<const std::uint8_t> bytes) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (const std::uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
}

// "#INDEX BEGIN:ID ", the start of every change line of a player.
void AppendLineStart(std::string& out, std::size_t index, std::span<const std::uint8_t> key) {
  // 24 characters hold the 20 digits of the largest 64-bit index. to_chars writes no terminating
  // zero, so the end comes from the pointer it returns.
  char digits[24];
  out += '#';
  out.append(digits, std::to_chars(digits, digits + sizeof digits, index).ptr);
  out += ' ';
  // The key needs at least five bytes, three for Begin and two for Id. Index 7 with BC 02 00 34 12
  // gives "#7 BC0200:3412 ".
  AppendHex(out, key.first(3));
  out += ':';
  AppendHex(out, key.subspan(3, 2));
  out += ' ';
}

// The value of field `F` of the record `r` (whose field lies at `at`, `width` bytes), as
// FieldValue gives it for the decoded player; `buffer` holds a name's 4 * 256 bytes.
template <std::size_t F>
std::string_view ValueText(const std::uint8_t* r, std::size_t at, std::size_t width, char* buffer) {
  // The field's kind picks one branch at compile time. The view returned may point into `buffer`,
  // so it is good only until the buffer is reused or goes out of scope.
  constexpr const PlayerField& field = format::detail::kPlayerFields[F];
  if constexpr (field.kind == FieldKind::Hex) {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < width; ++i) {
      buffer[2 * i] = kHex[r[at + i] >> 4];
      buffer[2 * i + 1] = kHex[r[at + i] & 0x0F];
    }
    return {buffer, 2 * width};
  } else if constexpr (field.kind == FieldKind::Length || field.kind == FieldKind::Number) {
    // One stored byte gives at most three digits ("255"), so eight characters are plenty.
    return {buffer,
            static_cast<std::size_t>(std::to_chars(buffer, buffer + 8, r[at]).ptr - buffer)};
  } else if constexpr (field.kind == FieldKind::Year) {
    const std::int64_t year = DecodeBirthYearFromBytes(r[at], r[at + 1]);
    return {buffer,
            static_cast<std::size_t>(std::to_chars(buffer, buffer + 24, year).ptr - buffer)};
  } else if constexpr (field.kind == FieldKind::Name) {
    // A name's length is stored in one byte, so a name has at most 255 stored bytes; at four
    // characters each that is 1020 of the buffer's 1024.
    const char* end = format::detail::DecodeNameTo(buffer, {r + at, width});
    return {buffer, static_cast<std::size_t>(end - buffer)};
  } else {
    // Every code missing from the table gives the same text, so two different unknown codes
    // compare equal as values.
    const std::string* name = field.table()->Lookup(r[at]);
    return name != nullptr ? std::string_view(*name) : models::kUnknownCode;
  }
}

// AppendChangeLines for two records the decoder reads every field of from its own place; false,
// appending nothing, for others.
bool AppendChangeLinesFast(std::string& out, std::size_t index, std::span<const std::uint8_t> key,
                           std::span<const std::uint8_t> before,
                           std::span<const std::uint8_t> after) {
  // Both refusals come before the first append. The caller relies on this: after false it writes
  // all the lines itself, and a partial result would appear twice.
  if (!DiffFieldsHold()) return false;
  const auto was = format::detail::WholeRecordNames(before);
  const auto now = format::detail::WholeRecordNames(after);
  if (!was || !now) return false;
  const std::vector<const CsvColumn*>& columns = DiffColumns();
  bool changed = false;
  // The fold over the comma operator runs the columns from left to right, which keeps the lines in
  // CSV column order. A return inside the inner lambda leaves only the current column.
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    (
        [&] {
          constexpr std::size_t F = kDiffFields[K];
          constexpr const PlayerField& field = format::detail::kPlayerFields[F];
          // Each side uses its own name lengths and size, because a changed length byte moves the
          // fields placed after that name in one record and not in the other.
          const std::size_t atBefore = FieldOffset(field, was->first, was->second, before.size());
          const std::size_t atAfter = FieldOffset(field, now->first, now->second, after.size());
          const std::size_t widthBefore = FieldWidth(field, was->first, was->second);
          const std::size_t widthAfter = FieldWidth(field, now->first, now->second);
          // The same bytes give the same value.
          if (widthBefore == widthAfter &&
              std::memcmp(before.data() + atBefore, after.data() + atAfter, widthBefore) == 0) {
            return;
          }
          // Two buffers, as both values must stay readable until the line is written.
          char oldBuffer[4 * 256];
          char newBuffer[4 * 256];
          const std::string_view oldValue =
              ValueText<F>(before.data(), atBefore, widthBefore, oldBuffer);
          const std::string_view newValue =
              ValueText<F>(after.data(), atAfter, widthAfter, newBuffer);
          // Different bytes can still read the same, as with two unknown codes. That is no change
          // of this field; if no other field differs either, the raw line below reports it.
          if (oldValue == newValue) return;
          changed = true;
          AppendLineStart(out, index, key);
          out.append(columns[K]->header).append(": ").append(oldValue).append(" -> ");
          out.append(newValue) += '\n';
        }(),
        ...);
  }
  (std::make_index_sequence<kDiffColumnCount>{});
  // The caller has already ruled out equal records, so some byte differs here that no field shows.
  // Called with equal records, this would write a false RawData line.
  if (!changed) {
    AppendLineStart(out, index, key);
    out += "RawData: ";
    AppendHex(out, before);
    out += " -> ";
    AppendHex(out, after);
    out += '\n';
  }
  return true;
}

// Hands back the pages of a listed file that lie behind a walk of its records in list order.
// The list holds the start-marker records and then the alternate-marker ones, each run in file
// order: a record before the last one reached starts the second run, and the handing back
// starts over from the file's start (a page of the other run handed back is read in again).
class BehindWalk final {
 public:
  explicit BehindWalk(const ListedRecords& list) : list_(list) {}

  void At(std::span<const std::uint8_t> record) {
    const auto start = static_cast<std::size_t>(record.data() - list_.file.data());
    if (start < handedBack_) {
      handedBack_ = 0;
    } else if (start - handedBack_ >= kStep) {
      list_.source.HandBack(handedBack_, start);
      handedBack_ = start;
    }
  }

 private:
  static constexpr std::size_t kStep = std::size_t{8} << 20;
  const ListedRecords& list_;
  std::size_t handedBack_ = 0;
};

}  // namespace

std::vector<FieldChange> DiffRecords(std::span<const std::uint8_t> before,
                                     std::span<const std::uint8_t> after) {
  std::vector<FieldChange> changes;
  // Without this return, equal records would reach the RawData fallback at the end and be reported
  // as changed.
  if (SameBytes(before, after)) return changes;
  // Decoded into players kept from call to call, and compared before any text is made: an
  // import diffs every record it changes, up to a million.
  thread_local models::Player old;
  thread_local models::Player now;
  // Each thread has its own pair of players, overwritten by the next call. The values are returned
  // as strings of their own, so earlier results stay valid.
  format::detail::DecodeRecordInto(old, models::RawBytes(before));
  format::detail::DecodeRecordInto(now, models::RawBytes(after));
  for (const CsvColumn* column : DiffColumns()) {
    const PlayerField& field = *column->field;
    // A field is reached through one of two member pointers: `number` when it is set, otherwise
    // `text`.
    const bool same = field.number != nullptr ? old.*field.number == now.*field.number
                                              : old.*field.text == now.*field.text;
    if (!same) changes.push_back({column->header, FieldValue(old, field), FieldValue(now, field)});
  }
  if (changes.empty()) changes.push_back({"RawData", HexUpper(before), HexUpper(after)});
  return changes;
}

// The line has no line break; AppendChangeLines adds it. Index 12, BC0200, 3412 and a field going
// from 70 to 75 give "#12 BC0200:3412 FIELD: 70 -> 75".
std::string ChangeLine(std::size_t index, std::string_view begin, std::string_view id,
                       const FieldChange& change) {
  std::string line = "#" + std::to_string(index) + " ";
  line.append(begin).append(":").append(id).append(" ").append(change.field).append(": ");
  line.append(change.oldValue).append(" -> ").append(change.newValue);
  return line;
}

Status CheckListsPair(const PlayerDatabase& original, const PlayerDatabase& edited) {
  // Must come first: the loop below reads both lists up to the original's count. It stops at the
  // first mismatch, so the message names the lowest position that differs.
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
    // DiffRecords would return nothing here anyway; skipping early saves building the Begin and Id
    // texts for unchanged players.
    if (SameBytes(before, after)) continue;
    const std::string begin = BeginAt(edited, i);
    const std::string id = edited.IdAt(i);
    for (const FieldChange& change : DiffRecords(before, after)) {
      lines.push_back(ChangeLine(i, begin, id, change));
    }
  }
  return lines;
}

void AppendChangeLines(std::string& out, std::size_t index, std::span<const std::uint8_t> key,
                       std::span<const std::uint8_t> before, std::span<const std::uint8_t> after) {
  if (SameBytes(before, after)) return;
  // The fast path writes either all the lines of this record or none, so going on after false
  // cannot repeat a line.
  if (AppendChangeLinesFast(out, index, key, before, after)) return;
  std::string begin;
  AppendHex(begin, key.first(3));
  std::string id;
  AppendHex(id, key.subspan(3, 2));
  for (const FieldChange& change : DiffRecords(before, after)) {
    out += ChangeLine(index, begin, id, change);
    out += '\n';
  }
}

Result<ListedRecords> ReadListedRecords(const std::string& path, ReadOnlyFile::Reading reading) {
  Result<ReadOnlyFile> file = ReadOnlyFile::Open(path, reading);
  if (!file) return Errorf(msg::ErrorReadingFile, {file.error()});
  if (!HasValidHeader(file->Bytes())) return Errorf(msg::InvalidHeader);
  ListedRecords list;
  list.path = path;
  try {
    list.source = std::move(*file);
    list.file = list.source.Bytes();
    list.places = ListRecordPlaces(list.file);
  } catch (const std::bad_alloc&) {
    return OutOfMemoryError(path);
  }
  if (list.places.empty()) return Errorf(msg::NoPlayers);
  if (reading == ReadOnlyFile::Reading::kInOrder) list.source.HandBack(0, list.file.size());
  return list;
}

Status CheckListsPair(const ListedRecords& original, const ListedRecords& edited) {
  if (original.Count() != edited.Count()) {
    return Errorf(msg::ListsCountDiffer,
                  {std::string_view(edited.path), static_cast<std::int64_t>(edited.Count()),
                   std::string_view(original.path), static_cast<std::int64_t>(original.Count())});
  }
  BehindWalk originalBehind(original);
  BehindWalk editedBehind(edited);
  for (std::size_t i = 0; i < original.Count(); ++i) {
    const std::span<const std::uint8_t> before = original.Record(i).first(5);
    const std::span<const std::uint8_t> after = edited.Record(i).first(5);
    originalBehind.At(before);
    editedBehind.At(after);
    if (SameBytes(before, after)) continue;
    auto key = [](std::span<const std::uint8_t> record) {
      std::string text;
      AppendHex(text, record.first(3));
      text += ':';
      AppendHex(text, record.subspan(3, 2));
      return text;
    };
    return Errorf(
        msg::ListsPlayerDiffers,
        {static_cast<std::int64_t>(i), std::string_view(key(after)), std::string_view(edited.path),
         std::string_view(key(before)), std::string_view(original.path)});
  }
  return std::nullopt;
}

void ForEachDiffPiece(const ListedRecords& original, const ListedRecords& edited,
                      const std::function<void(std::string_view piece)>& visit) {
  constexpr std::size_t kPieceSize = std::size_t{1} << 20;
  std::string piece;
  piece.reserve(kPieceSize + 4096);
  BehindWalk originalBehind(original);
  BehindWalk editedBehind(edited);
  for (std::size_t i = 0; i < edited.Count(); ++i) {
    const std::span<const std::uint8_t> after = edited.Record(i);
    const std::span<const std::uint8_t> before = original.Record(i);
    originalBehind.At(before);
    editedBehind.At(after);
    AppendChangeLines(piece, i, after, before, after);
    if (piece.size() >= kPieceSize) {
      visit(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) visit(piece);
}

}  // namespace golvara::document
