#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "csv/messages.h"
#include "csv/namespace.h"
#include "document/document.h"
#include "document/record_diff.h"
#include "sys/error.h"

namespace golvara::csv {

// A value of an imported row that is refused, and the rule it breaks. A row with any refusal
// is not applied. Problems of the whole row (its Id, its number of fields) name the Id column.
struct ImportRefusal {
  std::size_t row = 0;   // data rows counted from 1
  std::size_t line = 0;  // the file line (from 1) the row starts on
  std::string column;
  std::string value;  // the cell as the file holds it
  Error rule;
};

// "row N (line L): COLUMN "VALUE": RULE", the value as EchoedCell shows it and, when it was
// cut, followed by " (N characters)".
std::string RefusalLine(const ImportRefusal& refusal);

// The longest part of a cell that refusals and previews show, in characters.
inline constexpr std::size_t kEchoedCharacters = 80;

// `cell` as refusals and previews show it: control characters (and DEL) written as "\xNN", and
// cut after kEchoedCharacters characters with "…" when longer.
std::string EchoedCell(std::string_view cell);
// The number of characters of `cell` (UTF-8 sequences count once), to say how long a cut one
// was.
std::size_t CellCharacters(std::string_view cell);
// Whether EchoedCell cuts `cell`.
inline bool EchoIsCut(std::string_view cell) {
  return CellCharacters(cell) > kEchoedCharacters;
}

// One player an import changes: where it stands in the list, the row that changes it, and
// each field that changes (DiffRecords of its stored and its new record).
struct ImportedPlayer {
  std::size_t position = 0;
  std::size_t row = 0;
  std::vector<FieldChange> changes;
};

// The players a plan made with ImportKeeps::kChangedBytes changes: each one's position and the
// bytes in which its new record differs from the stored one (offset and new value), packed as
// differences from the player and the byte before, a few bytes a player. They are kept in
// blocks of about a megabyte, so that adding one never copies those held.
class PackedChanges final {
 public:
  struct Byte {
    std::uint32_t offset;
    std::uint8_t value;
  };

  // Adds the player at `position` whose stored record `before` becomes `after` (as long).
  void Add(std::size_t position, std::span<const std::uint8_t> before,
           std::span<const std::uint8_t> after);
  // Calls `visit(position, bytes)` for each player, in the order they were added.
  void ForEach(
      const std::function<void(std::size_t position, std::span<const Byte> bytes)>& visit) const;
  // Puts the players in list order, where they were added in another.
  void SortByPosition();
  std::size_t Count() const { return count_; }

 private:
  // Where one player starts: its position, and its entry after the position's difference.
  struct Place {
    std::size_t position;
    std::size_t block;
    std::size_t at;
  };
  std::vector<Place> Places() const;
  // Appends one player's entry, whole in one block.
  void Append(std::span<const std::uint8_t> entry);

  std::vector<std::vector<std::uint8_t>> blocks_;
  std::size_t count_ = 0;
  std::size_t last_ = 0;  // the position added last
};

// What importing a CSV file into a database would do, worked out without writing anything.
struct ImportPlan {
  // The new record of every changed player, in list order; applying the import is one
  // PlayerDatabase::WriteRecords(writes). Rows that change nothing have none.
  std::vector<RecordWrite> writes;
  std::vector<ImportedPlayer> players;  // the same players, in the same order
  std::vector<ImportRefusal> refusals;  // in row order
  // Columns read as nothing (unknown or repeated names), one each.
  std::vector<Error> warnings;
  std::size_t rows = 0;            // data rows in the file
  std::size_t refusedRows = 0;     // rows with at least one refusal
  bool matchedByOrder = false;     // row k was player k; otherwise rows were matched by Id
  std::size_t changedPlayers = 0;  // players with a new record
  // Instead of writes and players, a plan made with ImportKeeps::kChangedBytes keeps each
  // changed player, in list order, as its position and the bytes its new record changes.
  PackedChanges changedBytes;
};

// What a plan keeps of each player it changes.
enum class ImportKeeps {
  kRecords,       // writes and players, to apply the plan
  kChangedBytes,  // only changedBytes, to show the plan: a few bytes a player
};

// The change lines of `plan` (made against `database`), "#INDEX BEGIN:ID FIELD: OLD -> NEW"
// as `golvara-cli diff` prints them, players in list order.
std::vector<std::string> ChangeLines(const PlayerDatabase& database, const ImportPlan& plan);
// The same lines handed to `visit` one at a time, so that a million of them need not be held.
// They depend only on the plan and on the players' Begin and Id, so they can be made before or
// after the plan is written.
void ForEachChangeLine(const PlayerDatabase& database, const ImportPlan& plan,
                       const std::function<void(std::string line)>& visit);

// The change lines of `plan` (made against `records`, or `database` before it was written),
// ForEachChangeLine's, each ended by "\n", handed to `visit` in pieces of about a megabyte.
// Either kind of plan.
void ForEachChangePiece(const ListedRecords& records, const ImportPlan& plan,
                        const std::function<void(std::string_view piece)>& visit);
void ForEachChangePiece(const PlayerDatabase& database, const ImportPlan& plan,
                        const std::function<void(std::string_view piece)>& visit);

// Called now and then while a plan is made, with the work done so far out of the whole;
// returning false cancels the import.
using ImportProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

inline constexpr std::string_view kImportCancelledMessage = msg::ImportCancelled.text;

// Told now and then while a plan is made how far it has read the file, in bytes from its
// start: the bytes before are not needed again until the plan reads the file once more from
// its start (matching rows by Id reads it twice), so whoever holds them may hand them back
// to the system as long as they read the same afterwards (ReadOnlyFile::HandBack).
using ImportReadTo = std::function<void(std::size_t offset)>;

// Whether `error` says the import was cancelled (through ImportProgress), rather than refused.
inline bool IsCancelled(const Error& error) {
  return error.Is(msg::ImportCancelled);
}

// Reads the CSV file `csv` (CsvReader's dialects) and checks it against `database`.
//
// The header names the columns: any of the export's columns after Id, in any order; Id is
// required. A name the export does not use, or a column repeated (other than the two
// PlayerType columns), gives a warning and is ignored. When the file has exactly one row per
// player and its Ids are the players' in list order, row k is player k; otherwise each row
// goes to the one player with its Id, and a row whose Id no player or several players have,
// or that several rows share, is refused.
//
// Spreadsheets read Ids as numbers and dates (IdsSpreadsheetMayHaveWritten). In list order
// such a cell still pairs its row with the player; when another Id of the database would have
// come out the same, the row may only confirm what the player holds (a change is refused), and
// so may an exact Id another could have become, once a cell shows the file's Ids were read as
// numbers. Matched by Id, a cell that is not four hex digits, or that a spreadsheet makes of
// another player's Id, is refused with a hint to keep the Id column as text. A changed text
// that looks like UTF-8 read as Windows-1252 is refused naming the cause; a file read as
// Windows-1252 gets a warning.
//
// A cell equal to what the export writes for the stored value changes nothing and is not
// checked. Any other cell is checked by the rules `set` uses (ValueRule, ValueRuleForPlayer);
// SurNameDigits, FullNameDigits and Position cannot change. A text cell that the export would
// have guarded against formulas loses its leading "'". Of the two PlayerType columns, one
// equal to the stored value gives way to the other; two that differ from it and from each
// other are refused. The new record must pass CheckEditFits and CheckNewRecord.
//
// Fails with a readable message when the file cannot be read as CSV, has no header or no Id
// column, or the import was cancelled (kImportCancelledMessage). It only reads `database`, so
// it may run on a worker thread while nothing writes the database; `progress` is called on
// that thread.
Result<ImportPlan> PlanCsvImport(const PlayerDatabase& database, std::span<const std::uint8_t> csv,
                                 const ImportProgress& progress = {});

// PlanCsvImport, keeping what `keeps` says and telling `readTo` how far it has read; against
// a file read only to show the plan, too.
Result<ImportPlan> PlanCsvImport(const PlayerDatabase& database, std::span<const std::uint8_t> csv,
                                 const ImportProgress& progress, ImportKeeps keeps,
                                 const ImportReadTo& readTo = {});
Result<ImportPlan> PlanCsvImport(const ListedRecords& records, std::span<const std::uint8_t> csv,
                                 const ImportProgress& progress, ImportKeeps keeps,
                                 const ImportReadTo& readTo = {});

// PlanCsvImport of the file at `csvPath`; a file that cannot be read fails with "Error reading
// CSV file: %v".
Result<ImportPlan> PlanCsvImportFile(const PlayerDatabase& database, const std::string& csvPath,
                                     const ImportProgress& progress = {});

}  // namespace golvara::csv
