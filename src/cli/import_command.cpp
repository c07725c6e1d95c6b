// The import-csv subcommand: the changes of a CSV file checked against the players and written
// into the working copy in one save, as the editor's import will.

#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "cli/commands.h"
#include "csv/csv_import.h"
#include "document/load.h"
#include "document/record_diff.h"
#include "sys/files.h"
#include "sys/paths.h"

namespace cli {

// Constants at namespace scope have internal linkage by default; extern, here and in commands.h,
// is what lets HelpText in help.cpp refer to this one.
extern const std::string_view kImportCsvHelp =
    R"(usage: golvara-cli import-csv DB CSV [--dry-run] [--all-or-nothing]

Reads the CSV file CSV, in the format export-csv writes, and saves the changes it makes into
DB's working copy (NAME_updated.EXT, created from DB at the first save, as set does; DB itself
is never written). The file is read as spreadsheets save it: UTF-8 with or without a
byte-order mark, or Windows-1252; "\r\n" or "\n" line ends; commas or semicolons (whichever
the header line uses); quoted fields with doubled quotes, separators and line breaks inside.

The header names the columns: Id and any of the other 39 export columns, in any order. A
column of another name is reported as a warning and ignored. When the file has one row per
player and its Ids are the players' in list order (an unsorted export), row k is player k;
otherwise each row goes to the one player with its Id, and a row whose Id no player or
several players have, or that several rows share, is refused.

An Id a spreadsheet read as a number or a date (829 for 0829, 9.70E+05 for 97E4, 2026/12/04
for 4DEC) still pairs its row by order, unless another player's Id would have come out the
same: then the row may not change its player. Matched by Id, a row whose Id is not four hex
digits, or may be another player's as a spreadsheet writes it (4200 when 42E2 exists), is
refused: open the Id column as text to sort or trim a sheet. A changed name that looks like
UTF-8 read as Windows-1252 (JoÃ«l) is refused: export with --bom for such spreadsheets.

A cell equal to what the export writes for the stored value changes nothing and is not
checked (a rating above 99 or an unknown code exported as "Sconosciuto" stays). Every other
cell is checked as set checks it: Number 0-255, ratings 0-99, the birth date's ranges, exact
code names; a name may be shorter than its stored length (it is padded) but not longer.
SurNameDigits, FullNameDigits and Position cannot change. The two PlayerType columns are
one field: a cell equal to the stored value gives way to the other.

The changes go to standard output, one line per changed field, as diff prints them:
  #INDEX BEGIN:ID FIELD: OLD -> NEW
A row with any refused value is not applied; each refused value goes to standard error as
  row N (line L): COLUMN "VALUE": RULE
with N counting data rows from 1 and L the line of the file the row starts on. All accepted
changes are written in one save; when nothing changes, nothing is written.

  --dry-run          write nothing; print and exit as the real run would
  --all-or-nothing   when any row is refused, apply none

Exit codes: 0 every row applied (or unchanged), 2 some row refused (the others are applied
unless --dry-run or --all-or-nothing), 1 the CSV file or the database cannot be read or the
save failed; 2 also for a usage error.

example: golvara-cli import-csv players.fdi players.csv --dry-run
)";

namespace {

// The plan of `csv` for `database`; writes the failure to `err` when there is none.
std::optional<functions::ImportPlan> Plan(const ImportReader& reader,
                                          const functions::PlayerDatabase& database,
                                          const models::Bytes& csv, const std::string& csvPath,
                                          std::ostream& err) {
  auto plan = reader.database(database, csv, {}, functions::ImportKeeps::kRecords, {});
  if (!plan) {
    err << "golvara-cli: " << csvPath << ": " << plan.error().message << "\n";
    return std::nullopt;
  }
  return std::move(*plan);
}

// Everything here goes to the error stream, so standard output carries just the change lines and
// can be piped. Warnings come first, then refusals in the plan's order.
void ReportProblems(const functions::ImportPlan& plan, std::ostream& err) {
  for (const functions::Error& warning : plan.warnings) {
    err << "golvara-cli: warning: " << warning.message << "\n";
  }
  for (const functions::ImportRefusal& refusal : plan.refusals) {
    err << functions::RefusalLine(refusal) << "\n";
  }
}

// Makes the working copy of a database read from `db` itself. When another program made it
// meanwhile, the copy on disk is opened instead and `plan` is made again against it.
std::unique_ptr<functions::PlayerDatabase> MakeWorkingCopy(
    const ImportReader& reader, std::unique_ptr<functions::PlayerDatabase> chosen,
    const models::Bytes& csv, const std::string& csvPath,
    std::optional<functions::ImportPlan>& plan, std::ostream& err) {
  const functions::PlayerDatabase* const read = chosen.get();
  functions::PlayerDatabase::OpenOutcome open = functions::PlayerDatabase::Open(std::move(chosen));
  if (open.error || !open.database) return OpenFailed(open.error, err);
  if (open.database.get() != read) plan = Plan(reader, *open.database, csv, csvPath, err);
  if (!plan) return nullptr;
  return std::move(open.database);
}

// The summary line every run ends with.
void Summary(const functions::ImportPlan& plan, bool apply, const std::string& savedIn,
             std::ostream& err) {
  // When nothing is applied the count is shown as 0, even if the plan holds changes. Ten rows with
  // three changed players and one refused row under --all-or-nothing give "10 rows read, 0 players
  // changed, 1 rows refused; nothing was written".
  err << "golvara-cli: " << plan.rows << " rows read, " << (apply ? plan.changedPlayers : 0)
      << " players changed, " << plan.refusedRows << " rows refused";
  if (savedIn.empty()) {
    err << "; nothing was written";
  } else {
    err << "; saved in " << savedIn;
  }
  err << "\n";
}

// --dry-run: the plan keeps a few changed bytes a player, a database without a working copy
// yet is read without the editor's index, and the pages of the CSV file already read are handed
// back, so a million changed rows take little memory beside the database.
int Preview(const ImportReader& reader, const std::string& db, const functions::ReadOnlyFile& csv,
            const std::string& csvPath, bool allOrNothing, std::ostream& out, std::ostream& err) {
  std::optional<functions::ListedRecords> listed;
  std::unique_ptr<functions::PlayerDatabase> database;
  if (!OpenForPreview(db, listed, database, err)) return kExitFailure;
  const functions::ImportKeeps keeps = functions::ImportKeeps::kChangedBytes;
  std::size_t handedBack = 0;
  const functions::ImportReadTo readTo = [&csv, &handedBack](std::size_t offset) {
    // A reading that starts again faults its pages in again.
    if (offset < handedBack) handedBack = 0;
    csv.HandBack(handedBack, offset);
    handedBack = offset;
  };
  auto plan = listed ? reader.listed(*listed, csv.Bytes(), {}, keeps, readTo)
                     : reader.database(*database, csv.Bytes(), {}, keeps, readTo);
  if (!plan) {
    err << "golvara-cli: " << csvPath << ": " << plan.error().message << "\n";
    return kExitFailure;
  }
  const bool refused = plan->refusedRows > 0;
  const bool apply = !(refused && allOrNothing) && plan->changedPlayers > 0;
  ReportProblems(*plan, err);
  if (apply) {
    const auto write = [&out](std::string_view piece) {
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    };
    if (listed) {
      functions::ForEachChangePiece(*listed, *plan, write);
    } else {
      functions::ForEachChangePiece(*database, *plan, write);
    }
  }
  Summary(*plan, apply, {}, err);
  return refused ? kExitUsage : kExitOk;
}

}  // namespace

int RunImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const ImportReader& reader) {
  const WriteArgs parsed = ParseWriteArgs(args, 2, 2);
  if (parsed.help) {
    out << reader.help;
    return kExitOk;
  }
  if (!parsed.error.empty()) return UsageError(err, parsed.error, reader.usage);
  const std::string& db = parsed.positional[0];
  const std::string& csvPath = parsed.positional[1];

  if (parsed.dryRun) {
    // Only read, in order: mapped, not copied.
    const functions::Result<functions::ReadOnlyFile> csv =
        functions::ReadOnlyFile::Open(csvPath, functions::ReadOnlyFile::Reading::kInOrder);
    if (!csv) {
      err << reader.readError << csv.error().message << "\n";
      return kExitFailure;
    }
    return Preview(reader, db, *csv, csvPath, parsed.allOrNothing, out, err);
  }
  const functions::Result<models::Bytes> csv = functions::ReadWholeFile(csvPath);
  if (!csv) {
    err << reader.readError << csv.error().message << "\n";
    return kExitFailure;
  }
  std::unique_ptr<functions::PlayerDatabase> database = OpenForWriting(db, err);
  if (!database) return kExitFailure;
  std::optional<functions::ImportPlan> plan = Plan(reader, *database, *csv, csvPath, err);
  if (!plan) return kExitFailure;

  const bool refused = plan->refusedRows > 0;
  const bool apply = !(refused && parsed.allOrNothing) && !plan->writes.empty();
  if (apply) {
    if (database->WorkingPath().empty()) {
      database = MakeWorkingCopy(reader, std::move(database), *csv, csvPath, plan, err);
      if (!database) return kExitFailure;
    }
    if (const functions::Status status = database->WriteRecords(plan->writes)) {
      ReportProblems(*plan, err);
      err << status->message << "\n";
      return kExitFailure;
    }
  }
  ReportProblems(*plan, err);
  if (apply) {
    functions::ForEachChangePiece(*database, *plan, [&out](std::string_view piece) {
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
  }
  Summary(*plan, apply, apply ? database->WorkingPath() : std::string(), err);
  return refused ? kExitUsage : kExitOk;
}

int RunImportCsv(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  static const ImportReader csv{
      [](const functions::PlayerDatabase& database, std::span<const std::uint8_t> bytes,
         const functions::ImportProgress& progress, functions::ImportKeeps keeps,
         const functions::ImportReadTo& readTo) {
        return functions::PlanCsvImport(database, bytes, progress, keeps, readTo);
      },
      [](const functions::ListedRecords& records, std::span<const std::uint8_t> bytes,
         const functions::ImportProgress& progress, functions::ImportKeeps keeps,
         const functions::ImportReadTo& readTo) {
        return functions::PlanCsvImport(records, bytes, progress, keeps, readTo);
      },
      kImportCsvHelp, kImportCsvUsage, "Error reading CSV file: "};
  return RunImport(args, out, err, csv);
}

}  // namespace cli
