#include "csv/csv.h"

#include "csv/messages.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "format/player_fields.h"
#include "format/reader.h"
#include "sys/files.h"
#include "sys/paths.h"

namespace golvara::csv {

using models::Player;

namespace {

// The export hands the sink pieces of about this size.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

// Whether a CSV reader would take `c` for the end of a field or of a row in some dialect: every
// reader then reads the field the same once it is quoted.
bool EndsAField(char c) {
  return c == '"' || c == ',' || c == ';' || c == '\t' || c == '\r' || c == '\n';
}

// Inner quotes are doubled, so a"b becomes "a""b", and an empty field stays empty without quotes.
void AppendQuotedIfNeeded(std::string& out, std::string_view field) {
  bool plain = true;
  for (const char c : field) plain = plain && !EndsAField(c);
  if (plain) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The characters at which a spreadsheet starts to read a cell as a formula.
bool FormulaStart(char c) {
  return c == '=' || c == '+' || c == '-' || c == '@';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether `text` is digits with "." or "," as decimal or group separators, with an optional
// sign in front and an optional exponent behind.
bool IsNumber(std::string_view text) {
  // Separators may come in any number and order, so 1.234,50 and 1.2.3 both pass. An exponent
  // needs digits on both sides: -1,5e3 passes, 1e and e5 do not.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  std::size_t i = 0;
  bool digit = false;
  while (i < text.size() && (IsDigit(text[i]) || text[i] == '.' || text[i] == ',')) {
    digit = digit || IsDigit(text[i]);
    ++i;
  }
  // A lone sign or separator, or an empty text, ends here.
  if (!digit) return false;
  if (i == text.size()) return true;
  if (text[i] != 'e' && text[i] != 'E') return false;
  ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
  }
  return true;
}

// Whether `text` is two or three groups of digits joined by "/", "-" or ".", or h:mm[:ss].
bool IsDateOrTime(std::string_view text) {
  // Each pass reads one group of digits and the joint behind it. For 12:30:45 the loop ends with
  // three groups and two colons, which the last checks accept; 1/2/2024 ends with three groups and
  // no colon.
  std::size_t groups = 0;
  std::size_t colons = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == start || i - start > 4) return false;
    // Once a colon has been seen, minutes and seconds must have exactly two digits.
    if (colons > 0 && i - start != 2) return false;
    ++groups;
    if (i == text.size()) break;
    const char joint = text[i++];
    if (joint == ':') {
      // The index has already moved past the joint, so the extra 1 is taken off to get the length
      // of the group; hours may have one or two digits. Comparing groups with colons refuses a
      // colon after a date joint, as in 1/2:30.
      if (groups != colons + 1 || (colons == 0 && i - start - 1 > 2)) return false;
      ++colons;
    } else if ((joint != '/' && joint != '-' && joint != '.') || colons > 0) {
      return false;
    }
    // A joint with nothing behind it, as in 1/2/, is not a date.
    if (i == text.size()) return false;
  }
  // The limit of three groups refuses 1:02:03:04.
  if (colons > 0) return groups == colons + 1 && groups <= 3;
  return groups == 2 || groups == 3;
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool EqualsIgnoringCase(std::string_view text, std::string_view word);

// Whether `word` names a month in English or Italian, in full or by its first three letters.
bool IsMonthName(std::string_view word) {
  static constexpr std::string_view kMonths[] = {
      "JANUARY",   "FEBRUARY",  "MARCH",    "APRIL",    "MAY",      "JUNE",   "JULY",
      "AUGUST",    "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER", "SEPT",   "GENNAIO",
      "FEBBRAIO",  "MARZO",     "APRILE",   "MAGGIO",   "GIUGNO",   "LUGLIO", "AGOSTO",
      "SETTEMBRE", "OTTOBRE",   "NOVEMBRE", "DICEMBRE"};
  for (const std::string_view month : kMonths) {
    if (EqualsIgnoringCase(word, month)) return true;
    if (word.size() == 3 && EqualsIgnoringCase(word, month.substr(0, 3))) return true;
  }
  return false;
}

// Whether `text` is a date written with a month name and one or two groups of digits, such as
// `4DEC`, `4 Dec`, `Dec 4`, `May 2020` or `1-Jan-20`: spreadsheets read those as dates.
bool IsNamedDate(std::string_view text) {
  std::size_t months = 0;
  std::size_t numbers = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    if (IsDigit(text[i])) {
      while (i < text.size() && IsDigit(text[i])) ++i;
      if (i - start > 4) return false;
      ++numbers;
    } else if (IsLetter(text[i])) {
      while (i < text.size() && IsLetter(text[i])) ++i;
      if (!IsMonthName(text.substr(start, i - start))) return false;
      ++months;
    } else if (text[i] == ' ' || text[i] == '-' || text[i] == '/' || text[i] == '.' ||
               text[i] == ',') {
      if (start == 0) return false;
      while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
      if (i == start) ++i;
      while (i < text.size() && text[i] == ' ') ++i;
      if (i == text.size()) return false;
    } else {
      return false;
    }
  }
  return months == 1 && (numbers == 1 || numbers == 2);
}

// Whether `text` is a time of a clock: `1:2`, `12:30:15`, or an hour with AM or PM (`3PM`,
// `12:30 am`).
bool IsClockTime(std::string_view text) {
  std::size_t i = 0;
  std::size_t groups = 0;
  while (i < text.size() && groups < 3) {
    const std::size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == start || i - start > 2) return false;
    ++groups;
    if (i == text.size() || text[i] != ':') break;
    ++i;
  }
  if (groups == 0) return false;
  std::string_view rest = text.substr(i);
  if (rest.empty()) return groups > 1;
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return EqualsIgnoringCase(rest, "AM") || EqualsIgnoringCase(rest, "PM");
}

// Whether `text` is a whole number and a fraction (`3 1/2`), or a number in brackets (`(5)`),
// which spreadsheets read as numbers.
bool IsFractionOrBracketed(std::string_view text) {
  if (text.size() > 2 && text.front() == '(' && text.back() == ')') {
    return IsNumber(text.substr(1, text.size() - 2));
  }
  const std::size_t space = text.find(' ');
  const std::size_t slash = text.find('/');
  if (space == std::string_view::npos || slash == std::string_view::npos || slash < space) {
    return false;
  }
  const auto digits = [](std::string_view part) {
    return !part.empty() && std::all_of(part.begin(), part.end(), IsDigit);
  };
  return digits(text.substr(0, space)) && digits(text.substr(space + 1, slash - space - 1)) &&
         digits(text.substr(slash + 1));
}

// Only `text` is folded, and only its ASCII letters, so `word` must be given in upper case.
bool EqualsIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 32) : text[i];
    if (c != word[i]) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// `text` without one currency sign at its start or its end, or nothing when it has none.
std::optional<std::string_view> WithoutCurrency(std::string_view text) {
  // Signs beyond ASCII are matched as their UTF-8 byte sequences, hence the use of sign.size()
  // rather than 1 when cutting.
  static constexpr std::string_view kSigns[] = {"$", "\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5"};
  for (const std::string_view sign : kSigns) {
    if (text.starts_with(sign)) return Trimmed(text.substr(sign.size()));
    if (text.ends_with(sign)) return Trimmed(text.substr(0, text.size() - sign.size()));
  }
  return std::nullopt;
}

// Appends a text field that a spreadsheet would read as something other than this text with
// one more leading "'", inside double quotes; returns false, appending nothing, for any other
// text.
bool AppendGuarded(std::string& out, const PlayerField& column, std::string_view field) {
  // A guarded field is quoted even when it holds no separator: =1+2 is written as "'=1+2".
  if (!detail::NeedsGuard(column, field)) return false;
  out += "\"'";
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return true;
}

// The export's columns as fields, in column order: each exported field at its column, and the
// player type once more in front of the roles (CsvColumns() says the same at run time).
constexpr std::size_t kCsvColumnCount = 40;
// Zero-based, so this is the seventh column. The field's own csvColumn gives its other place.
constexpr std::size_t kPlayerTypeFront = 6;
// Maps a column to an index into kPlayerFields. A column no field claims would silently keep index
// 0, which is why Plan compares this table with CsvColumns().
constexpr std::array<std::size_t, kCsvColumnCount> kCsvFields = [] {
  std::array<std::size_t, kCsvColumnCount> out{};
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const PlayerField& f = format::detail::kPlayerFields[i];
    // A negative csvColumn marks a field that is not exported. One beyond the last column would
    // stop the build, since this runs at compile time.
    if (f.csvColumn >= 0) out[static_cast<std::size_t>(f.csvColumn)] = i;
    if (f.id == FieldId::PlayerType) out[kPlayerTypeFront] = i;
  }
  return out;
}();

// A cell copied as one block of 64 bytes, of which the first `size` count.
struct Cell {
  // There is no terminator; `size` alone says where the text ends. The text must stay first,
  // because PutCell copies the whole struct to the output position.
  char text[63];
  std::uint8_t size;
};
using ByteCells = std::array<Cell, 256>;

// The cells of the export that one byte gives: the numbers 0 to 255, and for each code column
// every code's name as the export writes it.
struct RowPlan {
  bool usable = true;  // false when some cell does not fit a Cell
  ByteCells numbers{};
  std::array<ByteCells, kCsvColumnCount> codes{};
};

// A text over 63 bytes is refused and leaves the cell as it was.
bool SetCell(Cell& cell, std::string_view text) {
  if (text.size() > sizeof cell.text) return false;
  std::memcpy(cell.text, text.data(), text.size());
  cell.size = static_cast<std::uint8_t>(text.size());
  return true;
}

// Built on first use and then shared read-only. It lives on the heap because 41 tables of 256
// cells at 64 bytes each come to about 656 KiB, too much for a stack.
const RowPlan& Plan() {
  static const std::unique_ptr<const RowPlan> plan = [] {
    auto out = std::make_unique<RowPlan>();
    for (std::size_t b = 0; b < 256; ++b)
      out->usable &= SetCell(out->numbers[b], std::to_string(b));
    const std::span<const CsvColumn> columns = CsvColumns();
    // Must come before the loop, which indexes `columns` up to kCsvColumnCount and does not start
    // once `usable` is false.
    out->usable &= columns.size() == kCsvColumnCount;
    for (std::size_t c = 0; c < kCsvColumnCount && out->usable; ++c) {
      const CsvColumn& column = columns[c];
      const PlayerField& field = *column.field;
      // WriteCsvRow picks its fields at compile time from kCsvFields but takes the quoting rule
      // from CsvColumns(). If the two disagree, the plan is given up rather than writing shifted
      // columns.
      out->usable &= &field == &format::detail::kPlayerFields[kCsvFields[c]] &&
                     column.quoteIfNeeded == field.csvQuote;
      if (field.kind != FieldKind::Code) continue;
      for (std::size_t b = 0; b < 256; ++b) {
        const std::string* name = field.table()->Lookup(static_cast<std::uint8_t>(b));
        const std::string_view text =
            name != nullptr ? std::string_view(*name) : models::kUnknownCode;
        // The one cell of this column, as AppendCsvRow writes it.
        std::string cell;
        // The empty branch is intended: AppendGuarded has already written the cell, and quoting it
        // again would double it.
        if (AppendGuarded(cell, field, text)) {
        } else if (column.quoteIfNeeded) {
          AppendQuotedIfNeeded(cell, text);
        } else {
          cell = text;
        }
        // The stored cell already includes its guard and quotes, so it can be copied without
        // looking at it again.
        out->usable &= SetCell(out->codes[c][b], cell);
      }
    }
    return std::unique_ptr<const RowPlan>(std::move(out));
  }();
  return *plan;
}

// Copies all 64 bytes whatever the length, then advances by the real size, so the next write
// covers the surplus. For the text 7 the pointer moves by 1, yet 64 bytes from `out` must be
// writable.
char* PutCell(char* out, const Cell& cell) {
  std::memcpy(out, &cell, sizeof cell);
  return out + cell.size;
}

// A text as AppendCsvRow writes it for `column`.
char* PutText(char* out, const CsvColumn& column, std::string_view text) {
  // Nothing checks the room left in `out`. The worst case is twice the text plus three bytes: both
  // outer quotes, the apostrophe and each character doubled.
  const bool guard = detail::NeedsGuard(*column.field, text);
  bool plain = !guard;
  if (plain && column.quoteIfNeeded) {
    for (const char c : text) plain = plain && !EndsAField(c);
  }
  if (plain) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  *out++ = '"';
  if (guard) *out++ = '\'';
  for (const char c : text) {
    if (c == '"') *out++ = '"';
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

// The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of room
// here.
void AppendNumber(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

}  // namespace

namespace detail {

// An apostrophe followed by a formula character counts too. Otherwise the text '=1 would be
// exported as itself and look just like a guarded =1.
bool LooksLikeFormula(std::string_view field) {
  if (field.empty()) return false;
  if (FormulaStart(field[0])) return true;
  return field[0] == '\'' && field.size() > 1 && FormulaStart(field[1]);
}

bool LooksLikeValue(std::string_view text) {
  if (text.empty()) return false;
  static constexpr std::string_view kWords[] = {"TRUE", "FALSE", "VERO", "FALSO"};
  for (const std::string_view word : kWords) {
    if (EqualsIgnoringCase(text, word)) return true;
  }
  std::string_view number = text;
  if (number.ends_with('%')) number = Trimmed(number.substr(0, number.size() - 1));
  if (const auto amount = WithoutCurrency(number)) number = *amount;
  if (IsNumber(number) || IsDateOrTime(text)) return true;
  // The rest all hold a digit; most names hold none.
  if (std::none_of(text.begin(), text.end(), IsDigit)) return false;
  return IsNamedDate(text) || IsClockTime(text) || IsFractionOrBracketed(text);
}

// The formula test applies to whatever field is passed, the value test only to names. A name that
// starts with an apostrophe is guarded as well, so that the one added by the export can be told
// from one that belongs to the name.
bool NeedsGuard(const PlayerField& field, std::string_view text) {
  if (LooksLikeFormula(text)) return true;
  if (field.kind != FieldKind::Name || text.empty()) return false;
  return text[0] == '\'' || LooksLikeValue(text);
}

namespace {

// WriteCsvRow, with the cells' ends put into `*ends` where it is not null.
template <bool kEnds>
char* WriteRow(char* out, std::span<const std::uint8_t> record, CellEnds* ends) {
  static_assert(std::tuple_size_v<CellEnds> == kCsvColumnCount);
  static_assert(kMaxCsvRow <= 0xFFFF, "a cell's end must fit CellEnds");
  char* const begin = out;
  const RowPlan& plan = Plan();
  if (!plan.usable) return nullptr;
  const auto names = format::detail::WholeRecordNames(record);
  if (!names) return nullptr;
  const std::size_t n = names->first;
  const std::size_t a = names->second;
  const std::size_t len = record.size();
  const std::uint8_t* const r = record.data();
  const std::span<const CsvColumn> columns = CsvColumns();
  // The columns unrolled: each one's kind and place are known when this is compiled.
  [&]<std::size_t... C>(std::index_sequence<C...>) {
    (
        [&] {
          constexpr const PlayerField& field = format::detail::kPlayerFields[kCsvFields[C]];
          const std::size_t at = FieldOffset(field, n, a, len);
          if constexpr (field.kind == FieldKind::Hex) {
            // Hex digits never look like a formula nor need quotes.
            constexpr char kHex[] = "0123456789ABCDEF";
            for (std::size_t i = 0; i < field.width; ++i) {
              *out++ = kHex[r[at + i] >> 4];
              *out++ = kHex[r[at + i] & 0x0F];
            }
          } else if constexpr (field.kind == FieldKind::Length || field.kind == FieldKind::Number) {
            out = PutCell(out, plan.numbers[r[at]]);
          } else if constexpr (field.kind == FieldKind::Code) {
            out = PutCell(out, plan.codes[C][r[at]]);
          } else if constexpr (field.kind == FieldKind::Year) {
            out = std::to_chars(out, out + 8, DecodeBirthYearFromBytes(r[at], r[at + 1])).ptr;
          } else {
            char name[4 * 256];
            const char* end =
                format::detail::DecodeNameTo(name, record.subspan(at, FieldWidth(field, n, a)));
            out = PutText(out, columns[C],
                          std::string_view(name, static_cast<std::size_t>(end - name)));
          }
          if constexpr (kEnds) (*ends)[C] = static_cast<std::uint16_t>(out - begin);
          *out++ = ',';
        }(),
        ...);
  }
  (std::make_index_sequence<kCsvColumnCount>{});
  out[-1] = '\n';
  return out;
}

}  // namespace

char* WriteCsvRow(char* out, std::span<const std::uint8_t> record) {
  return WriteRow<false>(out, record, nullptr);
}

char* WriteCsvRow(char* out, std::span<const std::uint8_t> record, CellEnds& ends) {
  return WriteRow<true>(out, record, &ends);
}

// The texts an import compares cells with, for every byte a one-byte field can hold: the
// numbers, and per code field the stored text and whether the export guards it.
struct ExportedTexts {
  // Each column's field, copied close together.
  struct Column {
    FieldKind kind;
    FieldPlace place;
    std::uint8_t width;
    // Index into `code` and `guarded`, which go by field rather than by column, so a field
    // exported in two columns needs one entry.
    std::uint8_t field;  // FieldId
    std::size_t offset;
    const PlayerField* player;
  };
  std::array<Column, kCsvColumnCount> columns{};
  // These views own nothing; the strings behind them must outlive this table.
  std::array<std::string_view, 256> numbers{};
  std::array<std::array<std::string_view, 256>, kFieldCount> code{};
  std::array<std::array<bool, 256>, kFieldCount> guarded{};
};

namespace {

const ExportedTexts& Texts() {
  static const std::unique_ptr<const ExportedTexts> texts = [] {
    auto out = std::make_unique<ExportedTexts>();
    // Static because the views in `numbers` point into these strings after the lambda has
    // returned.
    static const std::array<std::string, 256> numbers = [] {
      std::array<std::string, 256> digits;
      for (std::size_t b = 0; b < 256; ++b) digits[b] = std::to_string(b);
      return digits;
    }();
    for (std::size_t b = 0; b < 256; ++b) out->numbers[b] = numbers[b];
    const std::span<const CsvColumn> columns = CsvColumns();
    for (std::size_t c = 0; c < columns.size() && c < kCsvColumnCount; ++c) {
      const PlayerField& field = *columns[c].field;
      out->columns[c] = {field.kind,
                         field.place,
                         static_cast<std::uint8_t>(field.width),
                         static_cast<std::uint8_t>(field.id),
                         field.offset,
                         &field};
    }
    for (const PlayerField& field : AllPlayerFields()) {
      if (field.kind != FieldKind::Code) continue;
      const auto f = static_cast<std::size_t>(field.id);
      for (std::size_t b = 0; b < 256; ++b) {
        const std::string* name = field.table()->Lookup(static_cast<std::uint8_t>(b));
        // Kept without quotes or guard, unlike the cells of RowPlan, because it is compared with
        // cells whose CSV quoting is already gone.
        out->code[f][b] = name != nullptr ? std::string_view(*name) : models::kUnknownCode;
        out->guarded[f][b] = NeedsGuard(field, out->code[f][b]);
      }
    }
    return std::unique_ptr<const ExportedTexts>(std::move(out));
  }();
  return *texts;
}

// `a == b` for the short texts of cells, without a call.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Whether `cell` is `text` or, when the export guards it, "'" and `text`.
bool IsTextOrGuarded(std::string_view cell, std::string_view text, bool guarded) {
  // The bare text is accepted even where the export adds a guard, so a cell whose apostrophe was
  // dropped still counts as the same.
  if (SameText(cell, text)) return true;
  return guarded && cell.size() == text.size() + 1 && cell[0] == '\'' &&
         SameText(cell.substr(1), text);
}

}  // namespace

// Must succeed before Unchanged is called. The record's bytes are not copied, so they must stay
// valid for those calls. When the names cannot be located, it returns false and the previous
// record stays bound.
bool ExportedRow::Read(std::span<const std::uint8_t> record) {
  const auto names = format::detail::WholeRecordNames(record);
  if (!names) return false;
  // The columns are copied only for the export's own 40.
  if (texts_ == nullptr && CsvColumns().size() != kCsvColumnCount) return false;
  if (texts_ == nullptr) texts_ = &Texts();
  record_ = record;
  n_ = names->first;
  a_ = names->second;
  // Unchanged indexes this list with the FieldPlace value, so the order here must follow that
  // enum, with the record's end last.
  bases_ = {PlaceOffset(FieldPlace::Start, 0, n_, a_, record.size()),
            PlaceOffset(FieldPlace::AfterSurname, 0, n_, a_, record.size()),
            PlaceOffset(FieldPlace::AfterNames, 0, n_, a_, record.size()), record.size()};
  // Forgets the names of the previous record; without this, Unchanged would compare cells with the
  // wrong player's names.
  decoded_ = {};
  return true;
}

// Compares text, not meaning: for a byte of 7 the cell 7 is unchanged, but 07 is not. `column`
// must be below 40, and `cell` must come without its CSV quotes.
bool ExportedRow::Unchanged(std::size_t column, std::string_view cell) {
  const ExportedTexts::Column& c = texts_->columns[column];
  const std::size_t base = bases_[static_cast<std::size_t>(c.place)];
  // Offsets from the end count backwards: in a record of 100 bytes, an offset of 4 means byte 96.
  const std::size_t at = c.place == FieldPlace::FromEnd ? base - c.offset : base + c.offset;
  const std::uint8_t* const r = record_.data();
  switch (c.kind) {
    case FieldKind::Hex: {
      constexpr char kHex[] = "0123456789ABCDEF";
      // The length is checked first so that the loop cannot index past the cell. Lower-case digits
      // count as a change.
      if (cell.size() != 2 * std::size_t{c.width}) return false;
      for (std::size_t i = 0; i < c.width; ++i) {
        if (cell[2 * i] != kHex[r[at + i] >> 4] || cell[2 * i + 1] != kHex[r[at + i] & 0x0F]) {
          return false;
        }
      }
      return true;
    }
    case FieldKind::Length:
    case FieldKind::Number:
      return SameText(cell, texts_->numbers[r[at]]);
    case FieldKind::Year: {
      char digits[8];
      const char* end =
          std::to_chars(digits, digits + sizeof digits, DecodeBirthYearFromBytes(r[at], r[at + 1]))
              .ptr;
      return SameText(cell, std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    case FieldKind::Code:
      return IsTextOrGuarded(cell, texts_->code[c.field][r[at]], texts_->guarded[c.field][r[at]]);
    case FieldKind::Name: {
      const PlayerField& field = *c.player;
      // One slot for the name at the start of the record and one for the other name.
      const std::size_t which = field.place == FieldPlace::Start ? 0 : 1;
      // Each name is decoded at its first comparison and reused until the next Read, so records
      // whose name cells are not asked for skip the decoding.
      if (!decoded_[which]) {
        const char* end = format::detail::DecodeNameTo(
            buffer_[which], record_.subspan(at, FieldWidth(field, n_, a_)));
        names_[which] =
            std::string_view(buffer_[which], static_cast<std::size_t>(end - buffer_[which]));
        decoded_[which] = true;
      }
      const std::string_view text = names_[which];
      if (cell == text) return true;
      // NeedsGuard comes last, so it runs only when the cell really is an apostrophe and the name.
      return cell.size() == text.size() + 1 && cell[0] == '\'' && cell.substr(1) == text &&
             NeedsGuard(field, text);
    }
  }
  return false;
}

// Quotes for the whole set in EndsAField, so a semicolon, tab or line break triggers it too. It
// adds no guard against formulas.
std::string sanitizeCsvField(std::string_view field) {
  std::string out;
  AppendQuotedIfNeeded(out, field);
  return out;
}

}  // namespace detail

// Plan, PutText and WriteCsvRow reproduce these rules byte for byte, in the same order: number,
// guard, quotes, plain text. Numbers skip the guard, so a negative one keeps its bare minus sign.
void AppendCsvRow(std::string& out, const Player& player) {
  for (const CsvColumn& column : CsvColumns()) {
    const PlayerField& field = *column.field;
    if (field.number != nullptr) {
      AppendNumber(out, player.*field.number);
    } else if (AppendGuarded(out, field, player.*field.text)) {
      // Names shared between modders must not run as formulas in whoever opens the export,
      // nor turn into numbers or dates.
    } else if (column.quoteIfNeeded) {
      AppendQuotedIfNeeded(out, player.*field.text);
    } else {
      out += player.*field.text;
    }
    out += ',';
  }
  out.back() = '\n';
}

std::string CsvText(const std::vector<Player>& players) {
  std::string out;
  // 200 bytes a row is only an estimate; longer rows make the string grow.
  out.reserve(CsvHeader().size() + 1 + players.size() * 200);
  out += CsvHeader();
  out += '\n';
  for (const Player& p : players) AppendCsvRow(out, p);
  return out;
}

// Rows collect in one buffer that is passed on once it reaches kPieceSize, so memory use does not
// grow with the number of players. The header is sent even when there are none.
Status WriteCsv(const PlayerSource& source,
                const std::function<Status(std::string_view piece)>& sink, bool byteOrderMark) {
  std::string piece;
  // A piece is sent only after the row that crosses the limit, so the extra 4096 bytes leave space
  // for that row without a reallocation.
  piece.reserve(kPieceSize + 4096);
  if (byteOrderMark) piece += kUtf8ByteOrderMark;
  piece += CsvHeader();
  piece += '\n';
  Status failure;
  source([&](const Player& player) {
    // The source cannot be stopped from here, so after a failure the remaining players are passed
    // over and the first error is kept.
    if (failure) return;
    AppendCsvRow(piece, player);
    if (piece.size() >= kPieceSize) {
      failure = sink(piece);
      piece.clear();
    }
  });
  if (failure) return failure;
  // Sends the remainder, which is empty if the last row had just filled a piece; a sink must
  // accept that.
  return sink(piece);
}

namespace {
constexpr const MessageFormat* kCsvMessages[] = {
#define GOLVARA_MESSAGE(name, text) &msg::name,
#include "csv/messages.def"
#undef GOLVARA_MESSAGE
};
}  // namespace

std::span<const MessageFormat* const> CsvMessages() {
  return kCsvMessages;
}

// Gathers the lists of all five libraries into one, keeping the order in which they are named
// here.
std::vector<const MessageFormat*> CoreMessages() {
  std::vector<const MessageFormat*> all;
  for (auto library :
       {SysMessages(), FormatMessages(), DocumentMessages(), PatchMessages(), CsvMessages()}) {
    all.insert(all.end(), library.begin(), library.end());
  }
  return all;
}

// An empty status means the target may be written. The first two checks compare paths, the last
// one looks at the content of the target itself.
Status CheckCsvTarget(const std::string& output, const std::string& database) {
  auto same = [&output](const std::string& path) {
    std::error_code ec;
    // Compares the files themselves, not the spelling of the paths, so a link or a relative path
    // to the database is recognised. A target that does not exist yet sets `ec` and counts as
    // different.
    return std::filesystem::equivalent(FileSystemPath(output), FileSystemPath(path), ec) && !ec;
  };
  if (same(database)) {
    return Errorf(msg::CsvOverDatabase, {std::string_view(database)});
  }
  const std::string workingCopy = WorkingCopyPath(database);
  if (same(workingCopy)) {
    return Errorf(msg::CsvOverWorkingCopy, {std::string_view(workingCopy)});
  }
  // Any other player database, such as another file's working copy.
  if (HasValidHeader(FirstBytes(output, kHeaderSize))) {
    return Errorf(msg::CsvOverPlayerDatabase, {std::string_view(output)});
  }
  return std::nullopt;
}

// Open, write and commit run in that order, and the first error skips the steps after it, so
// Commit is reached only with the complete text. `write` must return the sink's error, or a
// partial file would be committed.
Status ExportCsvText(const std::string& filename, const CsvWriter& write) {
  AtomicFileWriter writer(filename);
  Status err = writer.Open();
  if (!err) {
    err = write([&writer](std::string_view piece) {
      return writer.Write({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
    });
  }
  if (!err) err = writer.Commit();
  if (err) {
    LogLine(Format("Error writing CSV file: %v\n", {*err}));
    return err;
  }
  LogLine(Format("CSV file exported to: %s\n", {std::string_view(filename)}));
  return std::nullopt;
}

Status ExportToCsv(const PlayerSource& source, const std::string& filename, bool byteOrderMark) {
  return ExportCsvText(filename, [&](const std::function<Status(std::string_view)>& sink) {
    return WriteCsv(source, sink, byteOrderMark);
  });
}

Status ExportToCsv(const std::vector<Player>& players, const std::string& filename) {
  return ExportToCsv(PlayersOf(players), filename);
}

Status ExportToCsvAndOpen(const PlayerSource& source, const std::string& filename) {
  if (auto err = ExportToCsv(source, filename)) return err;
  // A failure to open the folder is logged and then dropped, because the file has already been
  // written by this point.
  if (auto err = OpenFileLocation(DirectoryPart(filename))) {
    LogLine(Format("Could not open file location: %v", {*err}));
  }
  return std::nullopt;
}

Status ExportToCsvAndOpen(const std::vector<Player>& players, const std::string& filename) {
  return ExportToCsvAndOpen(PlayersOf(players), filename);
}

}  // namespace golvara::csv
