#include "csv/csv_import.h"

#include "csv/messages.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <numeric>
#include <optional>
#include <variant>

#include "csv/csv.h"
#include "csv/csv_reader.h"
#include "csv/spreadsheet_forms.h"
#include "document/edit_check.h"
#include "document/plan_records.h"
#include "format/hex.h"
#include "format/player_fields.h"
#include "format/reader.h"
#include "format/rules.h"
#include "format/writer.h"
#include "sys/files.h"

namespace golvara::csv {

using models::Bytes;
using models::Player;

namespace {

// Rows between two progress reports.
constexpr std::size_t kRowsPerReport = 4096;
// No Id: a missing cell or one that is not four hex digits.
constexpr std::int32_t kNoId = -1;

enum class Kind { kLength, kFixed, kPlayerType, kEditable };

// A column of the file that the import reads.
struct Column {
  std::size_t index;  // in the row
  Kind kind;
  const CsvColumn* exported;
  const EditableField* editable;  // kPlayerType and kEditable
  std::size_t exportedIndex;      // of `exported` in CsvColumns()
};

struct Header {
  std::size_t width = 0;
  std::size_t id = 0;
  std::vector<Column> columns;
  std::vector<Error> warnings;
};

std::string Quote(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

Kind KindOf(const PlayerField& field) {
  if (field.kind == FieldKind::Length) return Kind::kLength;
  // The two PlayerType columns are one field, checked together.
  if (field.id == FieldId::PlayerType) return Kind::kPlayerType;
  if (!field.editable()) return Kind::kFixed;
  return Kind::kEditable;
}

Result<Header> ReadHeader(const CsvRecord& record) {
  Header header;
  header.width = record.fields.size();
  std::optional<std::size_t> id;
  std::vector<const CsvColumn*> taken;
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    const std::string_view name = record.fields[i];
    if (name == Field(FieldId::Id).column && !id) {
      id = i;
      continue;
    }
    // The export's next column of that name not yet taken (PlayerType has two).
    const CsvColumn* column = nullptr;
    bool known = false;
    for (const CsvColumn& c : CsvColumns()) {
      if (c.header != name) continue;
      known = true;
      if (std::find(taken.begin(), taken.end(), &c) == taken.end()) {
        column = &c;
        break;
      }
    }
    if (!known) {
      header.warnings.push_back(Errorf(msg::ColumnUnknown, {std::string_view(EchoedCell(name))}));
      continue;
    }
    if (column == nullptr || name == Field(FieldId::Id).column) {
      header.warnings.push_back(Errorf(msg::ColumnRepeated, {std::string_view(EchoedCell(name))}));
      continue;
    }
    taken.push_back(column);
    const Kind kind = KindOf(*column->field);
    header.columns.push_back({i, kind, column, FindEditableField(name),
                              static_cast<std::size_t>(column - CsvColumns().data())});
  }
  if (!id) return Errorf(msg::NoIdColumn);
  header.id = *id;
  return header;
}

std::int32_t ParseId(std::string_view cell) {
  if (cell.size() != 4) return kNoId;
  std::int32_t value = 0;
  for (const char c : cell) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return kNoId;
    value = value * 16 + digit;
  }
  return value;
}

// An Id as an index into the tables of 65536 Ids.
std::size_t Slot(std::int32_t id) {
  return static_cast<std::size_t>(id);
}

// An Id of the database other than `id` that a spreadsheet may have written as `cell`, or
// kNoId. `held(id)` says whether a player of the database has that Id.
template <typename Held>
std::int32_t OtherIdWrittenAs(std::string_view cell, std::int32_t id, const Held& held) {
  if (!MayBeSpreadsheetForm(cell)) return kNoId;
  for (const std::int32_t other : IdsSpreadsheetMayHaveWritten(cell)) {
    if (other != id && held(other)) return other;
  }
  return kNoId;
}

// Whether a spreadsheet may have written `id` as `cell`.
bool IsFormOf(std::string_view cell, std::int32_t id) {
  if (!MayBeSpreadsheetForm(cell)) return false;
  const std::vector<std::int32_t> ids = IdsSpreadsheetMayHaveWritten(cell);
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Why a row whose Id cell a spreadsheet may have made of `other` too is not taken for a player.
Error AnotherPlayersId(std::int32_t other) {
  const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(other >> 8),
                                          static_cast<std::uint8_t>(other & 0xFF)};
  return Errorf(msg::IdChangedBySpreadsheet,
                {Errorf(msg::IdOfAnotherPlayer, {std::string_view(HexUpper(bytes))})});
}

// What the export writes for `field` of `player`, unquoted.
std::string_view ExportedValue(const Player& player, const PlayerField& field,
                               std::string& buffer) {
  if (field.number != nullptr) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, player.*field.number).ptr;
    buffer.assign(digits, end);
    return buffer;
  }
  const std::string& text = player.*field.text;
  if (!detail::NeedsGuard(field, text)) return text;
  buffer = "'" + text;
  return buffer;
}

// A text cell of `field` without the "'" the export puts in front of a text a spreadsheet would
// read as something else.
std::string_view Unguarded(const PlayerField& field, std::string_view cell) {
  if (cell.size() > 1 && cell[0] == '\'' && detail::NeedsGuard(field, cell.substr(1))) {
    return cell.substr(1);
  }
  return cell;
}

// A save's refusal as the rule a row breaks: without the "nothing was saved" a save adds, as
// an import saves nothing of a refused row anyway.
Error AsRowRefusal(const Error& refusal) {
  if (refusal.Is(msg::NothingSaved) && refusal.cause) return *refusal.cause;
  return refusal;
}

// One accepted new value of a row.
struct Edit {
  const Column* column;
  std::string_view cell;
  std::string_view value;
};

// The fields of a row that may differ from what the export writes for its player: the others
// are known to be the export's own cells.
struct MaybeChanged {
  std::size_t from = 0;
  std::size_t to = SIZE_MAX;
};

// Works out the rows of a file one at a time.
class Planner final {
 public:
  Planner(const Header& header, ImportPlan& plan, ImportKeeps keeps)
      : header_(header), plan_(plan), keeps_(keeps) {}

  // Refuses the whole row (its Id, its fields) with `rule`.
  void RefuseRow(const CsvRecord& record, Error rule) {
    const std::string_view id =
        header_.id < record.fields.size() ? record.fields[header_.id] : std::string_view();
    refusals_.push_back({record.row, record.line, "Id", std::string(id), std::move(rule)});
    Finish();
  }

  // Checks the row `record` against the player at `position`, whose record is `bytes`, and
  // keeps its changes.
  void Row(const CsvRecord& record, std::size_t position, std::span<const std::uint8_t> bytes,
           MaybeChanged fields = {}) {
    if (!FieldCountFits(record)) return;
    // Cells are compared with the record's bytes first. A row that only changes numbers is
    // done on the bytes too; the player is decoded only for any other row.
    if (exported_.Read(bytes)) {
      changed_.clear();
      bool numbers = true;
      for (const Column& column : header_.columns) {
        if (column.index < fields.from || column.index >= fields.to ||
            exported_.Unchanged(column.exportedIndex, record.fields[column.index])) {
          continue;
        }
        changed_.push_back(&column);
        numbers =
            numbers && column.kind == Kind::kEditable && column.editable->field->number != nullptr;
      }
      if (changed_.empty() || (numbers && NumbersRow(record, position, bytes))) return;
    }
    DecodedRow(record, position, bytes);
  }

  // Row, except that a row that would change the player is refused with `why` instead.
  void RowIfUnchanged(const CsvRecord& record, std::size_t position,
                      std::span<const std::uint8_t> bytes, MaybeChanged fields, Error why) {
    heldBack_ = &why;
    heldRecord_ = &record;
    Row(record, position, bytes, fields);
    heldBack_ = nullptr;
    heldRecord_ = nullptr;
  }

  // Row for a player decoded from `bytes`.
  void DecodedRow(const CsvRecord& record, std::size_t position,
                  std::span<const std::uint8_t> bytes) {
    format::detail::DecodeRecordInto(stored_, models::RawBytes(bytes));
    edits_.clear();
    std::array<const Column*, 2> playerTypes{};
    for (const Column& column : header_.columns) {
      const std::string_view cell = record.fields[column.index];
      // What the export writes, or the stored text itself (a spreadsheet that took the export's
      // guard off), changes nothing.
      const PlayerField& shown = *column.exported->field;
      if (cell == ExportedValue(stored_, shown, buffer_)) continue;
      if (shown.text != nullptr && cell == stored_.*shown.text) continue;
      switch (column.kind) {
        case Kind::kLength:
          Refuse(record, column, cell, Errorf(msg::StoredLengthFixed, {std::string_view(buffer_)}));
          break;
        case Kind::kFixed:
          Refuse(record, column, cell, Errorf(msg::ColumnFixed, {Term{column.exported->header}}));
          break;
        case Kind::kPlayerType:
          playerTypes[playerTypes[0] == nullptr ? 0 : 1] = &column;
          break;
        case Kind::kEditable:
          Check(record, column, cell);
          break;
      }
    }
    CheckPlayerType(record, playerTypes);
    if (refusals_.empty() && !edits_.empty()) Apply(record, position);
    Finish();
  }

  // Row for one whose changed cells (changed_) are all numbers, on the record's bytes: their
  // checks need no player, and the new record is the stored one with their bytes set. False,
  // with nothing done, when the record is not laid out for that or the new record would be
  // refused (the decoded row then says why, and which cell).
  bool NumbersRow(const CsvRecord& record, std::size_t position,
                  std::span<const std::uint8_t> bytes) {
    const auto names = format::detail::WholeRecordNames(bytes);
    if (!names || !format::detail::NumbersWriteInPlace(bytes)) return false;
    edits_.clear();
    for (const Column* column : changed_) {
      const std::string_view cell = record.fields[column->index];
      // Only a name's rule needs the player.
      if (Status rule = ValueRule(*column->editable, cell)) {
        Refuse(record, *column, cell, std::move(*rule));
      } else {
        edits_.push_back({column, cell, cell});
      }
    }
    if (refusals_.empty() && !edits_.empty()) {
      updated_.assign(bytes.begin(), bytes.end());
      for (const Edit& edit : edits_) {
        const PlayerField& field = *edit.column->editable->field;
        const std::size_t at = FieldOffset(field, names->first, names->second, bytes.size());
        const std::int64_t value = ParseWholeNumber(edit.value).value_or(0);
        if (field.kind == FieldKind::Year) {
          const auto year = EncodeBirthYearToBytes(value);
          updated_[at] = year[0];
          updated_[at + 1] = year[1];
        } else {
          updated_[at] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value));
        }
      }
      if (!std::equal(updated_.begin(), updated_.end(), bytes.begin(), bytes.end())) {
        if (CheckRecordEdit(bytes, updated_)) return false;
        Keep(position, record.row, bytes, updated_);
      }
    }
    Finish();
    return true;
  }

  // Moves the refusals of the row into the plan.
  void Finish() {
    if (refusals_.empty()) return;
    ++plan_.refusedRows;
    for (ImportRefusal& r : refusals_) plan_.refusals.push_back(std::move(r));
    refusals_.clear();
  }

 private:
  bool FieldCountFits(const CsvRecord& record) {
    const std::size_t count = record.fields.size();
    bool fits = count == header_.width;
    // Spreadsheets may add empty cells at the end of a row.
    if (count > header_.width) {
      fits = std::all_of(record.fields.begin() + static_cast<std::ptrdiff_t>(header_.width),
                         record.fields.end(), [](std::string_view f) { return f.empty(); });
    }
    if (!fits) {
      RefuseRow(record, Errorf(msg::RowFieldCount, {static_cast<std::int64_t>(count),
                                                    static_cast<std::int64_t>(header_.width)}));
    }
    return fits;
  }

  void Refuse(const CsvRecord& record, const Column& column, std::string_view cell, Error rule) {
    refusals_.push_back({record.row, record.line, std::string(column.exported->header),
                         std::string(cell), std::move(rule)});
  }

  void Check(const CsvRecord& record, const Column& column, std::string_view cell) {
    const EditableField& field = *column.editable;
    const std::string_view value =
        field.field->text != nullptr ? Unguarded(*field.field, cell) : cell;
    if (field.field->text != nullptr) {
      if (const std::optional<MisreadPiece> misread = FindUtf8ReadAsWindows1252(value)) {
        Refuse(record, column, cell,
               Errorf(msg::Utf8ReadAsWindows1252,
                      {std::string_view(misread->seen), std::string_view(misread->meant)}));
        return;
      }
    }
    Status rule = ValueRule(field, value);
    if (!rule) rule = ValueRuleForPlayer(field, value, stored_);
    if (rule) {
      Refuse(record, column, cell, std::move(*rule));
    } else {
      edits_.push_back({&column, cell, value});
    }
  }

  // The two PlayerType columns are one field: a cell equal to the stored value gives way to
  // the other (those are not here), two other cells must agree.
  void CheckPlayerType(const CsvRecord& record, const std::array<const Column*, 2>& columns) {
    if (columns[0] == nullptr) return;
    const std::string_view first = record.fields[columns[0]->index];
    if (columns[1] != nullptr && record.fields[columns[1]->index] != first) {
      const std::string_view second = record.fields[columns[1]->index];
      Refuse(record, *columns[1], second,
             Errorf(msg::PlayerTypesDiffer, {first, second, std::string_view(stored_.PlayerType)}));
      return;
    }
    Check(record, *columns[0], first);
  }

  // The edited record, or a refusal when the record cannot hold it. The stored player takes
  // the new values (it is decoded again for the next row).
  void Apply(const CsvRecord& record, std::size_t position) {
    Player& edited = stored_;
    for (const Edit& edit : edits_) ApplyValue(*edit.column->editable, edit.value, edited);
    Bytes bytes = CreatePlayerBytes(edited);
    const std::span<const std::uint8_t> old = edited.RawData.span();
    if (std::equal(bytes.begin(), bytes.end(), old.begin(), old.end())) return;
    if (Status refused = WriteRefusal(edited, bytes)) {
      const Edit& blamed = edits_[Culprit()];
      Refuse(record, *blamed.column, blamed.cell, AsRowRefusal(*refused));
      return;
    }
    Keep(position, record.row, old, bytes);
  }

  // Keeps the new record `bytes` of the player at `position` (stored as `old`).
  void Keep(std::size_t position, std::size_t row, std::span<const std::uint8_t> old,
            const Bytes& bytes) {
    if (heldBack_ != nullptr) {
      const std::string_view id = header_.id < heldRecord_->fields.size()
                                      ? heldRecord_->fields[header_.id]
                                      : std::string_view();
      refusals_.push_back({row, heldRecord_->line, "Id", std::string(id), *heldBack_});
      return;
    }
    ++plan_.changedPlayers;
    if (keeps_ == ImportKeeps::kChangedBytes) {
      plan_.changedBytes.Add(position, old, bytes);
      return;
    }
    ImportedPlayer player{position, row, DiffRecords(old, bytes)};
    plan_.writes.push_back({position, bytes});
    plan_.players.push_back(std::move(player));
  }

  // CheckEdit's refusal of `edited`, whose record CreatePlayerBytes made into `bytes`.
  static Status WriteRefusal(const Player& edited, const Bytes& bytes) {
    if (Status refused = format::detail::CheckEditFits(edited)) return refused;
    return CheckRecordEdit(edited.RawData.span(), bytes);
  }

  // The first edit of the row that, with those before it, makes the record refuse.
  std::size_t Culprit() const {
    Player edited = format::detail::parsePlayerData(stored_.RawData);
    for (std::size_t i = 0; i < edits_.size(); ++i) {
      ApplyValue(*edits_[i].column->editable, edits_[i].value, edited);
      if (WriteRefusal(edited, CreatePlayerBytes(edited))) return i;
    }
    return 0;
  }

  const Header& header_;
  ImportPlan& plan_;
  const ImportKeeps keeps_;
  detail::ExportedRow exported_;
  Player stored_;
  std::string buffer_;
  std::vector<Edit> edits_;
  std::vector<const Column*> changed_;
  Bytes updated_;
  std::vector<ImportRefusal> refusals_;
  // Set while a row may only confirm its player (RowIfUnchanged).
  const Error* heldBack_ = nullptr;
  const CsvRecord* heldRecord_ = nullptr;
};

// Reports progress, and how far the reader has read, every few thousand rows; false when the
// caller cancelled.
class Progress final {
 public:
  Progress(const ImportProgress& report, const ImportReadTo& readTo)
      : report_(report), readTo_(readTo) {}
  // The reader whose reading goes on, the text it reads read twice at most being the whole.
  void Reading(const CsvReader& reader) {
    reader_ = &reader;
    total_ = 2 * std::uint64_t{reader.Size()};
  }
  // Never goes back: a reading that starts again reports nothing until it passes the last.
  bool Step(std::uint64_t done) {
    if (++rows_ % kRowsPerReport != 0) return true;
    if (readTo_) readTo_(reader_->InputOffset());
    if (!report_ || done <= last_) return true;
    last_ = done;
    return report_(done, total_);
  }
  bool Done() { return !report_ || report_(total_, total_); }

 private:
  const ImportProgress& report_;
  const ImportReadTo& readTo_;
  const CsvReader* reader_ = nullptr;
  std::uint64_t total_ = 0;
  std::uint64_t last_ = 0;
  std::size_t rows_ = 0;
};

Error Cancelled() {
  return Errorf(msg::ImportCancelled);
}

// How the rows of a file find their players by Id.
struct Matching {
  std::vector<std::int32_t> rowIds;              // per data row
  std::vector<std::uint32_t> playersWithId;      // per Id, in the database
  std::vector<std::uint32_t> firstPlayerWithId;  // per Id
  std::vector<std::uint32_t> rowsWithId;         // per Id, in the file
};

void MatchRows(const PlanRecords& records, Matching& m) {
  m.playersWithId.assign(1 << 16, 0);
  m.firstPlayerWithId.assign(1 << 16, 0);
  m.rowsWithId.assign(1 << 16, 0);
  for (std::size_t i = records.Count(); i-- > 0;) {
    const std::int32_t id = records.Id(i);
    ++m.playersWithId[Slot(id)];
    m.firstPlayerWithId[Slot(id)] = static_cast<std::uint32_t>(i);
  }
  for (const std::int32_t id : m.rowIds) {
    if (id != kNoId) ++m.rowsWithId[Slot(id)];
  }
}

// The player of data row `k`, whose Id cell is `cell`, matched by Id, or the reason there is
// none. A cell a spreadsheet may have made of an Id (`829` of `0829`, or `4200` of `42E2` when
// both are in the database) is never taken for a player: sorted or trimmed, the row may be
// another one's.
std::variant<std::size_t, Error> PlayerById(const Matching& m, std::size_t k,
                                            std::string_view cell) {
  const std::int32_t id = m.rowIds[k];
  if (id == kNoId) return Errorf(msg::IdChangedBySpreadsheet, {Errorf(msg::IdNotHex)});
  const std::int32_t other = OtherIdWrittenAs(
      cell, id, [&m](std::int32_t held) { return m.playersWithId[Slot(held)] != 0; });
  if (other != kNoId) return AnotherPlayersId(other);
  if (m.playersWithId[Slot(id)] == 0) return Errorf(msg::NoPlayerWithId);
  if (m.playersWithId[Slot(id)] > 1) {
    return Errorf(msg::PlayersShareId, {std::int64_t{m.playersWithId[Slot(id)]}});
  }
  if (m.rowsWithId[Slot(id)] > 1) {
    return Errorf(msg::RowsShareId, {std::int64_t{m.rowsWithId[Slot(id)]}});
  }
  return std::size_t{m.firstPlayerWithId[Slot(id)]};
}

}  // namespace

namespace {

// A player's entry of PackedChanges: the difference of its position from the one before
// (zigzag, as it may go back), how many bytes change, and for each the distance from the one
// before's offset (plus one) and the new value; numbers as LEB128.
constexpr std::size_t kPackedBlock = std::size_t{1} << 20;
constexpr std::size_t kMostNumber = 10;  // bytes of a 64-bit LEB128 number

std::uint8_t* PutNumber(std::uint8_t* out, std::uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<std::uint8_t>(value);
  return out;
}

std::uint64_t GetNumber(const std::uint8_t*& in) {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const std::uint8_t byte = *in++;
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    if (byte < 0x80) return value;
  }
}

std::uint64_t Zigzag(std::size_t position, std::size_t last) {
  return position >= last ? std::uint64_t{position - last} << 1
                          : (std::uint64_t{last - position} << 1) - 1;
}

std::size_t Unzigzag(std::uint64_t step, std::size_t last) {
  return (step & 1) == 0 ? last + static_cast<std::size_t>(step >> 1)
                         : last - static_cast<std::size_t>((step + 1) >> 1);
}

// The end of the entry part after the position's difference, which starts at `in`.
const std::uint8_t* SkipChanges(const std::uint8_t* in) {
  for (std::uint64_t count = GetNumber(in); count > 0; --count) {
    GetNumber(in);
    ++in;
  }
  return in;
}

}  // namespace

void PackedChanges::Append(std::span<const std::uint8_t> entry) {
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < entry.size()) {
    blocks_.emplace_back().reserve(std::max(kPackedBlock, entry.size()));
  }
  blocks_.back().insert(blocks_.back().end(), entry.begin(), entry.end());
}

void PackedChanges::Add(std::size_t position, std::span<const std::uint8_t> before,
                        std::span<const std::uint8_t> after) {
  std::size_t count = 0;
  ForEachChangedByte(before, after, [&count](std::size_t) { ++count; });
  std::array<std::uint8_t, 256> small;
  std::vector<std::uint8_t> large;
  const std::size_t most = 2 * kMostNumber + count * (kMostNumber + 1);
  if (most > small.size()) large.resize(most);
  std::uint8_t* const entry = most > small.size() ? large.data() : small.data();
  std::uint8_t* out = PutNumber(entry, Zigzag(position, last_));
  out = PutNumber(out, count);
  std::size_t next = 0;
  ForEachChangedByte(before, after, [&](std::size_t i) {
    out = PutNumber(out, i - next);
    *out++ = after[i];
    next = i + 1;
  });
  Append({entry, static_cast<std::size_t>(out - entry)});
  last_ = position;
  ++count_;
}

void PackedChanges::ForEach(
    const std::function<void(std::size_t position, std::span<const Byte> bytes)>& visit) const {
  std::vector<Byte> bytes;
  std::size_t position = 0;
  for (const std::vector<std::uint8_t>& block : blocks_) {
    const std::uint8_t* in = block.data();
    const std::uint8_t* const end = in + block.size();
    while (in < end) {
      position = Unzigzag(GetNumber(in), position);
      bytes.resize(static_cast<std::size_t>(GetNumber(in)));
      std::size_t next = 0;
      for (Byte& b : bytes) {
        b.offset = static_cast<std::uint32_t>(next + GetNumber(in));
        b.value = *in++;
        next = b.offset + std::size_t{1};
      }
      visit(position, bytes);
    }
  }
}

std::vector<PackedChanges::Place> PackedChanges::Places() const {
  std::vector<Place> places;
  places.reserve(count_);
  std::size_t position = 0;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    const std::uint8_t* const base = blocks_[b].data();
    const std::uint8_t* in = base;
    while (in < base + blocks_[b].size()) {
      position = Unzigzag(GetNumber(in), position);
      places.push_back({position, b, static_cast<std::size_t>(in - base)});
      in = SkipChanges(in);
    }
  }
  return places;
}

void PackedChanges::SortByPosition() {
  // The rows of a file mostly come in list order already (the export's): then sorting ten
  // million players and copying the plan beside itself would cost more than the rest of it.
  std::vector<Place> places = Places();
  const auto byPosition = [](const Place& a, const Place& b) { return a.position < b.position; };
  if (std::is_sorted(places.begin(), places.end(), byPosition)) return;
  std::stable_sort(places.begin(), places.end(), byPosition);
  PackedChanges sorted;
  std::vector<std::uint8_t> entry;
  for (const Place& place : places) {
    const std::uint8_t* const changes = blocks_[place.block].data() + place.at;
    entry.resize(kMostNumber);
    entry.resize(static_cast<std::size_t>(
        PutNumber(entry.data(), Zigzag(place.position, sorted.last_)) - entry.data()));
    entry.insert(entry.end(), changes, SkipChanges(changes));
    sorted.Append(entry);
    sorted.last_ = place.position;
    ++sorted.count_;
  }
  *this = std::move(sorted);
}

std::size_t CellCharacters(std::string_view cell) {
  std::size_t count = 0;
  for (const char c : cell) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

std::string EchoedCell(std::string_view cell) {
  std::string out;
  out.reserve(std::min<std::size_t>(cell.size(), 4 * kEchoedCharacters) + 8);
  std::size_t characters = 0;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    const auto byte = static_cast<unsigned char>(cell[i]);
    if ((byte & 0xC0) != 0x80 && characters++ == kEchoedCharacters) {
      out += "\xE2\x80\xA6";  // …
      break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

std::string RefusalLine(const ImportRefusal& refusal) {
  std::string line = "row " + std::to_string(refusal.row) + " (line " +
                     std::to_string(refusal.line) + "): " + refusal.column + " " +
                     Quote(EchoedCell(refusal.value));
  if (EchoIsCut(refusal.value)) {
    line += " (" + std::to_string(CellCharacters(refusal.value)) + " characters)";
  }
  return line + ": " + refusal.rule.message;
}

void ForEachChangeLine(const PlayerDatabase& database, const ImportPlan& plan,
                       const std::function<void(std::string line)>& visit) {
  for (const ImportedPlayer& player : plan.players) {
    const std::string begin = HexUpper(database.Record(player.position).first(3));
    const std::string id = database.IdAt(player.position);
    for (const FieldChange& change : player.changes) {
      visit(ChangeLine(player.position, begin, id, change));
    }
  }
}

std::vector<std::string> ChangeLines(const PlayerDatabase& database, const ImportPlan& plan) {
  std::vector<std::string> lines;
  ForEachChangeLine(database, plan,
                    [&lines](std::string line) { lines.push_back(std::move(line)); });
  return lines;
}

namespace {

std::int32_t RowId(const CsvRecord& record, const Header& header) {
  return header.id < record.fields.size() ? ParseId(record.fields[header.id]) : kNoId;
}

Error ReadFailure(const CsvReader& reader) {
  return Errorf(msg::CannotReadCsv, {*reader.Failure()});
}

// Row k as player k, as long as the rows' Ids are the players' in list order: an unsorted
// export is read once. Nothing when the file turns out to be another one.
// Whether a header record is the export's own header line, separated by commas.
bool IsExportHeader(const CsvRecord& header, const CsvReader& reader) {
  const std::span<const CsvColumn> columns = CsvColumns();
  if (reader.Separator() != ',' || header.fields.size() != columns.size()) return false;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (header.fields[i] != columns[i].header) return false;
  }
  return true;
}

// After this many rows in a row that their player's export line tells nothing of (they are not
// that line and differ from it in their first and last cells), only one row in
// kExportLineProbe is compared with it.
constexpr std::size_t kExportLineMisses = 16;
constexpr std::size_t kExportLineProbe = 64;

// `numbers` says whether a spreadsheet read the file's Ids as numbers or dates; when the file
// shows it only after a row it concerns, the plan stops with `numbers` and `again` set, to be
// made once more from the start.
std::optional<Result<ImportPlan>> PlanInOrder(const PlanRecords& records, CsvReader& reader,
                                              const Header& header, bool exportHeader,
                                              Progress& report, ImportKeeps keeps, bool& numbers,
                                              bool& again) {
  ImportPlan plan;
  plan.matchedByOrder = true;
  plan.warnings = header.warnings;
  Planner planner(header, plan, keeps);
  const std::size_t count = records.Count();
  // Which Ids the database holds, gathered at the first Id cell that is not exact.
  std::vector<bool> held;
  const auto holds = [&held, &records](std::int32_t id) {
    if (held.empty()) {
      held.assign(std::size_t{1} << 16, false);
      for (std::size_t i = 0; i < records.Count(); ++i) held[Slot(records.Id(i))] = true;
    }
    return static_cast<bool>(held[Slot(id)]);
  };
  CsvRecord record;
  // Under the export's header, a row that is exactly the line the export writes for its player
  // changes nothing and is passed over unsplit; in one that differs from it in a few cells,
  // only those are split and compared.
  std::string line(exportHeader ? kMaxCsvRow : 0, '\0');
  detail::CellEnds ends{};
  std::size_t misses = 0;
  // Whether a row with an exact Id that another Id could have become was taken.
  bool exactTwins = false;
  for (;; ++plan.rows) {
    const std::size_t k = plan.rows;
    const std::span<const std::uint8_t> stored =
        k < count ? records.Record(k) : std::span<const std::uint8_t>();
    std::string_view exported;
    if (exportHeader && k < count && (misses < kExportLineMisses || k % kExportLineProbe == 0)) {
      if (const char* end = detail::WriteCsvRow(line.data(), stored, ends)) {
        exported = {line.data(), static_cast<std::size_t>(end - line.data())};
      }
    }
    MaybeChanged fields;
    if (exported.empty()) {
      if (!reader.Next(record)) break;
    } else {
      const CsvReader::Beside read =
          reader.NextBeside(exported, ends, record, fields.from, fields.to);
      if (read == CsvReader::Beside::kNone) break;
      // The line told nothing of a row that differs from it everywhere.
      misses = fields.from == 0 && fields.to == record.fields.size() ? misses + 1 : 0;
      if (read == CsvReader::Beside::kSame) {
        misses = 0;
        if (!report.Step(reader.Offset())) return Cancelled();
        continue;
      }
    }
    if (k >= count) return std::nullopt;
    // A spreadsheet that read the Id as a number or a date still pairs the row with its player.
    // When another Id of the database would have come out the same (`4200` of `42E2` beside
    // `4200`, or `0` of `00E1` beside `0E12`), this row and that player's may have traded
    // places, so it may only confirm what the player holds. An exact Id is such a cell only
    // in a file whose Ids were read as numbers: in a column kept as text, `4200` is `4200`.
    const std::string_view cell =
        header.id < record.fields.size() ? record.fields[header.id] : std::string_view();
    const std::int32_t id = PlanRecords::IdOf(stored);
    const bool exact = RowId(record, header) == id;
    if (!exact) {
      if (!IsFormOf(cell, id)) return std::nullopt;
      if (!numbers && exactTwins) {
        numbers = again = true;
        return std::nullopt;
      }
      numbers = true;
    }
    const std::int32_t other = OtherIdWrittenAs(cell, id, holds);
    if (exact && other != kNoId && !numbers) {
      exactTwins = true;
      planner.Row(record, k, stored, fields);
    } else if (other == kNoId) {
      planner.Row(record, k, stored, fields);
    } else {
      planner.RowIfUnchanged(record, k, stored, fields, AnotherPlayersId(other));
    }
    if (!report.Step(reader.Offset())) return Cancelled();
  }
  if (reader.Failure()) return ReadFailure(reader);
  if (plan.rows != count) return std::nullopt;
  return plan;
}

// Each row as the one player with its Id: the Ids first, then the rows; the writes in list
// order.
Result<ImportPlan> PlanById(const PlanRecords& records, CsvReader& reader, const Header& header,
                            Progress& report, ImportKeeps keeps) {
  CsvRecord record;
  Matching matching;
  reader.Rewind();
  reader.Next(record);  // the header
  while (reader.Next(record)) {
    matching.rowIds.push_back(RowId(record, header));
    if (!report.Step(reader.Offset())) return Cancelled();
  }
  if (reader.Failure()) return ReadFailure(reader);
  MatchRows(records, matching);

  ImportPlan plan;
  plan.rows = matching.rowIds.size();
  plan.warnings = header.warnings;
  Planner planner(header, plan, keeps);
  reader.Rewind();
  reader.Next(record);
  for (std::size_t k = 0; reader.Next(record); ++k) {
    const std::string_view cell =
        header.id < record.fields.size() ? record.fields[header.id] : std::string_view();
    auto player = PlayerById(matching, k, cell);
    if (const auto* position = std::get_if<std::size_t>(&player)) {
      planner.Row(record, *position, records.Record(*position));
    } else {
      planner.RefuseRow(record, std::get<Error>(std::move(player)));
    }
    if (!report.Step(reader.Size() + reader.Offset())) return Cancelled();
  }
  if (keeps == ImportKeeps::kChangedBytes) {
    plan.changedBytes.SortByPosition();
    return plan;
  }
  std::vector<std::size_t> order(plan.writes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&plan](std::size_t a, std::size_t b) {
    return plan.writes[a].position < plan.writes[b].position;
  });
  ImportPlan sorted;
  for (const std::size_t i : order) {
    sorted.writes.push_back(std::move(plan.writes[i]));
    sorted.players.push_back(std::move(plan.players[i]));
  }
  plan.writes = std::move(sorted.writes);
  plan.players = std::move(sorted.players);
  return plan;
}

}  // namespace

namespace {

// The plan of the file `reader` reads, from its start.
Result<ImportPlan> PlanRows(const PlanRecords& records, CsvReader& reader, Progress& report,
                            ImportKeeps keeps) {
  report.Reading(reader);
  CsvRecord record;
  if (!reader.Next(record)) {
    if (reader.Failure()) return ReadFailure(reader);
    return Errorf(msg::CsvEmpty);
  }
  Result<Header> header = ReadHeader(record);
  if (!header) return header.error();
  const bool exportHeader = IsExportHeader(record, reader);
  bool numbers = false;
  bool again = false;
  std::optional<Result<ImportPlan>> inOrder =
      PlanInOrder(records, reader, *header, exportHeader, report, keeps, numbers, again);
  if (again) {
    reader.Rewind();
    reader.Next(record);  // the header
    inOrder = PlanInOrder(records, reader, *header, exportHeader, report, keeps, numbers, again);
  }
  return inOrder ? std::move(*inOrder) : PlanById(records, reader, *header, report, keeps);
}

Result<ImportPlan> Plan(const PlanRecords& records, std::span<const std::uint8_t> csv,
                        const ImportProgress& progress, ImportKeeps keeps,
                        const ImportReadTo& readTo) {
  // A workbook given for a CSV file would read as one garbled header; say what it is instead.
  static constexpr std::uint8_t kZipSignature[] = {'P', 'K', 0x03, 0x04};
  if (csv.size() >= sizeof kZipSignature &&
      std::equal(std::begin(kZipSignature), std::end(kZipSignature), csv.begin())) {
    return Errorf(msg::CsvIsWorkbook);
  }
  Progress report(progress, readTo);
  // The file is taken for UTF-8, as nearly all are, and checked as its rows are read, so that
  // it is gone through once. One that is not is read again as Windows-1252, from its start.
  CsvReader utf8(csv, CsvReader::Encoding::kUtf8CheckedAsRead);
  Result<ImportPlan> plan = PlanRows(records, utf8, report, keeps);
  bool windows1252 = false;
  if (utf8.NotUtf8() && !(!plan && IsCancelled(plan.error()))) {
    CsvReader reader(csv);
    plan = PlanRows(records, reader, report, keeps);
    windows1252 = reader.WasWindows1252();
  }
  if (plan && !report.Done()) return Cancelled();
  if (plan && windows1252) {
    plan->warnings.insert(plan->warnings.begin(), Errorf(msg::ReadAsWindows1252));
  }
  return plan;
}

void ForEachChangePiece(const PlanRecords& records, const ImportPlan& plan,
                        const std::function<void(std::string_view piece)>& visit) {
  constexpr std::size_t kPieceSize = std::size_t{1} << 20;
  std::string piece;
  piece.reserve(kPieceSize + 4096);
  const auto flush = [&](bool always) {
    if (piece.size() >= kPieceSize || (always && !piece.empty())) {
      visit(piece);
      piece.clear();
    }
  };
  for (const ImportedPlayer& player : plan.players) {
    const std::span<const std::uint8_t> key = records.Record(player.position);
    const std::string begin = HexUpper(key.first(3));
    const std::string id = HexUpper(key.subspan(3, 2));
    for (const FieldChange& change : player.changes) {
      piece += ChangeLine(player.position, begin, id, change);
      piece += '\n';
    }
    flush(false);
  }
  Bytes after;
  plan.changedBytes.ForEach([&](std::size_t position, std::span<const PackedChanges::Byte> bytes) {
    const std::span<const std::uint8_t> before = records.Record(position);
    after.assign(before.begin(), before.end());
    for (const PackedChanges::Byte& b : bytes) after[b.offset] = b.value;
    AppendChangeLines(piece, position, before, before, after);
    flush(false);
  });
  flush(true);
}

}  // namespace

Result<ImportPlan> PlanCsvImport(const PlayerDatabase& database, std::span<const std::uint8_t> csv,
                                 const ImportProgress& progress) {
  return Plan(PlanRecords(database), csv, progress, ImportKeeps::kRecords, {});
}

Result<ImportPlan> PlanCsvImport(const PlayerDatabase& database, std::span<const std::uint8_t> csv,
                                 const ImportProgress& progress, ImportKeeps keeps,
                                 const ImportReadTo& readTo) {
  return Plan(PlanRecords(database), csv, progress, keeps, readTo);
}

Result<ImportPlan> PlanCsvImport(const ListedRecords& records, std::span<const std::uint8_t> csv,
                                 const ImportProgress& progress, ImportKeeps keeps,
                                 const ImportReadTo& readTo) {
  return Plan(PlanRecords(records), csv, progress, keeps, readTo);
}

void ForEachChangePiece(const ListedRecords& records, const ImportPlan& plan,
                        const std::function<void(std::string_view piece)>& visit) {
  ForEachChangePiece(PlanRecords(records), plan, visit);
}

void ForEachChangePiece(const PlayerDatabase& database, const ImportPlan& plan,
                        const std::function<void(std::string_view piece)>& visit) {
  ForEachChangePiece(PlanRecords(database), plan, visit);
}

Result<ImportPlan> PlanCsvImportFile(const PlayerDatabase& database, const std::string& csvPath,
                                     const ImportProgress& progress) {
  const Result<Bytes> csv = ReadWholeFile(csvPath);
  if (!csv) return Errorf(msg::ErrorReadingCsv, {csv.error()});
  return PlanCsvImport(database, *csv, progress);
}

}  // namespace golvara::csv
