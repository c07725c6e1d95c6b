// The workbook's subcommands: export-xlsx, and import, which reads a CSV file or a workbook.

#include <ostream>
#include <span>
#include <string_view>

#include "cli/commands.h"
#include "document/record_diff.h"
#include "sheets/workbook_export.h"
#include "sheets/workbook_import.h"

namespace cli {

extern const std::string_view kExportXlsxHelp =
    R"(usage: golvara-cli export-xlsx DB -o OUT [--force]

Reads DB (never writes it) and writes its players to OUT as an Office Open XML workbook
(.xlsx), for spreadsheets that should keep every value as it is: the columns and rows of
export-csv on a sheet "Players", the Id and the names as text cells, the numbers as number
cells; the header row frozen, with an autofilter, each column as wide as its contents. Each
code column offers a drop-down list of its table's names (kept on a hidden sheet "Lists"),
and each number column accepts only its rule's whole numbers (ratings 0-99, day 1-31, month
1-12, year 1900-9999, height 100-250, weight 50-150, number 0-255), so that the spreadsheet
refuses a bad value as it is typed. Values already stored outside a rule are written as they
are. OUT is replaced safely. A workbook holds at most 1,048,576 rows: a database of more than
1,048,575 players is refused; export it with export-csv instead.
OUT may not be DB, its working copy, or any other player database unless --force is given.

  -o, --output OUT   the workbook to write
  --force            write OUT even when it holds a player database

Exit codes: 0 written, 1 DB cannot be read, has too many players or OUT cannot be written,
2 usage error.

example: golvara-cli export-xlsx players.fdi -o players.xlsx
)";

extern const std::string_view kImportHelp =
    R"(usage: golvara-cli import DB FILE [--dry-run] [--all-or-nothing]

Reads FILE, a CSV file as import-csv reads it or an .xlsx workbook (told apart by its
content: a workbook is a zip archive, whatever its name), and saves the changes it makes into
DB's working copy exactly as import-csv does: the same matching of rows to players, the same
checks, the same output, refusal lines and exit codes (see golvara-cli import-csv --help).
Of a workbook, the first visible sheet is read: its cells as they are saved (a formula is
never evaluated; its saved value is read), numbers in decimal. In refusal lines "line L" is the
sheet's row number. A workbook that is not a zip archive, is damaged, unpacks to far more than
its size, declares an XML document type or holds a cell of more than 32,767 characters is
refused whole, and nothing is written.

  --dry-run          write nothing; print and exit as the real run would
  --all-or-nothing   when any row is refused, apply none

example: golvara-cli import players.fdi players.xlsx --dry-run
)";

int RunExportXlsx(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  SubcommandArgs split;
  if (auto done = TakeArgs(args, "export-xlsx", kExportXlsxUsage, 1, true, split, out, err)) {
    return *done;
  }
  if (split.bom) return UsageError(err, "--bom is for export-csv", kExportXlsxUsage);
  if (!split.output) return UsageError(err, "missing -o OUT", kExportXlsxUsage);
  const std::string& db = split.positional[0];
  if (!split.force) {
    if (const functions::Status refused = golvara::sheets::CheckWorkbookTarget(*split.output, db)) {
      return UsageError(err, refused->message + " (--force writes it all the same)",
                        kExportXlsxUsage);
    }
  }
  const auto players = functions::ReadListedRecords(db);
  if (!players) {
    err << players.error().message << "\n";
    return kExitFailure;
  }
  // ExportWorkbook puts its own line in the diagnostic log; this one is the command's answer.
  if (const functions::Status status = golvara::sheets::ExportWorkbook(*players, *split.output)) {
    err << status->message << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

int RunImportAny(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // A workbook's sheet is read into a text of its own, so what the plan has read of it says
  // nothing of the file's pages.
  static const ImportReader any{
      [](const functions::PlayerDatabase& database, std::span<const std::uint8_t> bytes,
         const functions::ImportProgress& progress, functions::ImportKeeps keeps,
         const functions::ImportReadTo&) {
        return golvara::sheets::PlanImport(database, bytes, progress, keeps);
      },
      [](const functions::ListedRecords& records, std::span<const std::uint8_t> bytes,
         const functions::ImportProgress& progress, functions::ImportKeeps keeps,
         const functions::ImportReadTo&) {
        return golvara::sheets::PlanImport(records, bytes, progress, keeps);
      },
      kImportHelp, kImportUsage, "Error reading file: "};
  return RunImport(args, out, err, any);
}

}  // namespace cli
