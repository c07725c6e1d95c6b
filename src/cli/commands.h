#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csv_import.h"
#include "document/document.h"
#include "document/record_diff.h"
#include "format/player_fields.h"

namespace cli {

// The player fields and their rules, as the subcommands name them.
using functions::AllPlayerFields;
using functions::ApplyValue;
using functions::CheckValue;
using functions::CheckValueForPlayer;
using functions::EditableField;
using functions::FieldValue;
using functions::FindEditableField;
using functions::PlayerField;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// check --strict: the database reads, but holds values a save would refuse or repeated keys.
inline constexpr int kExitFindings = 3;

// Which player a command works on: an Id alone (the first player with it, in list order), a
// marker and an Id (both held as upper-case hex), or a 0-based list position ("#12").
struct PlayerKey {
  std::string begin;  // empty: any marker
  std::string id;     // empty for a list position
  std::optional<std::size_t> index;
};

// "00ab", "00AB", "BC0200:00AB" (hex digits in either case) or "#12"; nothing for anything
// else.
std::optional<PlayerKey> ParsePlayerKey(std::string_view text);

// The usage message for a KEY argument that ParsePlayerKey refuses.
std::string BadKeyMessage(std::string_view text);

// The key as the user would write it, upper case.
std::string KeyText(const PlayerKey& key);

// The list position of the first player that `key` names.
std::optional<std::size_t> FindPlayer(const functions::PlayerDatabase& players,
                                      const PlayerKey& key);

// The message for a key that names no player of `path`, a list of `count` players.
std::string NotFoundMessage(const PlayerKey& key, const std::string& path, std::size_t count);

// The arguments of one subcommand after its name, split into positionals and the value of
// -o/--output; "-h"/"--help" anywhere asks for help; "--" ends the options.
struct SubcommandArgs {
  bool help = false;
  std::vector<std::string> positional;
  std::optional<std::string> output;
  bool force = false;  // --force: export-csv may write over a database file
  bool bom = false;    // --bom: export-csv starts with a UTF-8 byte-order mark
  std::string error;   // a usage error, if any
};
SubcommandArgs SplitArgs(const std::vector<std::string>& args, bool acceptsOutput);

// Splits the arguments of a subcommand taking DB and more positionals (`positionals` in all,
// up to `maxPositionals` when that is larger); on a usage error or a help request returns the
// exit code to end with.
std::optional<int> TakeArgs(const std::vector<std::string>& args, std::string_view command,
                            std::string_view usage, std::size_t positionals, bool acceptsOutput,
                            SubcommandArgs& split, std::ostream& out, std::ostream& err,
                            std::size_t maxPositionals = 0);

// Writes `message` and the subcommand's usage line to `err`; returns kExitUsage.
int UsageError(std::ostream& err, std::string_view message, std::string_view usage);

// Reads the database file at `path` as it stands (it is never written), tests its header and
// indexes its players. On failure writes the message to `err` and returns nothing.
std::unique_ptr<functions::PlayerDatabase> ReadDatabase(const std::string& path, std::ostream& err);

// The arguments of a command that writes the working copy (import-csv, apply): --dry-run,
// --all-or-nothing, -h/--help and the positional arguments ("--" ends the options).
struct WriteArgs {
  bool help = false;
  bool dryRun = false;
  bool allOrNothing = false;
  std::vector<std::string> positional;
  std::string error;  // the usage error, when there is one
};
// Splits `args`; at least `minPositional` and at most `maxPositional` (0: any number)
// positional arguments are accepted.
WriteArgs ParseWriteArgs(const std::vector<std::string>& args, std::size_t minPositional,
                         std::size_t maxPositional);

// The document such a command writes into: the working copy of `db` when it exists, else `db`
// read as it stands (the copy is made only when there is something to write). On failure
// writes the message to `err` and returns nothing.
std::unique_ptr<functions::PlayerDatabase> OpenForWriting(const std::string& db, std::ostream& err);
// What a --dry-run plans against: the working copy of `db` when it exists (in `database`),
// else `db` read without the editor's index (in `listed`), so that a large plan takes little
// memory beside the files; `reading` is how `listed` is read (ReadListedRecords). On failure
// writes the message to `err` and returns false.
bool OpenForPreview(
    const std::string& db, std::optional<functions::ListedRecords>& listed,
    std::unique_ptr<functions::PlayerDatabase>& database, std::ostream& err,
    functions::ReadOnlyFile::Reading reading = functions::ReadOnlyFile::Reading::kAnyOrder);
// Writes the failure of an open (`error`, or no players) to `err`; returns nothing.
std::unique_ptr<functions::PlayerDatabase> OpenFailed(const functions::Status& error,
                                                      std::ostream& err);

// The subcommands; `args` are the arguments after the subcommand's name.
int RunExportCsv(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunShow(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunSet(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunDiff(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunRevert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunImportCsv(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunApply(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunBulk(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// How an import command reads its file into a plan: import-csv as CSV, import as CSV or
// workbook; everything else the two share.
struct ImportReader {
  std::function<functions::Result<functions::ImportPlan>(
      const functions::PlayerDatabase&, std::span<const std::uint8_t>,
      const functions::ImportProgress&, functions::ImportKeeps, const functions::ImportReadTo&)>
      database;
  std::function<functions::Result<functions::ImportPlan>(
      const functions::ListedRecords&, std::span<const std::uint8_t>,
      const functions::ImportProgress&, functions::ImportKeeps, const functions::ImportReadTo&)>
      listed;
  std::string_view help;
  std::string_view usage;
  std::string_view readError;  // put before the reason a file cannot be read
};
int RunImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const ImportReader& reader);
// The workbook's commands (workbook_commands.cpp), in a tool built with the workbook library.
int RunExportXlsx(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunImportAny(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Usage lines and help texts of the subcommands.
inline constexpr std::string_view kExportCsvUsage =
    "usage: golvara-cli export-csv DB [-o OUT [--force]] [--bom]";
inline constexpr std::string_view kShowUsage = "usage: golvara-cli show DB KEY";
inline constexpr std::string_view kSetUsage = "usage: golvara-cli set DB KEY FIELD=VALUE...";
inline constexpr std::string_view kCheckUsage = "usage: golvara-cli check DB [--strict]";
inline constexpr std::string_view kDiffUsage = "usage: golvara-cli diff DB [B] [--patch]";
inline constexpr std::string_view kRevertUsage = "usage: golvara-cli revert DB KEY...";
inline constexpr std::string_view kImportCsvUsage =
    "usage: golvara-cli import-csv DB CSV [--dry-run] [--all-or-nothing]";
inline constexpr std::string_view kExportXlsxUsage =
    "usage: golvara-cli export-xlsx DB -o OUT [--force]";
inline constexpr std::string_view kImportUsage =
    "usage: golvara-cli import DB FILE [--dry-run] [--all-or-nothing]";
inline constexpr std::string_view kApplyUsage =
    "usage: golvara-cli apply DB PATCH... [--dry-run] [--all-or-nothing]";
inline constexpr std::string_view kBulkUsage =
    "usage: golvara-cli bulk DB EDIT [--where CONDITION]... [--dry-run]";
inline constexpr std::string_view kToolUsage =
    "usage: golvara-cli "
    "<export-csv|export-xlsx|show|set|check|diff|revert|import-csv|import|apply|bulk> ... "
    "(golvara-cli --help for more)";

// The --help texts of import-csv (in import_command.cpp), apply (in apply_command.cpp) and
// bulk (in bulk_command.cpp).
extern const std::string_view kImportCsvHelp;
extern const std::string_view kApplyHelp;
extern const std::string_view kBulkHelp;
// Those of export-xlsx and import (in workbook_commands.cpp, when the tool has the workbook).
extern const std::string_view kExportXlsxHelp;
extern const std::string_view kImportHelp;

// The --help text of the tool (empty name) or of one subcommand.
std::string_view HelpText(std::string_view subcommand);

}  // namespace cli
