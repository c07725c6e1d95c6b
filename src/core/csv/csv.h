#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "csv/namespace.h"
#include "document/player_source.h"
#include "format/player.h"
#include "format/player_fields.h"
#include "sys/error.h"
#include "sys/file_browser.h"

namespace golvara::csv {

// Appends the player's CSV line: 40 fields and a "\n".
void AppendCsvRow(std::string& out, const models::Player& player);

// The whole CSV text of `players`: header, then one 40-field line each, "\n" line ends.
std::string CsvText(const std::vector<models::Player>& players);

// The UTF-8 byte-order mark some spreadsheets need to read a CSV file as UTF-8.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The CSV text of the players of `source`, handed to `sink` in pieces of about a megabyte;
// stops at the first error of the sink and returns it. With `byteOrderMark` the text starts
// with kUtf8ByteOrderMark.
Status WriteCsv(const PlayerSource& source,
                const std::function<Status(std::string_view piece)>& sink,
                bool byteOrderMark = false);

// Writes the CSV of `source` to `filename` safely (a failed write leaves any previous file),
// logging "CSV file exported to: %s" or "Error writing CSV file: %v".
Status ExportToCsv(const PlayerSource& source, const std::string& filename,
                   bool byteOrderMark = false);
Status ExportToCsv(const std::vector<models::Player>& players, const std::string& filename);

// Writes to `filename` what `write` hands its sink, as ExportToCsv writes its text: safely,
// with its log lines.
using CsvWriter = std::function<Status(const std::function<Status(std::string_view piece)>& sink)>;
Status ExportCsvText(const std::string& filename, const CsvWriter& write);

// The longest line WriteCsvRow writes: two names of 255 stored bytes, each character up to four
// bytes of UTF-8 and every one a doubled quote, and 38 short cells.
inline constexpr std::size_t kMaxCsvRow = 16384;

// Refuses an export to `output` that would destroy a database: `database` itself, its
// working copy, or any file that starts with "DMFIv1.0". Reading such a file's first bytes is
// the only thing it does.
Status CheckCsvTarget(const std::string& output, const std::string& database);

// ExportToCsv, then opens the system file browser on the folder of `filename`; the result
// reflects the export only.
Status ExportToCsvAndOpen(const PlayerSource& source, const std::string& filename);
Status ExportToCsvAndOpen(const std::vector<models::Player>& players, const std::string& filename);

namespace detail {
// Whether a spreadsheet would take `field` for a formula: it begins with "=", "+", "-" or "@",
// or with "'" and one of those.
bool LooksLikeFormula(std::string_view field);
// Whether a spreadsheet would read `text` as a value rather than a text: a number (an optional
// sign, digits with "." or "," as decimal or group separators, an optional exponent: "0012",
// "1E05", "1,5"), one followed by "%" or with a currency sign before or after it, two or three
// groups of digits joined by "/", "-" or "." (a date), a month name in English or Italian with
// a day or a year ("4DEC", "Dec 4", "May 2020"), a time ("12:30", "1:2", "1PM"), a fraction
// ("3 1/2"), a number in brackets ("(5)"), or TRUE, FALSE, VERO or FALSO in any case.
bool LooksLikeValue(std::string_view text);
// Whether the export writes `text` of `field` with one more leading "'", inside double quotes:
// any text a spreadsheet would take for a formula, and a name it would read as a value or that
// begins with "'" itself (so that spreadsheets that keep the "'" and those that take it off
// both give the name back). The Id and the code names are never more than formula-guarded.
bool NeedsGuard(const PlayerField& field, std::string_view text);
// The CSV line of `record` (AppendCsvRow of the player decoded from it) written at `out`, which
// has room for kMaxCsvRow bytes; returns its end. Nothing is written, and nullptr returned, for
// a record the decoder does not read every field of from its own place (WholeRecordNames).
char* WriteCsvRow(char* out, std::span<const std::uint8_t> record);
// Where each of the 40 cells of a line WriteCsvRow wrote ends: the offset of the "," or "\n"
// after it.
using CellEnds = std::array<std::uint16_t, 40>;
// WriteCsvRow, also putting where its cells end into `ends`.
char* WriteCsvRow(char* out, std::span<const std::uint8_t> record, CellEnds& ends);
// A record's columns as an import compares its cells with them, read straight from its bytes.
struct ExportedTexts;
class ExportedRow final {
 public:
  // False, for a record WriteCsvRow leaves, when the record cannot be read so.
  bool Read(std::span<const std::uint8_t> record);
  // Whether `cell` changes nothing in column `column` of CsvColumns(): it is what the export
  // writes for the stored value, unquoted (a guarded text with its leading "'"), or a text
  // exactly as stored. After a successful Read only.
  bool Unchanged(std::size_t column, std::string_view cell);

 private:
  const ExportedTexts* texts_ = nullptr;
  std::span<const std::uint8_t> record_;
  std::size_t n_ = 0;
  std::size_t a_ = 0;
  // Where each FieldPlace starts in the record (FromEnd: its end).
  std::array<std::size_t, 4> bases_{};
  // The two names, decoded when first compared.
  std::array<std::string_view, 2> names_;
  std::array<bool, 2> decoded_{};
  char buffer_[2][4 * 256];
};
// `field` unchanged unless it holds a comma, a semicolon, a tab, a line end or a double quote;
// then quoted, quotes doubled.
std::string sanitizeCsvField(std::string_view field);
}  // namespace detail

}  // namespace golvara::csv
